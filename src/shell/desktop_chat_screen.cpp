/*
 * Builds the main chat window: a side navigation, a resizable sidebar (chats or channels) and a
 * main pane, with a connection strip on top. Signals from the widgets, the container's providers
 * and the chat list source all arrive at this one widget, which keeps the open conversation or
 * group with an optional message to scroll to, and hands that state to the sidebars and the pane
 * through applySelection(). At most one of the open conversation and the open group is set once a
 * selection has finished. Work that waits on a service runs as a coroutine that holds a guarded
 * pointer to the screen and checks it after waiting, before it touches members again.
 */
#include "shell/desktop_chat_screen.h"

#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/connectivity/realtime_link.h"
#include "core/logging/log_categories.h"
#include "core/media/image_loader.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/session/current_user_provider.h"
#include "core/session/next_emission.h"
#include "features/birthdays/ui/birthday_chat_banner.h"
#include "features/birthdays/ui/birthday_hooks.h"
#include "data/chats/chat_list_source.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/chats/hidden/ui/hidden_chat_setup_flow.h"
#include "features/chats/manual_unread_marker_store.h"
#include "features/chats/ui/channels_sidebar.h"
#include "features/chats/ui/chat_creation_modals.h"
#include "features/chats/ui/chat_pane_views.h"
#include "features/chats/ui/chat_view/chat_open_warm_up.h"
#include "data/navigation/group_navigation.h"
#include "features/broadcast_lists/ui/broadcast_lists_body.h"
#include "features/contacts/contact_display_service.h"
#include "data/chats/chat_repository.h"
#include "features/labels/labels_repository.h"
#include "features/notices/in_app_notice_repository.h"
#include "features/notices/ui/in_app_notice_strip.h"
#include "features/search/search_repository.h"
#include "features/search/sidebar_search.h"
#include "features/search/ui/desktop_sidebar_search_results.h"
#include "data/navigation/status_navigation.h"
#include "platform/ui/widget_app_lifecycle.h"
#include "services/product_analytics_service.h"
#include "services/shell_providers.h"
#include "services/taskbar_badge_service.h"
#include "shell/broadcast_lists_deps.h"
#include "shell/chat_list_sidebar.h"
#include "shell/chat_main_pane.h"
#include "shell/chat_view_warm_up_steps.h"
#include "shell/chat_row_menus_deps.h"
#include "shell/contacts_screen_deps.h"
#include "shell/section_deps.h"
#include "shell/section_screens.h"
#include "shell/side_nav.h"
#include "utils/platform_file_providers.h"
#include "widgets/desktop_glass_popup.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/loader_chat_avatar_images.h"
#include "widgets/resizable_sidebar_panel.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QCheckBox>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr QRgb kOfflineOrange = 0xE6FF9800;    // orange at 90 %
constexpr QRgb kConnectingSlate = 0xE6667781; // slate at 90 %: a wait, not a fault

// Builds the strip in its offline look. applyOnline() later finds the icon and the text by the
// object names set here, and uses the results without a null check, so the names must stay the
// same in both places.
QWidget *makeOfflineStrip()
{
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("OfflineStrip"));
    // A plain child widget does not paint its palette's Window colour by itself; without this the
    // strip would have no background of its own.
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    // The alpha is the first byte, 0xE6 = 230 of 255, about 0.90. QColor::fromRgba keeps it, while
    // constructing a QColor straight from the QRgb would make the colour opaque.
    palette.setColor(QPalette::Window, QColor::fromRgba(kOfflineOrange));
    strip->setPalette(palette);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 8, 12, 8);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("OfflineStripIcon"));
    icon->setPixmap(ShellGlyphs::pixmap(ShellGlyph::wifiOff, 18, Qt::white, 2.0));
    auto *text = new QLabel(QStringLiteral("You are offline. Showing saved conversations."));
    text->setObjectName(QStringLiteral("OfflineStripText"));
    text->setFont(DesktopTypography::_sans(Qt::white, 500, 14).font);
    QPalette textPalette = text->palette();
    textPalette.setColor(QPalette::WindowText, Qt::white);
    text->setPalette(textPalette);
    // This stretch and the equal one after the text share the spare width, which keeps icon and
    // text centred together.
    row->addStretch(1);
    row->addWidget(icon);
    row->addSpacing(8);
    row->addWidget(text);
    row->addStretch(1);
    return strip;
}

// Makes one QShortcut per key sequence, each running its own copy of `action`. The screen is
// parent and connection context, so the shortcuts end with it and an action may capture the
// screen's `this`.
void addShortcut(QWidget *screen, const QList<QKeySequence> &keys, const std::function<void()> &action)
{
    for (const QKeySequence &key : keys) {
        auto *shortcut = new QShortcut(key, screen);
        // The shortcut fires only while the screen or one of its descendants has the focus, so a
        // separate dialog window does not trigger it. This is why the screen accepts focus and
        // takes it at the end of its constructor.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, screen, action);
    }
}

} // namespace

// Creates the widgets first, then connects them in watch(), then applies the present state by
// hand, because the change signals report only what happens after the connection. A new widget
// that watch() refers to has to be created before that call.
DesktopChatScreen::DesktopChatScreen(ProviderContainer &container, ChatScreenNavigator &navigator, QWidget *parent)
    : QWidget(parent), _container(container), _navigator(navigator), _source(container.read(chatListSourceProvider)),
      _markers(container.read(manualUnreadMarkerStoreProvider)),
      _search(std::make_unique<SidebarSearch>(container.read(clockProvider), container.read(searchRepositoryProvider), _source)),
      _chatOpenWarmUp(new ChatOpenWarmUp(DesktopTheme::isDark(), this)), _dark(DesktopTheme::isDark()), _filterKey(QStringLiteral("all"))
{
    setObjectName(QStringLiteral("DesktopChatScreen"));
    // Lets the screen itself hold the focus, by click as well as by Tab. handleEscape() relies on
    // this when it takes the focus away from the search field.
    setFocusPolicy(Qt::StrongFocus);
    Clock &clock = container.read(clockProvider);
    const QColor background = DesktopShellColors::chatThreadBackground(this, _dark);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);

    _offline = makeOfflineStrip();
    // One avatar loader serves both sidebars; the screen owns it as its QObject parent.
    auto *avatars = new LoaderChatAvatarImages(container.read(imageLoaderProvider), container.read(storageUrlResolverProvider), this);
    _sidebar = new ChatListSidebar(_source, *_search, clock, _container.read(desktopThemeProvider), avatars, _dark);
    _channels = new ChannelsSidebar(_source, clock, avatars, _dark);
    // Both sidebars stay alive in the stack, and applySection() only picks the one in front.
    // Selection can therefore be pushed to both, whichever is showing.
    _sidebars = new QStackedWidget;
    _sidebars->addWidget(_sidebar);
    _sidebars->addWidget(_channels);
    // The stored double loses its fraction and is then held within the limits, so 312.7 counts as
    // 312 before clamping. This covers a saved width from outside the present range; with nothing
    // stored, _sidebarWidth keeps its initial value.
    if (const auto stored = _container.read(preferencesProvider).getDouble(kPanelWidthKey))
        _sidebarWidth = std::clamp(static_cast<int>(*stored), kMinSidebarWidth, kMaxSidebarWidth);
    _panel = new ResizableSidebarPanel(_sidebarWidth, kMinSidebarWidth, kMaxSidebarWidth, _dark, _sidebars);
    _pane = new ChatMainPane(container.read(sectionScreensProvider), container.read(chatPaneViewsProvider), container.read(preferencesProvider), _dark);
    _rowMenus = new ChatRowMenus(chatRowMenusDeps(container), this);
    _notices = new InAppNoticeStrip(container.read(urlOpenerProvider), _dark);
    // The strip sits in a slot of the sidebar, and showNotices() shows or hides that slot along
    // with the notices. The birthday banner below works in the same way, with its own slot.
    _sidebar->noticeSlot()->layout()->addWidget(_notices);
    _birthdays = new BirthdayHooks(birthdayHooksDeps(container), this);
    _banner = new BirthdayChatBanner(_dark);
    _sidebar->bannerSlot()->layout()->addWidget(_banner);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_offline);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new SideNav(container, background, _dark));
    row->addWidget(_panel);
    // The pane alone has a stretch factor, so it takes the width gained or lost when the window is
    // resized.
    row->addWidget(_pane, 1);
    column->addLayout(row, 1);

    // Both modifiers are registered because Qt swaps them on macOS: there CTRL means the Command
    // key and META the Control key. The shortcut does nothing outside the chats section, where the
    // search field may not be in front.
    addShortcut(this, {QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::META | Qt::Key_K)}, [this] {
        if (section() == QLatin1String("/chats"))
            focusSearch();
    });
    addShortcut(this, {QKeySequence(Qt::CTRL | Qt::Key_N), QKeySequence(Qt::META | Qt::Key_N)}, [this] {
        // A button that is hidden, itself or through a hidden parent, cannot anchor the menu, so
        // the screen takes its place. The cast gives both branches of the conditional the same
        // pointer type.
        if (section() == QLatin1String("/chats"))
            showNewChatMenu(_sidebar->newChatButton()->isVisible() ? static_cast<QWidget *>(_sidebar->newChatButton()) : this);
    });
    addShortcut(this, {QKeySequence(Qt::Key_Escape)}, [this] { handleEscape(); });

    // Has to come after every widget above exists, since it connects to them, and before the state
    // is applied below, so that no change falls between the two.
    watch();
    _sidebar->setMarkers(_markers.markers());
    applySection();
    applySelection();
    applyOnline();
    launchGuarded(loadLabels(), QStringLiteral("Load labels"));
    loadSidebarExtras();
    // The steps are registered here because the first paintEvent() starts the warm-up, and
    // painting waits until the constructor has returned to the event loop.
    addChatViewWarmUpSteps(*_chatOpenWarmUp, _container, _dark);
    addChatPaneWarmUpSteps(*_chatOpenWarmUp, *_pane);
    // The saved names of people load once the first frame is up; nothing waits for them.
    QTimer::singleShot(0, this, [this] { launchGuarded(_container.read(contactDisplayServiceProvider).warmUp(), QStringLiteral("Warm up contact names")); });
    // A selection made before the screen existed (a deep link at start) takes effect now.
    if (section() == QLatin1String("/chats")) {
        // If both providers hold a value, the conversation wins and the group is not looked at.
        if (const auto id = container.read(selectedConversationProvider).value())
            selectConversationById(*id);
        else if (const auto group = container.read(selectedGroupIdProvider).value())
            selectGroupById(*group);
    }
    // Without the focus inside the screen, the shortcuts above would not answer until the user
    // clicked somewhere in it.
    setFocus();
}

// Defined here because the unique_ptr to SidebarSearch needs the complete type in order to delete
// it.
DesktopChatScreen::~DesktopChatScreen() = default;

// Runs for every repaint, not just the first, so start() must tolerate being called again once the
// warm-up is running or done.
void DesktopChatScreen::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // From the pass after the first frame, while the user looks for a chat to click.
    _chatOpenWarmUp->start();
}

// Makes the screen's lasting connections; it is called once, from the constructor, and a second
// call would make every handler run twice. The screen is the receiver or context of each
// connection, so Qt drops them when the screen is destroyed and the handlers may use `this`
// freely.
void DesktopChatScreen::watch()
{
    auto &currentSection = _container.read(currentSectionProvider);
    connect(&currentSection, &StateCellBase::changed, this, &DesktopChatScreen::applySection);
    connect(&_container.read(connectivityProvider), &StateCellBase::changed, this, &DesktopChatScreen::applyOnline);
    connect(&_container.read(realtimeLinkProvider), &StateCellBase::changed, this, &DesktopChatScreen::applyOnline);
    auto &selected = _container.read(selectedConversationProvider);
    connect(&selected, &StateCellBase::changed, this, [this, &selected] {
        // The comparison stops an echo. onRowTapped() stores the conversation first and then
        // writes its id to this provider, so the change comes back with the id already open and
        // must not start a second selection. A cleared provider is ignored too: closing a chat is
        // the work of clearChatSelection().
        if (selected.value() && selected.value() != selectedConversationId())
            selectConversationById(*selected.value());
    });
    watchPendingRequests();
    connect(&_markers, &ManualUnreadMarkerStore::changed, this, [this] { _sidebar->setMarkers(_markers.markers()); });
    auto &user = _container.read(currentUserProvider);
    // Notes the account present at start. Without it a first change from user 7 to user 9 would
    // only be recorded by onAccountProfileChanged(), and the lists of user 7 would stay.
    if (user.value().hasValue())
        _lastUserId = user.value().data->id;
    connect(&user, &StateCellBase::changed, this, &DesktopChatScreen::onAccountProfileChanged);
    auto &lifecycle = _container.read(appLifecycleProvider);
    connect(&lifecycle, &AppLifecycle::resumed, this, &DesktopChatScreen::onResumed);
    connect(&lifecycle, &AppLifecycle::paused, this, [this] { launchGuarded(analyticsSession(false), QStringLiteral("Analytics pause")); });

    connect(_sidebar, &ChatListSidebar::filterChosen, this, [this](const QString &key) {
        _filterKey = key;
        // The archived list is asked for again each time its filter is chosen; the other filters
        // use what the source already holds.
        if (key == QLatin1String("archived"))
            _source.reloadArchived();
        _sidebar->setFilterKey(key);
    });
    connect(_sidebar, &ChatListSidebar::rowTapped, this, &DesktopChatScreen::onRowTapped);
    connect(_sidebar, &ChatListSidebar::rowMenuRequested, this, &DesktopChatScreen::showRowMenu);
    connect(_channels, &ChannelsSidebar::rowMenuRequested, this, [this](qint64 id, QPoint at) { showRowMenu(true, id, at); });
    connect(_sidebar, &ChatListSidebar::addLabelRequested, this,
            [this] { launchGuarded(_rowMenus->createLabel(), QStringLiteral("Create label")); });
    connect(_rowMenus, &ChatRowMenus::labelsChanged, this, [this] { launchGuarded(loadLabels(), QStringLiteral("Load labels")); });
    connect(_notices, &InAppNoticeStrip::dismissRequested, this,
            [this](const QString &key) { launchGuarded(dismissNotice(key), QStringLiteral("Dismiss in-app notice")); });
    connect(_birthdays, &BirthdayHooks::summaryChanged, this, [this] {
        _banner->setSummary(_birthdays->summary());
        // Asks isHidden(), the banner's own flag, and not isVisible(). The latter is false
        // whenever the slot around it is hidden, so a hidden slot could never be shown again.
        _sidebar->bannerSlot()->setVisible(!_banner->isHidden());
    });
    connect(_banner, &BirthdayChatBanner::opened, this,
            [this] { launchGuarded(_birthdays->openBirthdayCelebrants(), QStringLiteral("Birthday celebrants")); });
    connect(_banner, &BirthdayChatBanner::dismissed, this,
            [this] { launchGuarded(_birthdays->dismissBirthdayBanner(), QStringLiteral("Dismiss birthday banner")); });
    // Locking a chat closes it only if it is the one on screen; locking another from its row menu
    // leaves the open chat alone. Leaving a group, below, follows the same rule.
    connect(_rowMenus, &ChatRowMenus::conversationLocked, this, [this](qint64 id) {
        if (selectedConversationId() == id)
            clearChatSelection();
    });
    connect(&_source, &ChatListSource::groupLeft, this, [this](qint64 id) {
        if (selectedGroupId() == id)
            clearChatSelection();
    });
    connect(_sidebar, &ChatListSidebar::newChatRequested, this, &DesktopChatScreen::showNewChatMenu);
    connect(_sidebar, &ChatListSidebar::moreOptionsRequested, this, &DesktopChatScreen::showMoreMenu);
    connect(_sidebar, &ChatListSidebar::searchFiltersRequested, this, &DesktopChatScreen::showSearchFilters);
    // A conversation hit goes through a coroutine because the chat may be hidden, which has to be
    // asked first. A group hit has no such check and is opened directly.
    connect(_sidebar, &ChatListSidebar::conversationHitChosen, this, [this](qint64 id, std::optional<qint64> messageId) {
        launchGuarded(openConversationHit(id, messageId), QStringLiteral("Open conversation hit"));
    });
    connect(_sidebar, &ChatListSidebar::groupHitChosen, this, [this](qint64 id, std::optional<qint64> messageId) {
        _search->clear();
        selectGroupById(id, messageId);
    });
    // The account's repository at the moment of the tap: an account switch replaces it.
    ProviderContainer &container = _container;
    // The callbacks capture the container and not the screen, so the container must outlive the
    // results widget that keeps them.
    _sidebar->searchResults()->setPersonChats({[&container] { return container.read(chatRepositoryProvider).getConversations(); },
                                               [&container](qint64 userId) { return container.read(chatRepositoryProvider).startConversation(userId); }});
    connect(_search.get(), &SidebarSearch::failed, this, [this](const QString &message) { SnackbarHelper::showError(this, message); });
    connect(_channels, &ChannelsSidebar::channelTapped, this, [this](qint64 id) {
        // Opens the channel without switchToChatsView(), unlike showGroup(), so the section stays
        // and the channel list remains beside the thread. An id that is no longer in the group
        // list changes nothing.
        if (const GroupSummary *group = findGroup(id)) {
            _group = *group;
            _conversation.reset();
            _groupScrollTarget.reset();
            _container.read(selectedGroupIdProvider).set(id);
            _container.read(selectedConversationProvider).clearSelection();
            applySelection();
        }
    });
    connect(_panel, &ResizableSidebarPanel::widthChanged, this, &DesktopChatScreen::onSidebarWidth);
    connect(_pane, &ChatMainPane::newChatRequested, this, &DesktopChatScreen::showNewChatMenu);
    connect(_pane, &ChatMainPane::newGroupRequested, this, &DesktopChatScreen::showCreateGroupModal);
    connect(_channels, &ChannelsSidebar::newChannelRequested, this, &DesktopChatScreen::showCreateChannelModal);
    connect(_sidebar, &ChatListSidebar::broadcastRequested, this, &DesktopChatScreen::showBroadcastListsModal);
    // A scroll target is used once. If it stayed after the pane had handled it, the next
    // applySelection(), after a section change for instance, would pass the same message to the
    // pane again.
    connect(_pane, &ChatMainPane::conversationScrollHandled, this, [this] { _conversationScrollTarget.reset(); });
    connect(_pane, &ChatMainPane::groupScrollHandled, this, [this] { _groupScrollTarget.reset(); });
    // The pane stays; only the deleted chat leaves it. Queued: the view that asked is still running.
    connect(
        _pane, &ChatMainPane::conversationDeleted, this,
        [this](qint64 id) {
            // The call is queued, so the user may have opened another chat by the time it runs.
            // Only the deleted conversation is closed, never one chosen in the meantime.
            if (selectedConversationId() == id)
                clearChatSelection();
        },
        Qt::QueuedConnection);
    connect(_pane, &ChatMainPane::archivedRequested, this, [this] {
        _filterKey = QStringLiteral("archived");
        _sidebar->setFilterKey(_filterKey);
    });
}

// Reads the provider each time instead of keeping a copy, so inside a change handler it already
// gives the new section.
QString DesktopChatScreen::section() const
{
    return _container.read(currentSectionProvider).value();
}

// Empty when a group is open as well as when nothing is, so comparing it with an id is enough to
// ask whether that conversation is on screen.
std::optional<qint64> DesktopChatScreen::selectedConversationId() const
{
    return _conversation ? std::optional<qint64>(_conversation->id) : std::nullopt;
}

std::optional<qint64> DesktopChatScreen::selectedGroupId() const
{
    return _group ? std::optional<qint64>(_group->id) : std::nullopt;
}

// Brings sidebar and pane in line with the current section. It runs at start and after each change
// of the section provider, so code that wants another section sets the provider and does not call
// this.
void DesktopChatScreen::applySection()
{
    const QString current = section();
    qCDebug(lcShell).noquote() << QStringLiteral("🔧 [ROUTE] currentRoute: ") + _navigator.path() + QStringLiteral(", currentSection: ") +
                                      current + QStringLiteral(", effectiveRoute: ") + current;
    // A prefix test, so a path such as /channels/12 also shows the channel list. The world section
    // is matched exactly and uses the chat sidebar in another mode.
    const bool channels = current.startsWith(QLatin1String("/channels"));
    _sidebars->setCurrentWidget(channels ? static_cast<QWidget *>(_channels) : _sidebar);
    _sidebar->setWorldSection(current == QLatin1String("/world"));
    // What the pane shows depends on the section as well as on the selection, so it has to be told
    // again even though the selection is unchanged.
    applySelection();
}

// The one place where the selection reaches the widgets. Code that changes _conversation, _group
// or a scroll target for display must call it afterwards. It may run twice for one action, once
// through applySection() and once directly, and both runs pass the same state.
void DesktopChatScreen::applySelection()
{
    _sidebar->setSelection(selectedConversationId(), selectedGroupId());
    _channels->setSelectedGroup(selectedGroupId());
    _pane->showContent(section(), {_conversation, _group, _conversationScrollTarget, _groupScrollTarget});
}

// No network: the saved lists are what is shown. The network up but the realtime link still
// coming back: nothing pushed arrives yet, so the window says it is connecting.
void DesktopChatScreen::applyOnline()
{
    const ConnectionStatus status = connectionStatus(_container);
    _offline->setVisible(status != ConnectionStatus::Online);
    // While online the strip is hidden, so its colour and text may stay as they were; they are set
    // again before it next matters.
    if (status == ConnectionStatus::Online)
        return;
    const bool offline = status == ConnectionStatus::Offline;
    QPalette palette = _offline->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(offline ? kOfflineOrange : kConnectingSlate));
    _offline->setPalette(palette);
    // The crossed-out network icon belongs to the offline case only. While connecting, the strip
    // is slate, without an icon, and with the shorter text.
    _offline->findChild<QLabel *>(QStringLiteral("OfflineStripIcon"))->setVisible(offline);
    _offline->findChild<QLabel *>(QStringLiteral("OfflineStripText"))
        ->setText(offline ? QStringLiteral("You are offline. Showing saved conversations.") : QStringLiteral("Connecting…"));
}

// Searches the active list first and then the archived one, skipping a list that has not loaded.
// The pointer leads into the source's own data and may dangle once the lists are replaced, so
// callers use it at once or copy the summary; it must not be kept across a co_await.
const ConversationSummary *DesktopChatScreen::findConversation(qint64 id) const
{
    for (const auto *list : {&_source.conversations(), &_source.archivedConversations()})
        if (list->hasValue())
            for (const ConversationSummary &c : *list->data)
                if (c.id == id)
                    return &c;
    return nullptr;
}

// Finds channels as well as groups, since both are kept as GroupSummary in one list. Null means
// either that the id is not listed or that the list has no value yet; the pointer is as
// short-lived as the one from findConversation().
const GroupSummary *DesktopChatScreen::findGroup(qint64 id) const
{
    if (_source.groups().hasValue())
        for (const GroupSummary &g : *_source.groups().data)
            if (g.id == id)
                return &g;
    return nullptr;
}

// Starts the selection and returns without waiting for it. A conversation that has to be fetched
// is therefore not yet open when this returns.
void DesktopChatScreen::selectConversationById(qint64 id, std::optional<qint64> scrollToMessageId)
{
    launchGuarded(selectConversation(id, scrollToMessageId), QStringLiteral("Select conversation"));
}

void DesktopChatScreen::selectGroupById(qint64 id, std::optional<qint64> scrollToMessageId)
{
    launchGuarded(selectGroup(id, scrollToMessageId), QStringLiteral("Select group"));
}

// Takes the conversation from the loaded lists, or fetches it when they lack it, and opens it in
// the chats section. On failure the chat now open stays, and the reason goes to the debug log
// only.
QCoro::Task<> DesktopChatScreen::selectConversation(qint64 id, std::optional<qint64> scrollToMessageId)
{
    QPointer<DesktopChatScreen> self(this);
    std::optional<ConversationSummary> found;
    if (const ConversationSummary *listed = findConversation(id))
        found = *listed;
    try {
        if (!found)
            found = co_await _source.fetchConversation(id);
        // Turns an empty answer into an exception so that it shares the log line and the exit with
        // a failed fetch.
        if (!found)
            throw CorvessaException(QStringLiteral("no conversation ") + QString::number(id));
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("Failed to select conversation: ") + describeException(std::current_exception());
        co_return;
    }
    // The screen may have been destroyed during the fetch, and every line after this uses its
    // members.
    if (!stillAlive(self))
        co_return;
    // The conversation is stored before the section is set, so an applySection() caused by the
    // switch already hands the new chat to the pane.
    showConversation(*found, scrollToMessageId);
    _container.read(selectedGroupIdProvider).set(std::nullopt);
    switchToChatsView();
}

// The counterpart for groups. A group that the service does not know ends quietly at the check
// below, without the log line that a failed fetch gets.
QCoro::Task<> DesktopChatScreen::selectGroup(qint64 id, std::optional<qint64> scrollToMessageId)
{
    QPointer<DesktopChatScreen> self(this);
    std::optional<GroupSummary> found;
    if (const GroupSummary *listed = findGroup(id))
        found = *listed;
    try {
        if (!found)
            found = co_await _source.fetchGroup(id);
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("Failed to select group: ") + describeException(std::current_exception());
        co_return;
    }
    if (!stillAlive(self) || !found)
        co_return;
    showGroup(*found, scrollToMessageId);
}

// A tap on a group message's notification: the group as the loaded list has it (waiting while
// the list loads), else as the service knows it. The user hears of a list that could not be had;
// a group found nowhere changes nothing.
QCoro::Task<> DesktopChatScreen::openGroupDeepLink(qint64 groupId, std::optional<qint64> scrollToMessageId)
{
    QPointer<DesktopChatScreen> self(this);
    // The source is guarded apart from the screen, because the wait below is on the source and
    // either of the two may go first.
    QPointer<ChatListSource> source(&_source);
    try {
        // A loop, because one change signal does not prove that the groups have loaded; the state
        // is looked at again after each one. The guard is tested first, so a source destroyed
        // during the wait ends the loop instead of being read.
        while (source && source->groups().isLoading())
            co_await NextEmission(source.data(), &ChatListSource::changed);
        if (!source)
            throw CorvessaException(QStringLiteral("The group list is gone"));
        if (source->groups().hasError())
            throw CorvessaException(*source->groups().error);
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        // The order matters: isVisible() is a call on `this` and may be made only once the screen
        // is known to exist. A hidden screen shows no message.
        if (stillAlive(self) && isVisible())
            SnackbarHelper::showError(this, QStringLiteral("Could not open group: ") + failure);
        co_return;
    }
    if (!stillAlive(self))
        co_return;
    if (const GroupSummary *listed = findGroup(groupId)) {
        showGroup(*listed, scrollToMessageId);
        co_return;
    }
    // Reached when the list has loaded but lacks the group. selectGroup() looks in the list once
    // more, misses again, and then asks the service.
    co_await selectGroup(groupId, scrollToMessageId);
}

// Changes only the screen's own state. The providers for the selected group and conversation are
// left to the caller, as is the switch to the chats section.
void DesktopChatScreen::showConversation(const ConversationSummary &conversation, std::optional<qint64> scrollToMessageId)
{
    _conversation = conversation;
    _group.reset();
    _groupScrollTarget.reset();
    _conversationScrollTarget = scrollToMessageId;
    applySelection();
}

// Unlike showConversation(), this also writes both providers and switches to the chats section, so
// a caller needs nothing more.
void DesktopChatScreen::showGroup(const GroupSummary &group, std::optional<qint64> scrollToMessageId)
{
    _group = group;
    // Reset before clearSelection() is called below, so that a handler reacting to the provider no
    // longer finds the old conversation here.
    _conversation.reset();
    _conversationScrollTarget.reset();
    _groupScrollTarget = scrollToMessageId;
    _container.read(selectedGroupIdProvider).set(group.id);
    _container.read(selectedConversationProvider).clearSelection();
    switchToChatsView();
    // Called even though the switch above may have led here already through applySection(): when
    // the chats section was current before, nothing else would update the pane.
    applySelection();
}

// Serves requests that other parts of the program leave in providers: each handler reads the
// value, and an empty one means there is nothing to do.
void DesktopChatScreen::watchPendingRequests()
{
    // Each request is taken once: the provider is emptied before it is served.
    auto &groupOpen = _container.read(pendingDesktopGroupOpenProvider);
    connect(&groupOpen, &StateCellBase::changed, this, [this, &groupOpen] {
        if (!groupOpen.value())
            return;
        // A copy, because emptying the provider on the next line destroys the value it held. A
        // change signal caused by the emptying ends at the check above.
        const GroupSummary group = *groupOpen.value();
        groupOpen.set(std::nullopt);
        showGroup(group, std::nullopt);
    });
    auto &groupSelect = _container.read(pendingDesktopGroupSelectProvider);
    connect(&groupSelect, &StateCellBase::changed, this, [this, &groupSelect] {
        if (!groupSelect.value())
            return;
        const qint64 id = *groupSelect.value();
        groupSelect.set(std::nullopt);
        // A group found nowhere is ignored.
        if (const GroupSummary *group = findGroup(id))
            showGroup(*group, std::nullopt);
    });
    auto &deepLink = _container.read(pendingDesktopGroupDeepLinkProvider);
    connect(&deepLink, &StateCellBase::changed, this, [this, &deepLink] {
        if (!deepLink.value())
            return;
        const auto [groupId, messageId] = *deepLink.value();
        deepLink.set(std::nullopt);
        // A message id below 1 means that no message is meant. The pair (42, 0) opens group 42
        // without scrolling, while (42, 7) opens it at message 7.
        launchGuarded(openGroupDeepLink(groupId, messageId >= 1 ? std::optional<qint64>(messageId) : std::nullopt),
                      QStringLiteral("Open group deep link"));
    });
    // The chat view consumes these requests itself; the screen only opens their conversation.
    auto &statusOpen = _container.read(pendingDesktopStatusChatOpenProvider);
    connect(&statusOpen, &StateCellBase::changed, this, [this, &statusOpen] {
        // The request is read but not emptied here, since the chat view still has to find it.
        if (statusOpen.value())
            selectConversationById(statusOpen.value()->conversationId);
    });
    auto &privateOpen = _container.read(pendingDesktopGroupPrivateOpenProvider);
    connect(&privateOpen, &StateCellBase::changed, this, [this, &privateOpen] {
        if (privateOpen.value())
            selectConversationById(privateOpen.value()->conversationId);
    });
}

// Closes whatever chat is open and leaves the section as it is. The fields are emptied before the
// providers, so handlers of those changes already see no selection.
void DesktopChatScreen::clearChatSelection()
{
    // With nothing open there is nothing to announce, so the providers and the pane are left
    // alone; Escape on an empty pane ends here.
    if (!_conversation && !_group)
        return;
    _conversation.reset();
    _group.reset();
    _conversationScrollTarget.reset();
    _groupScrollTarget.reset();
    _container.read(selectedConversationProvider).clearSelection();
    _container.read(selectedGroupIdProvider).set(std::nullopt);
    applySelection();
}

// Sets the section and the route, which are kept separately. The route is changed only when it
// differs, so opening one chat after another does not navigate to the path already current.
void DesktopChatScreen::switchToChatsView()
{
    _container.read(currentSectionProvider).setSection(QStringLiteral("/chats"));
    if (_navigator.path() != QLatin1String("/chats"))
        _navigator.go(QStringLiteral("/chats"));
}

// Opens the tapped row from the loaded lists alone, without a fetch. The hand-set unread mark is
// removed first, even if the row has meanwhile left the list and nothing opens.
void DesktopChatScreen::onRowTapped(bool isGroup, qint64 id)
{
    if (isGroup) {
        _markers.setGroupMarked(id, false);
        const GroupSummary *group = findGroup(id);
        if (!group)
            return;
        _container.read(selectedGroupIdProvider).set(id);
        _container.read(selectedConversationProvider).clearSelection();
        _group = *group;
        _conversation.reset();
    } else {
        _markers.setConversationMarked(id, false);
        const ConversationSummary *conversation = findConversation(id);
        if (!conversation)
            return;
        _container.read(selectedGroupIdProvider).set(std::nullopt);
        // Stored before the provider is told, which lets the handler in watch() see that this id
        // is already open.
        _conversation = *conversation;
        _group.reset();
        _container.read(selectedConversationProvider).selectConversation(id);
    }
    _groupScrollTarget.reset();
    switchToChatsView();
    applySelection();
}

// Each press undoes one thing, the nearest first. With "ann" typed in the search field and a chat
// open, the first press clears the search, the second moves the focus back to the screen, and the
// third closes the chat.
void DesktopChatScreen::handleEscape()
{
    QLineEdit *field = _sidebar->searchField();
    if (!field->text().isEmpty()) {
        // The search and the field are cleared separately, so that neither the results nor the
        // typed text is left behind.
        _search->clear();
        field->clear();
        return;
    }
    if (field->hasFocus()) {
        setFocus();
        return;
    }
    clearChatSelection();
}

void DesktopChatScreen::focusSearch()
{
    _sidebar->searchField()->setFocus(Qt::ShortcutFocusReason);
}

// Saves the width on each change the panel reports; the constructor reads it back under the same
// key at the next start.
void DesktopChatScreen::onSidebarWidth(int width)
{
    _sidebarWidth = width;
    _container.read(preferencesProvider).setDouble(kPanelWidthKey, width);
}

// Starts all the reloads without waiting for any of them. The badge update in particular must not
// count on the lists being refreshed by the time it runs.
void DesktopChatScreen::onResumed()
{
    launchGuarded(analyticsSession(true), QStringLiteral("Analytics resume"));
    _source.refreshConversations();
    _source.refreshGroups();
    _source.reloadArchived();
    launchGuarded(updateTaskbarBadge(), QStringLiteral("Failed to update taskbar badge"));
    loadSidebarExtras();
}

// The services are read inside the tasks, so that one which cannot be made is one debug line.
QCoro::Task<> DesktopChatScreen::analyticsSession(bool start)
{
    ProductAnalyticsService &analytics = _container.read(productAnalyticsProvider);
    if (start)
        co_await analytics.startSession();
    else
        co_await analytics.endSession();
}

QCoro::Task<> DesktopChatScreen::updateTaskbarBadge()
{
    co_await _container.read(taskbarBadgeServiceProvider).updateBadge();
}

// Reloads everything that belongs to an account, but only when the user id differs from the last
// one seen. A change of profile under the same id just passes through.
void DesktopChatScreen::onAccountProfileChanged()
{
    const auto &user = _container.read(currentUserProvider).value();
    // A state without a user, such as loading, leaves _lastUserId as it was. The sequence 7,
    // loading, 9 is therefore still recognised as a switch from 7 to 9.
    if (!user.hasValue())
        return;
    const qint64 id = user.data->id;
    if (_lastUserId && *_lastUserId != id) {
        qCDebug(lcChats).noquote() << QStringLiteral("🔄 Account changed detected: User ID %1 -> %2").arg(*_lastUserId).arg(id);
        qCDebug(lcChats).noquote() << QStringLiteral("🔄 Refreshing conversations, groups, and labels for new account...");
        _source.refreshConversations();
        _source.refreshGroups();
        _source.reloadArchived();
        _markers.reload();
        launchGuarded(loadLabels(), QStringLiteral("Load labels"));
        // The open chat came from the previous account's lists, so it is closed along with them.
        clearChatSelection();
        qCDebug(lcChats).noquote() << QStringLiteral("✅ Data refresh completed for new account");
    }
    _lastUserId = id;
}

// Opens the menu at `anchor`, which is the button that asked, or the screen itself when the
// keyboard shortcut finds no visible button.
void DesktopChatScreen::showNewChatMenu(QWidget *anchor)
{
    QPointer<DesktopChatScreen> self(this);
    const auto entry = [self](ShellGlyph glyph, const char *label, void (DesktopChatScreen::*open)()) {
        DesktopGlassMenuItem item;
        item.icon = glyph;
        item.label = QString::fromLatin1(label);
        // The entry can be tapped after the screen is gone, so it holds the guarded pointer by
        // value and tests it before calling the member function.
        item.onTap = [self, open] {
            if (self)
                (self.data()->*open)();
        };
        return item;
    };
    DesktopGlassPopup::open(anchor, this,
                            {entry(ShellGlyph::groupAdd, "New group", &DesktopChatScreen::showCreateGroupModal),
                             entry(ShellGlyph::megaphone, "New channel", &DesktopChatScreen::showCreateChannelModal),
                             entry(ShellGlyph::personAdd, "New contact", &DesktopChatScreen::showContactsModal)});
}

void DesktopChatScreen::showCreateGroupModal()
{
    _container.read(chatCreationModalsProvider).showCreateGroup(this, QStringLiteral("group"));
}

// Channels are created in the same modal as groups; the word passed is all that tells them apart.
void DesktopChatScreen::showCreateChannelModal()
{
    _container.read(chatCreationModalsProvider).showCreateGroup(this, QStringLiteral("channel"));
}

void DesktopChatScreen::showContactsModal()
{
    launchGuarded(ContactsScreen::showModal(this, contactsScreenDeps(_container)), QStringLiteral("Contacts modal"));
}

void DesktopChatScreen::showBroadcastListsModal()
{
    // The leading :: picks the free function. Inside the class the member of the same name would
    // hide it, and the call would not match the member's empty parameter list.
    launchGuarded(::showBroadcastListsModal(this, broadcastScreensDeps(_container)), QStringLiteral("Broadcast lists modal"));
}

void DesktopChatScreen::showMoreMenu(QWidget *anchor)
{
    // Takes a std::function, where the new-chat menu takes a member pointer, because some entries
    // here do more than call one method without arguments.
    const auto entry = [](ShellGlyph glyph, const char *label, std::function<void()> onTap) {
        DesktopGlassMenuItem item;
        item.icon = glyph;
        item.label = QString::fromLatin1(label);
        item.onTap = std::move(onTap);
        return item;
    };
    QPointer<DesktopChatScreen> self(this);
    DesktopGlassPopup::open(anchor, this,
                            {entry(ShellGlyph::groupAdd, "New group",
                                   [self] {
                                       if (self)
                                           self->showCreateGroupModal();
                                   }),
                             entry(ShellGlyph::megaphone, "New channel",
                                   [self] {
                                       if (self)
                                           self->showCreateChannelModal();
                                   }),
                             entry(ShellGlyph::personAdd, "New contact",
                                   [self] {
                                       if (self)
                                           self->showContactsModal();
                                   }),
                             DesktopGlassMenuItem::divider(),
                             entry(ShellGlyph::archive, "Archived",
                                   [self] {
                                       if (self) {
                                           self->_filterKey = QStringLiteral("archived");
                                           self->_sidebar->setFilterKey(self->_filterKey);
                                       }
                                   }),
                             entry(ShellGlyph::check, "Mark all as read",
                                   [self] {
                                       if (self)
                                           launchGuarded(self->markAllChatsAsRead(), QStringLiteral("Mark all as read"));
                                   }),
                             entry(ShellGlyph::megaphone, "Broadcast lists", [self] {
                                 if (self)
                                     self->showBroadcastListsModal();
                             })});
}

// Marks the unread chats read one after another. The first failure stops the run: if the third of
// five fails, the first two stay marked, the last two are not tried, and neither the hand-made
// marks nor the lists are touched.
QCoro::Task<> DesktopChatScreen::markAllChatsAsRead()
{
    QPointer<DesktopChatScreen> self(this);
    // The ids are gathered before the first wait, because the source may replace its lists while
    // requests are under way and an iteration over them would then be invalid. The flag is true
    // for a group.
    QList<QPair<bool, qint64>> unread;
    if (_source.conversations().hasValue())
        for (const ConversationSummary &c : *_source.conversations().data)
            if (c.unreadCount > 0)
                unread.append({false, c.id});
    if (_source.groups().hasValue())
        for (const GroupSummary &g : *_source.groups().data)
            if (g.unreadCount > 0)
                unread.append({true, g.id});
    // Taken before the loop so that the loop does not go through `this`, which may be destroyed
    // during one of the waits.
    ChatListSource &source = _source;
    try {
        for (const auto &[isGroup, id] : unread)
            co_await source.markRead(isGroup, id);
    } catch (...) {
        if (stillAlive(self))
            SnackbarHelper::showError(self, QStringLiteral("Failed to mark all as read: ") + describeException(std::current_exception()));
        co_return;
    }
    if (!stillAlive(self))
        co_return;
    SnackbarHelper::showSuccess(self, QStringLiteral("All chats marked as read"));
    // What the service now says replaces the old counts, and the hand-made marks go with them.
    for (qint64 id : ManualUnreadMarkers(_markers.markers()).conversationIds)
        _markers.setConversationMarked(id, false);
    for (qint64 id : ManualUnreadMarkers(_markers.markers()).groupIds)
        _markers.setGroupMarked(id, false);
    _source.refreshConversations();
    _source.refreshGroups();
}

// Asks whether the chat is hidden before anything on screen changes, so a locked chat is never
// opened from a search result directly.
QCoro::Task<> DesktopChatScreen::openConversationHit(qint64 id, std::optional<qint64> messageId)
{
    QPointer<DesktopChatScreen> self(this);
    ProviderContainer &container = _container;
    const bool hidden = co_await container.read(hiddenChatServiceProvider).isHidden(id);
    if (!stillAlive(self))
        co_return;
    if (hidden) {
        // A locked chat asks for the code first; the search stays as it was.
        co_await container.read(hiddenChatSetupFlowProvider).openVault(QPointer<QWidget>(this));
        co_return;
    }
    // The search is cleared only on this path, once it is certain that the chat will be opened.
    _search->clear();
    selectConversationById(id, messageId);
    container.read(selectedConversationProvider).selectConversation(id);
}

void DesktopChatScreen::showSearchFilters()
{
    launchGuarded(loadSearchFilters(), QStringLiteral("Search filters"));
}

// Fetches the available filters first and builds the dialog afterwards, so a failed request shows
// an error and no empty dialog.
QCoro::Task<> DesktopChatScreen::loadSearchFilters()
{
    QPointer<DesktopChatScreen> self(this);
    QList<SearchFilterOption> options;
    try {
        options = co_await _container.read(searchRepositoryProvider).availableFilters();
    } catch (...) {
        if (stillAlive(self))
            SnackbarHelper::showError(self, describeException(std::current_exception()));
        co_return;
    }
    if (!stillAlive(self))
        co_return;
    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Search Filters"));
    dialog->setFixedWidth(300);
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Search Filters"));
    title->setFont(DesktopTypography::sectionTitle(_dark).font);
    layout->addWidget(title);
    // Shared by the checkbox handlers and the accept handler, which all outlive this coroutine;
    // the list lives until the last of them is dropped.
    auto ticked = std::make_shared<QStringList>();
    for (const SearchFilterOption &option : std::as_const(options)) {
        auto *box = new QCheckBox(option.label);
        box->setObjectName(QStringLiteral("filter:") + option.key);
        connect(box, &QCheckBox::toggled, dialog, [ticked, key = option.key](bool on) {
            // Removing before appending keeps a key from being listed twice. The order is that of
            // ticking: a, then b, then a off and on again gives b, a.
            ticked->removeAll(key);
            if (on)
                ticked->append(key);
        });
        layout->addWidget(box);
    }
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    // Only Apply hands the list to the search. Cancel, or closing the dialog, leaves the filters
    // as they were.
    connect(dialog, &QDialog::accepted, this, [this, ticked] { _search->setFilters(*ticked); });
    // open() returns at once and does not run an event loop of its own as exec() does, so the
    // signal below goes out while the dialog is showing.
    dialog->open();
    Q_EMIT searchFiltersDialogOpened(dialog);
}

// Looks the row up again by id, as the list may have changed since it was drawn. If the chat is no
// longer there, no menu appears.
void DesktopChatScreen::showRowMenu(bool isGroup, qint64 id, QPoint globalPosition)
{
    if (isGroup) {
        if (const GroupSummary *group = findGroup(id))
            _rowMenus->showGroupMenu(*group, globalPosition);
    } else if (const ConversationSummary *conversation = findConversation(id)) {
        _rowMenus->showConversationMenu(*conversation, globalPosition);
    }
}

// Replaces the label pills in the sidebar. It runs at start, after an edit in the row menus and
// after an account switch; if the request fails, the pills already shown stay.
QCoro::Task<> DesktopChatScreen::loadLabels()
{
    QPointer<DesktopChatScreen> self(this);
    QList<Label> labels;
    try {
        labels = co_await _container.read(labelsRepositoryProvider).getLabels();
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("Error loading labels: ") + describeException(std::current_exception());
        co_return;
    }
    if (!stillAlive(self))
        co_return;
    QList<ChatLabelPill> pills;
    for (const Label &label : std::as_const(labels))
        pills.append({label.id, label.name});
    _sidebar->setLabels(pills);
}

void DesktopChatScreen::loadSidebarExtras()
{
    launchGuarded(loadNotices(), QStringLiteral("In-app notices"));
    launchGuarded(_birthdays->loadBirthdaySummary(), QStringLiteral("Birthday summary"));
}

// Updates the strip and its slot together, so an empty list leaves no blank space in the sidebar.
// Both loading and dismissing end here.
void DesktopChatScreen::showNotices(const QList<InAppNotice> &notices)
{
    _notices->setNotices(notices);
    _sidebar->noticeSlot()->setVisible(!notices.isEmpty());
}

QCoro::Task<> DesktopChatScreen::loadNotices()
{
    QPointer<DesktopChatScreen> self(this);
    QList<InAppNotice> notices;
    try {
        notices = co_await _container.read(inAppNoticeRepositoryProvider).fetchVisible();
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("In-app notices load skipped: ") + describeException(std::current_exception());
        co_return;
    }
    if (stillAlive(self))
        showNotices(notices);
}

// The key is taken by value because the signal passes a reference that may be gone after the first
// wait, while the coroutine still needs the key to filter the list.
QCoro::Task<> DesktopChatScreen::dismissNotice(QString noticeKey)
{
    QPointer<DesktopChatScreen> self(this);
    try {
        co_await _container.read(inAppNoticeRepositoryProvider).dismiss(noticeKey);
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("Dismiss in-app notice: ") + describeException(std::current_exception());
        co_return;
    }
    if (!stillAlive(self))
        co_return;
    // Starts from what the strip holds now and not from a list saved before the wait, so notices
    // loaded in the meantime are kept. The notice disappears only after the repository has
    // accepted the dismissal; on failure it stays.
    QList<InAppNotice> remaining = _notices->notices();
    remaining.removeIf([&noticeKey](const InAppNotice &notice) { return notice.noticeKey == noticeKey; });
    showNotices(remaining);
}
