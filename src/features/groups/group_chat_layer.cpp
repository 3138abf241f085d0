/*
 * Keeps a group's header and foot in step with what is known about the group, and runs the actions
 * started from them. Membership is worked out anew on each call from the provider's value and the
 * list row's channel flag, so nothing has to be invalidated. A provider change for this group
 * redraws both parts and is then announced to the screen. Following and muting are coroutines that
 * may outlast the layer, so they check a guarded pointer before touching members after a wait.
 */
#include "features/groups/group_chat_layer.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "data/groups/group_info_provider.h"
#include "features/groups/ui/group_bottom_bars.h"
#include "features/groups/ui/group_chat_header.h"
#include "features/groups/ui/group_info_screen.h"
#include "widgets/snackbar_helper.h"

#include <QStackedLayout>

// `_deps` and `_in` are declared first and so are initialised first; the later members must read
// them and not the parameters, which have been moved from.
GroupChatLayer::GroupChatLayer(GroupChatLayerDeps deps, ChatKindLayerInputs inputs, QObject *parent)
    : ChatKindLayer(parent), _deps(std::move(deps)), _in(std::move(inputs)), _header(new GroupChatHeader(_in.dark)), _bottom(new QWidget),
      _bottomFaces(new QStackedLayout(_bottom)), _joinBar(new JoinChannelBar(_in.dark)), _notice(new AdminOnlyNotice(_in.dark)),
      _mentions(_deps.info, _in.groupId)
{
    _unplacedHeader = _header;
    _unplacedBottom = _bottom;
    _bottom->setObjectName(QStringLiteral("GroupBottomBar"));
    // The stacked layout makes both bars children of `_bottom`, so they are destroyed with it.
    _bottomFaces->addWidget(_joinBar);
    _bottomFaces->addWidget(_notice);
    _header->setGroup(_in.name, _in.avatarUrl.value_or(QString()));
    connect(_header, &GroupChatHeader::infoRequested, this, &ChatKindLayer::infoPanelRequested);
    connect(_header, &GroupChatHeader::callRequested, this, &ChatKindLayer::callRequested);
    connect(_header, &GroupChatHeader::menuChosen, this, &GroupChatLayer::onMenu);
    connect(_joinBar, &JoinChannelBar::joinRequested, this, [this] { launchGuarded(followChannel(), QStringLiteral("group: follow channel")); });
    if (_deps.info) {
        // The signal comes for any group, hence the filter. `render()` goes before `changed` so
        // that listeners find the header and foot already up to date.
        connect(_deps.info, &GroupInfoProvider::changed, this, [this](qint64 groupId) {
            if (groupId != _in.groupId)
                return;
            render();
            Q_EMIT changed();
        });
    }
    render();
}

// The header and the foot are placed in the screen, which owns them from then on; until then
// they are the layer's.
GroupChatLayer::~GroupChatLayer()
{
    // A guarded pointer is null once the screen has destroyed the widget, and a parent means
    // somebody else owns it; only a widget still without a parent is deleted here.
    for (const QPointer<QWidget> &widget : {_unplacedHeader, _unplacedBottom})
        if (widget && !widget->parent())
            delete widget.data();
}

QWidget *GroupChatLayer::header() const
{
    return _header;
}

QWidget *GroupChatLayer::bottomBar() const
{
    return _bottom;
}

std::optional<GroupInfo> GroupChatLayer::info() const
{
    return _deps.info ? _deps.info->value(_in.groupId) : std::nullopt;
}

GroupMembership GroupChatLayer::membership() const
{
    return GroupMembership::of(info(), _in.listSaysChannel);
}

bool GroupChatLayer::showsComposer() const
{
    return bottom() == GroupMembership::Bottom::composer;
}

bool GroupChatLayer::showsCallBanner() const
{
    return !membership().isChannel;
}

void GroupChatLayer::setActivityLine(const QString &line)
{
    _activityLine = line;
    render();
}

QList<User> GroupChatLayer::members() const
{
    const std::optional<GroupInfo> known = info();
    return known ? known->members : QList<User>{};
}

void GroupChatLayer::fillHistoryOptions(HistoryBuildOptions &options) const
{
    const std::optional<GroupInfo> known = info();
    options.isChannel = membership().isChannel;
    options.channelName = known ? known->name : _in.name;
    // While nothing is known, `adminIds` keeps what the caller put there.
    if (known)
        options.adminIds = known->adminIds();
}

// Builds a new panel on each call. `deps.info` must be set, as it is dereferenced here.
QWidget *GroupChatLayer::makeInfoPanel()
{
    // The panel reads the same information the layer follows.
    auto *panel = new GroupInfoScreen(*_deps.info, _deps.infoActions, _in.groupId);
    connect(panel, &GroupInfoScreen::closeRequested, this, &ChatKindLayer::infoPanelCloseRequested);
    // A member's page takes the panel; closing it brings the group's information back.
    connect(panel, &GroupInfoScreen::memberTapped, this, [this](const User &member) {
        if (!_deps.memberPanel)
            return;
        // The page may call back after the layer is gone, so the callback holds a guarded pointer.
        // Going back makes a fresh information panel instead of reviving the replaced one.
        QPointer<GroupChatLayer> self(this);
        QWidget *page = _deps.memberPanel(
            member,
            [self] {
                if (self)
                    Q_EMIT self->infoPanelReplaced(self->makeInfoPanel());
            },
            _in.dark);
        // Without a page the current panel simply stays.
        if (page)
            Q_EMIT infoPanelReplaced(page);
    });
    return panel;
}

void GroupChatLayer::opened()
{
    // Asked again at every opening: a lock or a role set elsewhere shows, and the value known
    // before still counts while the answer is on its way.
    if (_deps.info)
        _deps.info->refresh(_in.groupId);
}

QList<MentionSuggestion> GroupChatLayer::mentionSuggestions(const QString &text, qsizetype caret, std::optional<qint64> currentUserId) const
{
    return _mentions.suggestions(text, caret, currentUserId);
}

// Safe to repeat at any time, since it sets each part from the current state. An activity line
// takes the place of the member count until it is set to empty again.
void GroupChatLayer::render()
{
    const GroupMembership m = membership();
    if (_activityLine.isEmpty())
        _header->setSubtitle(groupMemberCountText(_in.memberCount, m.isChannel), false);
    else
        _header->setSubtitle(_activityLine, true);
    _header->setCallsShown(!m.isChannel);
    switch (m.bottom()) {
    case GroupMembership::Bottom::joinBar:
        _bottomFaces->setCurrentWidget(_joinBar);
        _bottom->show();
        break;
    case GroupMembership::Bottom::adminOnlyNotice:
        _bottomFaces->setCurrentWidget(_notice);
        _bottom->show();
        break;
    // Both cases hide the foot; what tells them apart is `showsComposer()`, which is true only for
    // the first.
    case GroupMembership::Bottom::composer:
    case GroupMembership::Bottom::nothing:
        _bottom->hide();
        break;
    }
}

// The bar's following state is the lock against a second request, so it is set before the wait and
// cleared after success and failure alike. The refresh brings the new membership through the
// provider's `changed`, and that redraw decides whether the bar is still shown.
QCoro::Task<> GroupChatLayer::followChannel()
{
    // Taken before the first wait; afterwards `this` may be gone, and no member may be read until
    // `self` has been checked.
    QPointer<GroupChatLayer> self(this);
    if (_joinBar->isFollowing() || !_deps.followChannel)
        co_return;
    _joinBar->setFollowing(true);
    const qint64 groupId = _in.groupId;
    try {
        co_await _deps.followChannel(groupId);
        if (!self)
            co_return;
        if (_deps.info)
            _deps.info->refresh(groupId);
        if (_deps.refreshGroupList)
            _deps.refreshGroupList();
        SnackbarHelper::showInfo(_header, QStringLiteral("You joined the channel"));
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        if (self)
            SnackbarHelper::showError(_header, QStringLiteral("Could not join channel: ") + failure);
    }
    // Reached after a success or a caught failure; if the layer is gone there is no bar left to
    // reset.
    if (self)
        _joinBar->setFollowing(false);
}

// Handles the entries the layer can serve itself and passes unknown values on to the screen.
// Archiving only shows a message and sends no request.
void GroupChatLayer::onMenu(const QString &value)
{
    if (value == u"group_info")
        Q_EMIT infoPanelRequested();
    else if (value == u"mute")
        launchGuarded(mute(), QStringLiteral("group: mute"));
    else if (value == u"archive")
        SnackbarHelper::showError(_header, QStringLiteral("Group archiving is not available. You can leave the group instead."));
    else
        Q_EMIT menuChosen(value);
}

// Does nothing without a mute function. The outcome is only reported in a message: no state of the
// layer changes, and a failure ends here and does not reach the caller.
QCoro::Task<> GroupChatLayer::mute()
{
    QPointer<GroupChatLayer> self(this);
    if (!_deps.muteGroup)
        co_return;
    try {
        co_await _deps.muteGroup(_in.groupId);
        if (self)
            SnackbarHelper::showSuccess(_header, QStringLiteral("Group muted for 24 hours"));
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        if (self)
            SnackbarHelper::showError(_header, QStringLiteral("Failed to mute group: ") + failure);
    }
}
