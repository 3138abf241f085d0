/*
 * Builds the chat sidebar and keeps its list area in step with the list source and the search.
 * Changes to whole lists go through refreshLists, which picks between error text, skeleton, search
 * results and list, and hands the data to the model. A change to one chat takes a shorter path, a
 * model update and then chatRowChanged, once `_listed` says the model holds the lists. Filter
 * pills report a click and the key changes when the owner calls setFilterKey. Typed text goes to
 * the search object, whose own change signal comes back through refreshSearch.
 */
#include "shell/chat_list_sidebar.h"

#include "core/logging/log_categories.h"
#include "data/chats/chat_list_source.h"
#include "features/chats/ui/chat_list_delegate.h"
#include "features/chats/ui/chat_list_model.h"
#include "features/chats/ui/sidebar_header.h"
#include "features/search/sidebar_search.h"
#include "features/search/ui/desktop_sidebar_search_results.h"
#include "widgets/chat_avatar_images.h"
#include "widgets/desktop_empty_state.h"
#include "widgets/desktop_filter_pill.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"
#include "widgets/skeleton_loader.h"

#include <QDebug>
#include <climits>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

namespace {

constexpr int kSearchHeight = 40;
constexpr int kPillGap = 8;
constexpr int kFadeFrameMs = 16;
// Typing and recording are followed in the top rows of the list (pinned and most recently active)
// and around the rows on screen, once the list has rested this long after a scroll.
constexpr int kFollowedTopRows = 50;
constexpr qint64 kFollowSettleMs = 250;

// The key is what filterChosen reports and what the pill's object name ends in, as in
// "pill:unread"; the label is only shown.
struct FixedPill {
    const char *key;
    const char *label;
};
constexpr FixedPill kFixedPills[] = {{"all", "All"},           {"unread", "Unread"},       {"groups", "Groups"},
                                    {"channels", "Channels"}, {"archived", "Archived"}, {"broadcast", "Broadcast"}};

} // namespace

// Widgets made here without a parent get one when they join a layout or the stack. `_delegate`
// starts null because it takes the list as its parent and is made together with the list area.
ChatListSidebar::ChatListSidebar(ChatListSource &source, SidebarSearch &search, Clock &clock, DesktopTheme &theme, ChatAvatarImages *avatars,
                                 bool dark, QWidget *parent)
    : QWidget(parent), _source(source), _search(search), _clock(clock), _theme(theme), _dark(dark), _filterKey(ChatListFilter::kAll),
      _model(new ChatListModel(clock, this)), _delegate(nullptr), _area(new QStackedWidget), _list(new DesktopChatListView),
      _emptyHost(new QWidget), _message(new QLabel), _results(new DesktopSidebarSearchResults(dark, avatars))
{
    setObjectName(QStringLiteral("ChatListSidebar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(10);

    // Header.
    _newChat = SidebarHeader::iconButton(ShellGlyph::personAdd, QStringLiteral("New chat"), dark, this);
    _more = SidebarHeader::iconButton(ShellGlyph::moreVertical, QStringLiteral("More options"), dark, this);
    column->addLayout(SidebarHeader::titleRow(QStringLiteral("Chats"), dark, {_newChat, _more}));
    connect(_newChat, &QToolButton::clicked, this, [this] { Q_EMIT newChatRequested(_newChat); });
    connect(_more, &QToolButton::clicked, this, [this] { Q_EMIT moreOptionsRequested(_more); });

    // Search row.
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(14, 0, 10, 0);
    _searchField = new QLineEdit;
    _searchField->setObjectName(QStringLiteral("SidebarSearchField"));
    _searchField->setPlaceholderText(QStringLiteral("Search or press Ctrl+K"));
    _searchField->setClearButtonEnabled(true);
    _searchField->setFixedHeight(kSearchHeight);
    _searchField->addAction(QIcon(ShellGlyphs::pixmap(ShellGlyph::search, 18, QColor(0x8696A0), 2.0)), QLineEdit::LeadingPosition);
    _searchField->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-radius: 20px; padding: 0 12px; background: %1; color: %2; }")
                                    .arg(dark ? QStringLiteral("#202C33") : QStringLiteral("#F0F2F5"),
                                         dark ? QStringLiteral("#E9EDEF") : QStringLiteral("#111B21")));
    _filtersButton = SidebarHeader::iconButton(ShellGlyph::tune, QStringLiteral("Search filters"), dark, this);
    searchRow->addWidget(_searchField, 1);
    searchRow->addWidget(_filtersButton);
    column->addLayout(searchRow);
    // The section flag is read at each change of the text, so setWorldSection by itself does not
    // run the present query again.
    connect(_searchField, &QLineEdit::textChanged, this, [this](const QString &text) { _search.setText(text, _world); });
    connect(_filtersButton, &QToolButton::clicked, this, &ChatListSidebar::searchFiltersRequested);

    // Pills.
    auto *pillScroll = new QScrollArea;
    pillScroll->setFrameShape(QFrame::NoFrame);
    pillScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pillScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pillScroll->setWidgetResizable(true);
    pillScroll->setFixedHeight(36);
    pillScroll->viewport()->setAutoFillBackground(false);
    auto *pillHost = new QWidget;
    pillHost->setAutoFillBackground(false);
    _pills = new QHBoxLayout(pillHost);
    _pills->setContentsMargins(14, 2, 14, 2);
    _pills->setSpacing(kPillGap);
    pillScroll->setWidget(pillHost);
    // setWidget() makes the row paint its own background; the sidebar's shows through instead.
    pillHost->setAutoFillBackground(false);
    // The scroll area itself is kept as the row: hiding it hides the pills with it, and pill
    // lookups search its children at any depth.
    _pillRow = pillScroll;
    column->addWidget(_pillRow);

    // A hidden widget takes neither height nor spacing in the column, so an unused slot leaves no
    // gap. Adding content to a slot does not show it, because it was hidden explicitly; whoever
    // fills it must also show it.
    _noticeSlot = new QWidget;
    _noticeSlot->setLayout(new QVBoxLayout);
    _noticeSlot->layout()->setContentsMargins(0, 0, 0, 0);
    _noticeSlot->hide();
    _bannerSlot = new QWidget;
    _bannerSlot->setLayout(new QVBoxLayout);
    _bannerSlot->layout()->setContentsMargins(0, 0, 0, 0);
    _bannerSlot->hide();
    column->addWidget(_noticeSlot);
    column->addWidget(_bannerSlot);

    // List area.
    _delegate = new ChatListDelegate(dark, avatars, _list);
    _list->setModel(_model);
    _list->setRowDelegate(_delegate);
    _list->setObjectName(QStringLiteral("ChatList"));
    _skeleton = new SkeletonList([](int, QWidget *parent) { return new SkeletonConversationItem(parent); }, kSkeletonRows);
    new QVBoxLayout(_emptyHost);
    _emptyHost->layout()->setContentsMargins(0, 0, 0, 0);
    _message->setAlignment(Qt::AlignCenter);
    const TextStyle messageStyle = DesktopTypography::listSubtitle(false, dark);
    _message->setFont(messageStyle.font);
    _area->addWidget(_skeleton);
    _area->addWidget(_list);
    _area->addWidget(_emptyHost);
    _area->addWidget(_message);
    _area->addWidget(_results);
    column->addWidget(_area, 1);

    // Each scroll step replaces the pending timer, so the wait starts again: steps at 0, 100 and
    // 200 ms lead to one call at 450 ms.
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { _followSettle = _clock.singleShot(kFollowSettleMs, this, [this] { followActivity(); }); });
    // An index for which rowOf finds no row emits nothing; the three menu handlers below do the
    // same.
    connect(_list, &DesktopChatListView::rowTapped, this, [this](const QModelIndex &index) {
        if (const ChatListRow *row = ChatListModel::rowOf(index))
            Q_EMIT rowTapped(row->isGroup, row->id);
    });
    connect(_list, &DesktopChatListView::rowRightClicked, this, [this](const QModelIndex &index, QPoint global) {
        if (const ChatListRow *row = ChatListModel::rowOf(index))
            Q_EMIT rowMenuRequested(row->isGroup, row->id, global);
    });
    connect(_list, &DesktopChatListView::rowLongPressed, this, [this](const QModelIndex &index) {
        if (const ChatListRow *row = ChatListModel::rowOf(index))
            Q_EMIT rowMenuRequested(row->isGroup, row->id, _list->viewport()->mapToGlobal(_list->visualRect(index).center()));
    });
    // This position is relative to the window and has to be mapped, unlike the right click's,
    // which is already global and passes through unchanged.
    connect(_list, &DesktopChatListView::rowMenuRequested, this, [this](const QModelIndex &index, QPoint windowPosition) {
        if (const ChatListRow *row = ChatListModel::rowOf(index))
            Q_EMIT rowMenuRequested(row->isGroup, row->id, window()->mapToGlobal(windowPosition));
    });
    connect(_model, &ChatListModel::previewFadeStarted, this, &ChatListSidebar::startPreviewFade);
    // `avatars` may be null. A picture that arrives only repaints the rows on screen; the model is
    // not touched.
    if (avatars)
        connect(avatars, &ChatAvatarImages::pictureReady, _list->viewport(), qOverload<>(&QWidget::update));
    connect(_results, &DesktopSidebarSearchResults::conversationChosen, this, &ChatListSidebar::conversationHitChosen);
    connect(_results, &DesktopSidebarSearchResults::groupChosen, this, &ChatListSidebar::groupHitChosen);
    connect(&_source, &ChatListSource::changed, this, &ChatListSidebar::refreshLists);
    // One chat's change touches its row alone once the lists are shown; the archived pill lists
    // what the service keeps apart, not the session's list.
    connect(&_source, &ChatListSource::conversationChanged, this, [this](const ConversationSummary &conversation) {
        if (_filterKey == ChatListFilter::kArchived)
            return;
        // While a skeleton or an error shows, the model was not given the present lists, so there
        // is no row to patch. The full refresh decides afresh what can be shown.
        if (!_listed) {
            refreshLists();
            return;
        }
        _model->updateChat(conversation);
        chatRowChanged();
    });
    // No check for the archived pill here: refreshLists reads groups from the same list under
    // every pill.
    connect(&_source, &ChatListSource::groupChanged, this, [this](const GroupSummary &group) {
        if (!_listed) {
            refreshLists();
            return;
        }
        _model->updateChat(group);
        chatRowChanged();
    });
    connect(&_search, &SidebarSearch::changed, this, &ChatListSidebar::refreshSearch);

    // The pills must be built before the first refresh. refreshLists rebuilds them only when the
    // unread count differs from the stored one, and while the lists are loading both are nullopt,
    // so the row would stay empty.
    rebuildPills();
    refreshLists();
}

ChatListSidebar::~ChatListSidebar() = default;

// Finds a pill by its object name, and gives null when no pill has that key. rebuildPills deletes
// the pills, so look the pill up again rather than keep the pointer.
DesktopFilterPill *ChatListSidebar::pill(const QString &key) const
{
    return _pillRow->findChild<DesktopFilterPill *>(QStringLiteral("pill:") + key);
}

// The pills stay and only their selected state changes. A key without a pill, such as that of a
// removed label, leaves none selected. The refresh then reads the source that belongs to the new
// key.
void ChatListSidebar::setFilterKey(const QString &key)
{
    if (key == _filterKey)
        return;
    _filterKey = key;
    for (DesktopFilterPill *pill : _pillRow->findChildren<DesktopFilterPill *>())
        pill->setSelected(pill->objectName() == QStringLiteral("pill:") + key);
    refreshLists();
}

// The model gets the markers first, so that the refresh chooses between list and empty state with
// them applied.
void ChatListSidebar::setMarkers(const ManualUnreadMarkers &markers)
{
    _model->setMarkers(markers);
    refreshLists();
}

void ChatListSidebar::setSelection(std::optional<qint64> conversationId, std::optional<qint64> groupId)
{
    _model->setSelection(conversationId, groupId);
}

void ChatListSidebar::setLabels(const QList<ChatLabelPill> &labels)
{
    _labels = labels;
    rebuildPills();
}

void ChatListSidebar::setWorldSection(bool world)
{
    _world = world;
    _filtersButton->setVisible(!world);
}

// Gives no count until both lists hold a value, so the pill does not show a number for half the
// chats. The 64-bit total is capped before it is narrowed: 3,000,000,000 becomes 2,147,483,647
// instead of wrapping.
std::optional<int> ChatListSidebar::unreadPillCount() const
{
    const auto &conversations = _source.conversations();
    const auto &groups = _source.groups();
    if (!conversations.hasValue() || !groups.hasValue())
        return std::nullopt;
    return static_cast<int>(std::min<qint64>(ChatListFilter::unreadPillCount(*conversations.data, *groups.data), INT_MAX));
}

// Makes the whole row anew: fixed pills, then one for each label, then the "Add label" button. It
// deletes the old pills at once, so pointers to them end here.
void ChatListSidebar::rebuildPills()
{
    // takeAt hands over the layout item but not its widget, so both are deleted. The trailing
    // stretch has no widget, and deleting its null pointer does nothing.
    while (QLayoutItem *item = _pills->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Kept as the count the pills show; refreshLists and chatRowChanged compare against it to tell
    // whether the row is out of date.
    _unreadCount = unreadPillCount();
    const auto add = [this](const QString &key, const QString &label, std::optional<int> count) {
        auto *pill = new DesktopFilterPill(label, key == _filterKey, _dark, count);
        pill->setObjectName(QStringLiteral("pill:") + key);
        // The key is captured by value because the click comes long after this call. Broadcast has
        // its own signal instead of filterChosen, and neither signal changes `_filterKey`; that is
        // left to setFilterKey.
        connect(pill, &DesktopFilterPill::clicked, this, [this, key] {
            if (key == ChatListFilter::kBroadcast)
                Q_EMIT broadcastRequested();
            else
                Q_EMIT filterChosen(key);
        });
        _pills->addWidget(pill);
    };
    for (const FixedPill &pill : kFixedPills) {
        const QString key = QString::fromLatin1(pill.key);
        add(key, QString::fromLatin1(pill.label), key == ChatListFilter::kUnread ? _unreadCount : std::nullopt);
    }
    // The id and not the name goes into the key, so two labels with the same name still have
    // separate pills. The label with id 7 gets the label prefix followed by "7".
    for (const ChatLabelPill &label : std::as_const(_labels))
        add(ChatListFilter::kLabelPrefix + QString::number(label.id), label.name, std::nullopt);
    auto *addLabel = SidebarHeader::iconButton(ShellGlyph::plus, QStringLiteral("Add label"), _dark, this);
    addLabel->setFixedSize(32, 32);
    connect(addLabel, &QToolButton::clicked, this, &ChatListSidebar::addLabelRequested);
    _pills->addWidget(addLabel);
    // The stretch takes the spare width, which keeps the pills together at the left.
    _pills->addStretch(1);
}

// Typing and recording are followed for the chats a user can see: the top of the list up to a cap
// and the rows on screen with a screenful either side. A thousand chats would otherwise hold a
// thousand private channels, each authorised at sign-in; the inbox channel and catch-up cover the
// chats further down, and a chat scrolled away is released.
void ChatListSidebar::followActivity()
{
    const int rows = _model->rowCount();
    // The rows on screen are found by probing a point just inside the top and one just inside the
    // bottom of the viewport.
    const QModelIndex top = _list->indexAt(QPoint(1, 1));
    const QModelIndex bottom = _list->indexAt(QPoint(1, _list->viewport()->height() - 2));
    const int firstShown = top.isValid() ? top.row() : 0;
    // No row lies at the bottom point when the list is shorter than the viewport. The last row
    // then stands in, at most 50 rows on: 12 rows from row 0 give 11 and a screenful of 12. An
    // empty list gives -1 and a screenful of 0, and nothing is followed.
    const int lastShown = bottom.isValid() ? bottom.row() : std::min(rows, firstShown + kFollowedTopRows) - 1;
    const int screenful = lastShown - firstShown + 1;
    QList<qint64> conversationIds;
    QList<qint64> groupIds;
    const auto followRows = [&](int from, int to) {
        // The bounds are clamped here, so callers may pass a range that runs past either end of
        // the list; `to` is exclusive.
        for (int row = std::max(from, 0); row < std::min(to, rows); ++row) {
            if (const ChatListRow *chat = ChatListModel::rowOf(_model->index(row)))
                (chat->isGroup ? groupIds : conversationIds).append(chat->id);
        }
    };
    followRows(0, kFollowedTopRows);
    // Starting no earlier than row 50 keeps the two ranges from listing a chat twice. With 1000
    // rows and 200 to 211 on screen, a screenful is 12 and this follows rows 188 to 223, beside
    // rows 0 to 49.
    followRows(std::max(firstShown - screenful, kFollowedTopRows), lastShown + screenful + 1);
    // The complete wanted set is passed each time, not the difference from the last call.
    _source.followActivity(conversationIds, groupIds);
}

// Works out anew what the list area shows, from the source, the filter key and the search. The
// model gets new lists only when neither an error text nor the skeleton is due; otherwise its old
// rows stay in it, out of sight.
void ChatListSidebar::refreshLists()
{
    // Which source shows under the pill; each is loading, holding a list, or failed.
    const bool archived = _filterKey == ChatListFilter::kArchived;
    // Only conversations have a separate archived source. The reference avoids copying the list.
    const ChatListSource::Conversations &conversations = archived ? _source.archivedConversations() : _source.conversations();
    const ChatListSource::Groups &groups = _source.groups();
    // The comparison is between optionals, so going from no count to a count of 0 also rebuilds
    // the pills.
    if (unreadPillCount() != _unreadCount)
        rebuildPills();
    // A value outweighs an error: a list that is held together with an error counts as neither
    // failed nor loading, and its rows are shown.
    const bool conversationsFailed = !conversations.hasValue() && conversations.hasError();
    const bool groupsFailed = !groups.hasValue() && groups.hasError();
    const bool conversationsLoading = !conversations.hasValue() && !conversations.hasError();
    const bool groupsLoading = !groups.hasValue() && !groups.hasError();
    if (conversationsFailed)
        qCDebug(lcChats).noquote() << QStringLiteral("Error loading conversations: ") + *conversations.error;
    if (groupsFailed && !conversationsFailed)
        qCDebug(lcChats).noquote() << QStringLiteral("Error loading groups: ") + *groups.error;

    // Three pairs of states keep the list back: both failed, conversations failed while groups
    // load, and both loading. Other pairs go on with the missing side taken as empty, so five
    // conversations with failed groups show as those five.
    std::optional<QString> message;
    bool skeleton = false;
    if (conversationsFailed && groupsFailed)
        message = QStringLiteral("Error loading data");
    else if (conversationsFailed && groupsLoading)
        message = QStringLiteral("Error loading conversations");
    else if (conversationsLoading && groupsLoading)
        skeleton = true;

    // Until the hidden ids are known the skeleton stays, so a hidden chat does not appear for a
    // moment. An error text goes before this. It also means `hidden` has a value wherever it is
    // dereferenced below.
    const std::optional<QSet<qint64>> hidden = _source.hiddenConversationIds();
    if (!message && !hidden)
        skeleton = true;
    _model->setFilterKey(_filterKey);
    _model->setQuery(_search.query());
    if (!message && !skeleton) {
        _model->setHiddenConversationIds(*hidden);
        _model->setLists(conversations.data.value_or(QList<ConversationSummary>()), groups.data.value_or(QList<GroupSummary>()));
        // Has to follow setLists, because it reads the chats to follow from the model's rows.
        followActivity();
    }
    _model->setActivity(_source.activity());
    // From here on, single chat changes may patch rows, or must come back through this method.
    _listed = !message && !skeleton;

    // A typed search wins over error, skeleton and list. The model was brought up to date above
    // all the same, so the list is ready when the search is cleared.
    if (!_search.trimmedQuery().isEmpty())
        showArea(ListArea::search);
    else if (message)
        showArea(ListArea::message, *message);
    else if (skeleton)
        showArea(ListArea::skeleton);
    else
        showListOrEmpty();
}

// Runs after the model has taken one chat's change, and repeats only the parts of refreshLists
// that such a change can affect.
void ChatListSidebar::chatRowChanged()
{
    _model->setActivity(_source.activity());
    // The row may have moved into (or out of) the followed top of the list.
    followActivity();
    if (unreadPillCount() != _unreadCount)
        rebuildPills();
    // The list may have gained its first row or lost its last. While a search is typed the results
    // stay in front.
    if (_search.trimmedQuery().isEmpty())
        showListOrEmpty();
}

// Goes by the model's rows, not the source's lists, so a filter or hidden chats can lead to the
// empty state although the source holds chats.
void ChatListSidebar::showListOrEmpty()
{
    if (_model->rowCount() == 0)
        showArea(ListArea::empty, ChatListFilter::emptyMessage(_filterKey, _search.query()));
    else
        showArea(ListArea::list);
}

// The trimmed query decides whether a search is on: a field with only spaces keeps its text, the
// pills and the list.
void ChatListSidebar::refreshSearch()
{
    const bool searching = !_search.trimmedQuery().isEmpty();
    _pillRow->setVisible(!searching);
    // setText emits textChanged, which calls the search again. Writing only a differing text ends
    // that circle and leaves the cursor in place while the user types.
    if (_searchField->text() != _search.query())
        _searchField->setText(_search.query());
    // The results are filled in before refreshLists brings their page to the front.
    _results->present(_search.trimmedQuery(), _search.results(), _search.isSearching());
    refreshLists();
}

// `message` is used by the message and empty areas; the other areas ignore it.
void ChatListSidebar::showArea(ListArea area, const QString &message)
{
    switch (area) {
    case ListArea::skeleton:
        _area->setCurrentWidget(_skeleton);
        break;
    case ListArea::list:
        _area->setCurrentWidget(_list);
        break;
    case ListArea::message:
        _message->setText(message);
        _area->setCurrentWidget(_message);
        break;
    case ListArea::search:
        _area->setCurrentWidget(_results);
        break;
    case ListArea::empty: {
        // Refreshes come often, so the empty state is kept while it would look the same. The
        // filter is compared besides the text because the icon and the button depend on it.
        const bool same = _empty && _empty->property("message").toString() == message &&
                          _empty->property("filter").toString() == _filterKey;
        if (!same) {
            // On the first use this is null and the delete does nothing; later it also takes the
            // old widget out of the host's layout.
            delete _empty;
            // Only the "all" filter offers the "Start a chat" button; the others pass an empty
            // label and an empty action.
            const bool all = _filterKey == ChatListFilter::kAll;
            auto *empty = new DesktopEmptyState(_theme, message, _filterKey == ChatListFilter::kArchived ? QStringLiteral("🗄") : QStringLiteral("💬"),
                                                all ? QStringLiteral("Start a chat") : QString(),
                                                all ? std::function<void()>([this] { Q_EMIT newChatRequested(_newChat); }) : std::function<void()>());
            empty->setProperty("message", message);
            empty->setProperty("filter", _filterKey);
            _emptyHost->layout()->addWidget(empty);
            _empty = empty;
        }
        _area->setCurrentWidget(_emptyHost);
        break;
    }
    }
}

// Reads the area back from the stack's current page, so there is no second state to keep in step.
// Search is what remains after the other four.
ChatListSidebar::ListArea ChatListSidebar::listArea() const
{
    QWidget *current = _area->currentWidget();
    if (current == _skeleton)
        return ListArea::skeleton;
    if (current == _list)
        return ListArea::list;
    if (current == _emptyHost)
        return ListArea::empty;
    if (current == _message)
        return ListArea::message;
    return ListArea::search;
}

// Gives the text of the message or empty area, and an empty string for the rest.
QString ChatListSidebar::areaMessage() const
{
    if (listArea() == ListArea::message)
        return _message->text();
    if (listArea() == ListArea::empty && _empty)
        return _empty->property("message").toString();
    return {};
}

// Fades are kept by chat and not by row, since rows can move while a fade runs. The flag is part
// of the key because a group and a conversation may have the same id.
void ChatListSidebar::startPreviewFade(int row)
{
    const ChatListRow &data = _model->row(row);
    const QPair<bool, qint64> key(data.isGroup, data.id);
    // A chat whose fade starts again while it is still listed keeps its one entry.
    if (!_fading.contains(key))
        _fading.append(key);
    // One ticker serves all the fades, however many rows take part.
    if (!_fadeTicker)
        _fadeTicker = _clock.repeating(kFadeFrameMs, this, [this] { tickFades(); });
    _list->update(_model->index(row));
}

void ChatListSidebar::tickFades()
{
    // Only the fading rows repaint, each until its fade is over.
    for (qsizetype i = _fading.size() - 1; i >= 0; --i) {
        const auto at = _model->rowOfChat(_fading[i].first, _fading[i].second);
        if (at)
            _list->update(_model->index(*at));
        // A chat no longer in the model is dropped. A finished one was asked to repaint just
        // above, so its last frame is drawn at full progress.
        if (!at || _model->fadeProgress(_model->row(*at)) >= 1.0)
            _fading.removeAt(i);
    }
    // Without fades the frame timer is let go; startPreviewFade makes another when needed.
    if (_fading.isEmpty())
        _fadeTicker.reset();
}
