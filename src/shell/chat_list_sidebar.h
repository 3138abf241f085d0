#pragma once

#include "core/async/clock.h"
#include "features/chats/chat_list_filter.h"

#include <QPointer>
#include <QWidget>

class ChatAvatarImages;
class ChatListDelegate;
class ChatListModel;
class ChatListSource;
class DesktopChatListView;
class DesktopTheme;
class DesktopFilterPill;
class DesktopSidebarSearchResults;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class SidebarSearch;

// A label as its filter pill shows it.
struct ChatLabelPill {
    qint64 id = 0;
    QString name;
};

// The conversations sidebar of the main screen, top to bottom: the "Chats" header with its
// "New chat" and "More options" buttons, the search field with the filters button, the filter
// pills (hidden while a search is typed), a slot for the notice strip and one for the birthday
// banner, then the list area: the merged list of conversations and groups, its skeleton rows while
// loading, its empty state or error text, or the search results. It shows what the list source
// and the search hold and reports the user's choices; the screen owns the state.
class ChatListSidebar : public QWidget {
    Q_OBJECT
public:
    enum class ListArea { skeleton, list, empty, message, search };
    static constexpr int kSkeletonRows = 8;

    ChatListSidebar(ChatListSource &source, SidebarSearch &search, Clock &clock, DesktopTheme &theme, ChatAvatarImages *avatars,
                    bool dark, QWidget *parent = nullptr);
    ~ChatListSidebar() override;

    void setFilterKey(const QString &key);
    void setMarkers(const ManualUnreadMarkers &markers);
    void setSelection(std::optional<qint64> conversationId, std::optional<qint64> groupId);
    void setLabels(const QList<ChatLabelPill> &labels);
    // The world section searches the feed and has no filters button.
    void setWorldSection(bool world);

    [[nodiscard]] ListArea listArea() const;
    [[nodiscard]] QString areaMessage() const;
    [[nodiscard]] ChatListModel *model() const { return _model; }
    [[nodiscard]] DesktopChatListView *listView() const { return _list; }
    [[nodiscard]] ChatListDelegate *delegate() const { return _delegate; }
    [[nodiscard]] QLineEdit *searchField() const { return _searchField; }
    [[nodiscard]] QToolButton *filtersButton() const { return _filtersButton; }
    [[nodiscard]] QToolButton *newChatButton() const { return _newChat; }
    [[nodiscard]] QToolButton *moreButton() const { return _more; }
    [[nodiscard]] DesktopFilterPill *pill(const QString &key) const;
    [[nodiscard]] QWidget *pillRow() const { return _pillRow; }
    [[nodiscard]] DesktopSidebarSearchResults *searchResults() const { return _results; }
    [[nodiscard]] QWidget *noticeSlot() const { return _noticeSlot; }
    [[nodiscard]] QWidget *bannerSlot() const { return _bannerSlot; }

Q_SIGNALS:
    void filterChosen(const QString &key);
    void broadcastRequested();
    void addLabelRequested();
    void rowTapped(bool isGroup, qint64 id);
    // Long press (at the row's centre), right click (at the pointer) or the chevron (under it),
    // in global coordinates.
    void rowMenuRequested(bool isGroup, qint64 id, QPoint globalPosition);
    void newChatRequested(QWidget *anchor);
    void moreOptionsRequested(QWidget *anchor);
    void searchFiltersRequested();
    void conversationHitChosen(qint64 conversationId, std::optional<qint64> messageId);
    void groupHitChosen(qint64 groupId, std::optional<qint64> messageId);

private:
    void followActivity();
    void refreshLists();
    // After one chat's row was updated: its activity, the unread pill and the empty state.
    void chatRowChanged();
    void showListOrEmpty();
    void refreshSearch();
    void rebuildPills();
    [[nodiscard]] std::optional<int> unreadPillCount() const;
    void showArea(ListArea area, const QString &message = {});
    void startPreviewFade(int row);
    void tickFades();

    ChatListSource &_source;
    SidebarSearch &_search;
    Clock &_clock;
    DesktopTheme &_theme;
    bool _dark;
    bool _world = false;
    QString _filterKey;
    QList<ChatLabelPill> _labels;
    std::optional<int> _unreadCount;
    // The lists were handed to the model (not loading, not failed).
    bool _listed = false;
    ChatListModel *_model;
    ChatListDelegate *_delegate;
    QToolButton *_newChat;
    QToolButton *_more;
    QLineEdit *_searchField;
    QToolButton *_filtersButton;
    QWidget *_pillRow;
    QHBoxLayout *_pills;
    QWidget *_noticeSlot;
    QWidget *_bannerSlot;
    QStackedWidget *_area;
    QWidget *_skeleton;
    DesktopChatListView *_list;
    QWidget *_emptyHost;
    QPointer<QWidget> _empty;
    QLabel *_message;
    DesktopSidebarSearchResults *_results;
    QList<QPair<bool, qint64>> _fading;
    std::unique_ptr<Clock::Timer> _fadeTicker;
    std::unique_ptr<Clock::Timer> _followSettle;
};
