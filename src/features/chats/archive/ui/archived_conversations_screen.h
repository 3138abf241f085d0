#pragma once

#include "core/models/conversation_summary.h"
#include "core/providers/state_cell.h"
#include "utils/storage_url.h"
#include "widgets/list_state_pages.h"

#include <QWidget>

#include <functional>
#include <optional>

class ChatListModel;
class Clock;
class DesktopChatListView;
class ImageLoader;
struct ConversationViewInputs;

// The page of "/archived": the title bar "Archived Chats" over, on the left (400 px), a header
// with a back arrow, "Archived" and a refresh button (F5 does the same) above the archived chats
// painted as chat-list rows, and on the right the chosen chat's view ("Select a conversation"
// until one is chosen). While the first load runs a progress ring shows; a failed load offers
// "Retry"; an empty list says so. Rows have no menu and never show a manual-unread mark.
// The collaborators in Deps must outlive the page. UI thread only.
class ArchivedConversationsScreen : public QWidget {
    Q_OBJECT
public:
    using View = ListStatePages::View;
    static constexpr int kListWidth = 400;

    struct Deps {
        Clock *clock = nullptr;
        ImageLoader *images = nullptr;
        StorageUrlResolver urls;
        // The archived chats, loaded once and kept for later visits until refreshed here.
        FutureCell<QList<ConversationSummary>> *archived = nullptr;
        // Makes the chosen chat's view; the page owns and deletes what it gets.
        std::function<QWidget *(const ConversationViewInputs &chat, bool dark, QWidget *parent)> conversationView;
    };

    explicit ArchivedConversationsScreen(Deps deps, QWidget *parent = nullptr);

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

    Deps _deps;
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
