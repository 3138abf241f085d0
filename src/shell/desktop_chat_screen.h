#pragma once

#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"
#include "features/notices/in_app_notice.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AppLifecycle;
class BirthdayChatBanner;
class BirthdayHooks;
class ChannelsSidebar;
class ChatListSidebar;
class ChatListSource;
class ChatMainPane;
class ChatOpenWarmUp;
class ChatRowMenus;
class InAppNoticeStrip;
class ManualUnreadMarkerStore;
class ProviderContainer;
class QLabel;
class QStackedWidget;
class ResizableSidebarPanel;
class SidebarSearch;

// How the main screen moves the router: the app's route table implements it.
class ChatScreenNavigator {
public:
    virtual ~ChatScreenNavigator() = default;
    virtual void go(const QString &location) = 0;
    [[nodiscard]] virtual QString path() const = 0;
};

// The content of the main window behind every section route: the navigation rail, the resizable
// chat-list sidebar (conversations, or channels in the channels section) and the main pane by the
// current section. It owns the chat selection, the sidebar's filter and search, the manual-unread
// marks (through their per-account store) and the sidebar width ("desktop_chat_list_panel_width",
// 300 to 520, 380 by default). Ctrl+K focuses the search (chats section only), Ctrl+N opens the
// new-chat menu (chats section only), Escape clears the search, then the search focus, then the
// selection. On resume it refreshes the lists quietly and updates the badge. Reaches its services
// through `container`; both it and `navigator` must outlive the screen. UI thread only.
class DesktopChatScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinSidebarWidth = 300;
    static constexpr int kMaxSidebarWidth = 520;
    static constexpr int kDefaultSidebarWidth = 380;
    static inline const QString kPanelWidthKey = QStringLiteral("desktop_chat_list_panel_width");

    DesktopChatScreen(ProviderContainer &container, ChatScreenNavigator &navigator, QWidget *parent = nullptr);
    ~DesktopChatScreen() override;

    [[nodiscard]] ChatListSidebar *sidebar() const { return _sidebar; }
    [[nodiscard]] ChatMainPane *mainPane() const { return _pane; }
    [[nodiscard]] ResizableSidebarPanel *sidebarPanel() const { return _panel; }
    [[nodiscard]] QWidget *offlineStrip() const { return _offline; }
    [[nodiscard]] ChannelsSidebar *channelsSidebar() const { return _channels; }
    [[nodiscard]] ChatRowMenus *rowMenus() const { return _rowMenus; }
    [[nodiscard]] InAppNoticeStrip *noticeStrip() const { return _notices; }
    [[nodiscard]] BirthdayHooks *birthdays() const { return _birthdays; }
    [[nodiscard]] BirthdayChatBanner *birthdayBanner() const { return _banner; }
    [[nodiscard]] SidebarSearch &search() const { return *_search; }
    // What the first chat opened pays once, done from the pass after the screen's first frame.
    [[nodiscard]] ChatOpenWarmUp *chatOpenWarmUp() const { return _chatOpenWarmUp; }
    [[nodiscard]] int sidebarWidth() const { return _sidebarWidth; }
    [[nodiscard]] const QString &filterKey() const { return _filterKey; }
    [[nodiscard]] std::optional<qint64> selectedConversationId() const;
    [[nodiscard]] std::optional<qint64> selectedGroupId() const;
    [[nodiscard]] std::optional<qint64> conversationScrollTarget() const { return _conversationScrollTarget; }
    [[nodiscard]] std::optional<qint64> groupScrollTarget() const { return _groupScrollTarget; }

    // Opens the chat from the lists, else as the service has it; a chat found nowhere, or a
    // failure, leaves the selection as it was (one debug line).
    void selectConversationById(qint64 id, std::optional<qint64> scrollToMessageId = std::nullopt);
    void selectGroupById(qint64 id, std::optional<qint64> scrollToMessageId = std::nullopt);
    void clearChatSelection();
    void handleEscape();
    void focusSearch();
    void showNewChatMenu(QWidget *anchor);
    // The creation modals ("group" or "channel"), the contacts and the broadcast lists.
    void showCreateGroupModal();
    void showCreateChannelModal();
    void showContactsModal();
    void showBroadcastListsModal();
    void showSearchFilters();
    // Marks every unread conversation and group read, one request at a time; after a full run
    // the manual-unread marks go and both lists are fetched again. The first failure stops it.
    [[nodiscard]] QCoro::Task<> markAllChatsAsRead();

Q_SIGNALS:
    // The filters dialog opened (tests reach its boxes through it).
    void searchFiltersDialogOpened(QWidget *dialog);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void watch();
    void watchPendingRequests();
    QCoro::Task<> selectConversation(qint64 id, std::optional<qint64> scrollToMessageId);
    QCoro::Task<> selectGroup(qint64 id, std::optional<qint64> scrollToMessageId);
    QCoro::Task<> openGroupDeepLink(qint64 groupId, std::optional<qint64> scrollToMessageId);
    void showConversation(const ConversationSummary &conversation, std::optional<qint64> scrollToMessageId);
    void showGroup(const GroupSummary &group, std::optional<qint64> scrollToMessageId);
    void applySection();
    void applySelection();
    void applyOnline();
    void onRowTapped(bool isGroup, qint64 id);
    void onSidebarWidth(int width);
    void onResumed();
    void onAccountProfileChanged();
    void showMoreMenu(QWidget *anchor);
    void switchToChatsView();
    [[nodiscard]] QString section() const;
    [[nodiscard]] const ConversationSummary *findConversation(qint64 id) const;
    [[nodiscard]] const GroupSummary *findGroup(qint64 id) const;
    QCoro::Task<> analyticsSession(bool start);
    QCoro::Task<> updateTaskbarBadge();
    QCoro::Task<> openConversationHit(qint64 id, std::optional<qint64> messageId);
    QCoro::Task<> loadSearchFilters();
    void showRowMenu(bool isGroup, qint64 id, QPoint globalPosition);
    // Fills the sidebar's label pills; a failure leaves them as they were (one debug line).
    QCoro::Task<> loadLabels();
    // Replaces the shown notices with the service's; a failure keeps them (one debug line).
    QCoro::Task<> loadNotices();
    QCoro::Task<> dismissNotice(QString noticeKey);
    void showNotices(const QList<InAppNotice> &notices);
    void loadSidebarExtras();

    ProviderContainer &_container;
    ChatScreenNavigator &_navigator;
    ChatListSource &_source;
    ManualUnreadMarkerStore &_markers;
    std::unique_ptr<SidebarSearch> _search;
    ChatOpenWarmUp *_chatOpenWarmUp;
    bool _dark;
    QString _filterKey;
    int _sidebarWidth = kDefaultSidebarWidth;
    std::optional<ConversationSummary> _conversation;
    std::optional<GroupSummary> _group;
    std::optional<qint64> _conversationScrollTarget;
    std::optional<qint64> _groupScrollTarget;
    std::optional<qint64> _lastUserId;
    QWidget *_offline;
    QStackedWidget *_sidebars;
    ChatListSidebar *_sidebar;
    ChannelsSidebar *_channels;
    ResizableSidebarPanel *_panel;
    ChatMainPane *_pane;
    ChatRowMenus *_rowMenus;
    InAppNoticeStrip *_notices;
    BirthdayHooks *_birthdays;
    BirthdayChatBanner *_banner;
};
