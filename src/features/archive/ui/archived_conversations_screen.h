#pragma once

#include "core/models/conversation_summary.h"
#include "widgets/list_state_pages.h"

#include <QWidget>

#include <optional>

class ChatListModel;
class DesktopChatListView;
class ProviderContainer;

// The page of "/archived": the title bar "Archived Chats" over, on the left (400 px), a header
// with a back arrow, "Archived" and a refresh button (F5 does the same) above the archived chats
// painted as chat-list rows, and on the right the chosen chat's view ("Select a conversation"
// until one is chosen). While the first load runs a progress ring shows; a failed load offers
// "Retry"; an empty list says so. Rows have no menu and never show a manual-unread mark.
// `container` must outlive the page. UI thread only.
class ArchivedConversationsScreen : public QWidget {
    Q_OBJECT
public:
    using View = ListStatePages::View;
    static constexpr int kListWidth = 400;

    explicit ArchivedConversationsScreen(ProviderContainer &container, QWidget *parent = nullptr);

    [[nodiscard]] View view() const { return _pages->view(); }
    [[nodiscard]] DesktopChatListView *listView() const { return _list; }
    [[nodiscard]] ChatListModel *model() const { return _model; }
    [[nodiscard]] std::optional<qint64> chosenConversationId() const;
    [[nodiscard]] QWidget *chatPane() const { return _chat; }
    // Loads the list again (Retry, the refresh button, F5).
    void refresh();
    void choose(qint64 conversationId);

Q_SIGNALS:
    void backRequested();

private:
    void follow();
    void showChat();

    ProviderContainer &_container;
    bool _dark;
    std::optional<ConversationSummary> _chosen;
    QList<ConversationSummary> _rows;
    ListStatePages *_pages;
    ChatListModel *_model;
    DesktopChatListView *_list;
    QWidget *_content;
    QWidget *_chatHost;
    QWidget *_chat = nullptr;
};
