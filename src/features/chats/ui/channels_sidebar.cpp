/*
 * Shows the list of channels with a title row and an add button, and passes clicks on as signals
 * without acting on them. A stack holds three pages: a skeleton while the groups are loading, the
 * list, and a text for when there are no rows. The source drives it: its changed signal reloads
 * the model through refresh(), while groupChanged updates a single chat in place. Both then choose
 * the page by the model's row count.
 */
#include "features/chats/ui/channels_sidebar.h"

#include "data/chats/chat_list_source.h"
#include "features/chats/ui/chat_list_delegate.h"
#include "features/chats/ui/chat_list_model.h"
#include "features/chats/ui/sidebar_header.h"
#include "widgets/chat_avatar_images.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"
#include "widgets/skeleton_loader.h"

#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kSkeletonRows = 6;
}

// The source is kept by reference and used on every show, so it must outlive this widget. The
// avatars may be null.
ChannelsSidebar::ChannelsSidebar(ChatListSource &source, Clock &clock, ChatAvatarImages *avatars, bool dark, QWidget *parent)
    : QWidget(parent), _source(source), _model(new ChatListModel(clock, this)), _list(new DesktopChatListView), _area(new QStackedWidget)
{
    setObjectName(QStringLiteral("ChannelsSidebar"));
    _model->setFilterKey(QStringLiteral("channels"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(10);
    QToolButton *add = SidebarHeader::iconButton(ShellGlyph::plus, QStringLiteral("New channel"), dark);
    column->addLayout(SidebarHeader::titleRow(QStringLiteral("Channels"), dark, {add}));
    connect(add, &QToolButton::clicked, this, &ChannelsSidebar::newChannelRequested);

    _list->setModel(_model);
    _list->setRowDelegate(new ChatListDelegate(dark, avatars, _list));
    // The list paints its rows in its viewport, so that is the widget to update when a picture
    // arrives.
    if (avatars)
        connect(avatars, &ChatAvatarImages::pictureReady, _list->viewport(), qOverload<>(&QWidget::update));
    _skeleton = new SkeletonList([](int, QWidget *p) { return new SkeletonConversationItem(p); }, kSkeletonRows);
    auto *empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(empty);
    auto *icon = new QLabel;
    icon->setPixmap(ShellGlyphs::pixmap(ShellGlyph::megaphone, 64, QColor(0x8696A0), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(QStringLiteral("No channels yet"));
    text->setAlignment(Qt::AlignCenter);
    text->setFont(DesktopTypography::listSubtitle(false, dark).font);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(icon);
    emptyColumn->addWidget(text);
    emptyColumn->addStretch(1);
    _empty = empty;
    _area->addWidget(_skeleton);
    _area->addWidget(_list);
    _area->addWidget(_empty);
    column->addWidget(_area, 1);

    // The index is turned into a row before anything is emitted, and an index without a row is
    // ignored. Listeners get the chat's id, which stays meaningful when rows move.
    connect(_list, &DesktopChatListView::rowTapped, this, [this](const QModelIndex &index) {
        if (const ChatListRow *row = ChatListModel::rowOf(index))
            Q_EMIT channelTapped(row->id);
    });
    connect(_list, &DesktopChatListView::rowRightClicked, this, [this](const QModelIndex &index, QPoint global) {
        if (const ChatListRow *row = ChatListModel::rowOf(index))
            Q_EMIT rowMenuRequested(row->id, global);
    });
    connect(_list, &DesktopChatListView::rowMenuRequested, this, [this](const QModelIndex &index, QPoint windowPosition) {
        // This signal gives a position inside the window, while the right-click one above is
        // already global. Mapping it here means that rowMenuRequested carries global coordinates
        // in both cases.
        if (const ChatListRow *row = ChatListModel::rowOf(index))
            Q_EMIT rowMenuRequested(row->id, window()->mapToGlobal(windowPosition));
    });
    connect(&_source, &ChatListSource::changed, this, &ChannelsSidebar::refresh);
    connect(&_source, &ChatListSource::groupChanged, this, [this](const GroupSummary &group) {
        // While the skeleton is up the model has not been given the groups yet; adding one here
        // would show a list of a single chat as if it were complete. The next refresh() brings
        // them all.
        if (_area->currentWidget() == _skeleton)
            return;
        _model->updateChat(group);
        // One update can add the first row or remove the last, so the page is chosen again.
        _area->setCurrentWidget(_model->rowCount() > 0 ? static_cast<QWidget *>(_list) : _empty);
    });
    // The source may already hold its groups, in which case no changed signal need follow, so the
    // first page is chosen here.
    refresh();
}

void ChannelsSidebar::showEvent(QShowEvent *event)
{
    // Asks for fresh groups each time the sidebar appears; the rows already loaded stay up until
    // the source reports a change.
    _source.refreshGroups();
    QWidget::showEvent(event);
}

void ChannelsSidebar::setSelectedGroup(std::optional<qint64> groupId)
{
    // The first argument stays empty because the selection here is by group id alone.
    _model->setSelection(std::nullopt, groupId);
}

bool ChannelsSidebar::showsEmptyText() const
{
    return _area->currentWidget() == _empty;
}

void ChannelsSidebar::refresh()
{
    const ChatListSource::Groups &groups = _source.groups();
    // Neither a value nor an error means that the first load is still under way. An error ends the
    // skeleton too, so a failed load does not leave it up for good.
    if (!groups.hasValue() && !groups.hasError()) {
        _area->setCurrentWidget(_skeleton);
        return;
    }
    // After an error without data the list is empty, which leads to the empty page below.
    _model->setLists({}, groups.data.value_or(QList<GroupSummary>()));
    // Decided by the model's rows and not by the number of groups in the source, since the model
    // has a filter set.
    _area->setCurrentWidget(_model->rowCount() > 0 ? static_cast<QWidget *>(_list) : _empty);
}
