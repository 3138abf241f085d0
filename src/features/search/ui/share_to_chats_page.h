#pragma once

#include "core/async/clock.h"
#include "core/models/chat_ref.h"
#include "features/search/chat_send_batch.h"
#include "features/search/picker_chat_lists.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class ChatAvatarImages;
class ChatSender;
class PickerListPage;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabBar;
class QToolButton;

// A page that sends one fixed text as a new message to any number of chosen conversations and
// groups at once, through the account's send road: tabs "Chats" and "Groups", a send button in
// its title bar. The lists load once per opening. When every message went, the page closes with
// success; when some were refused it stays, the chats that got it unticked, and the next press
// sends to the rest only (a refused message again in place, never twice). The two pickers below
// differ only in their title, search field, group pictures and toast. UI thread only.
class ShareToChatsPage : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        Clock &clock;
        PickerChatLists::Sources lists{};
        std::function<ChatSender *()> sender{};
        ChatAvatarImages *pictures = nullptr;
    };
    struct Look {
        QString title;
        QString successMessage;
        bool searchable = true;    // a search field over the tabs, filtering both lists
        bool groupPictures = true; // false: a group shows its initial only
    };

    ShareToChatsPage(Deps deps, QString text, Look look, bool dark, QWidget *parent = nullptr);
    ~ShareToChatsPage() override;

    [[nodiscard]] const QList<qint64> &selectedConversationIds() const { return _conversations; }
    [[nodiscard]] const QList<qint64> &selectedGroupIds() const { return _groups; }
    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QTabBar *tabs() const { return _tabs; }
    [[nodiscard]] PickerListPage *chatsPage() const { return _chatsPage; }
    [[nodiscard]] PickerListPage *groupsPage() const { return _groupsPage; }
    [[nodiscard]] QToolButton *sendButton() const { return _send; }
    [[nodiscard]] bool isSharing() const { return _sharing; }

    // Pushes `page` as a slide-in page over the window of `context`; true when it shared.
    static QCoro::Task<bool> push(QWidget *context, ShareToChatsPage *page);

Q_SIGNALS:
    void shared();
    void backRequested();

private:
    void refresh();
    void refreshButton();
    void toggle(bool group, int row);
    QCoro::Task<> share();

    Deps _deps;
    QString _text;
    Look _look;
    bool _dark;
    PickerChatLists *_lists;
    ChatSendBatch *_batch;
    QString _query;
    bool _sharing = false;
    QList<qint64> _conversations;
    QList<qint64> _groups;
    QList<qint64> _conversationRows;
    QList<qint64> _groupRows;
    // The refused message of each chat, sent again in place by the next press.
    QHash<quint64, QString> _refused;

    QLineEdit *_search = nullptr;
    QTabBar *_tabs;
    QStackedWidget *_body;
    QStackedWidget *_pages;
    PickerListPage *_chatsPage;
    PickerListPage *_groupsPage;
    QToolButton *_send;
};

// Shares any text (a world post's text and link) to chosen chats, with a search over the lists.
class ShareTextToChatsScreen : public ShareToChatsPage {
    Q_OBJECT
public:
    ShareTextToChatsScreen(Deps deps, QString text, QString title, QString successMessage, bool dark, QWidget *parent = nullptr);
};

// Shares a group's or channel's invite text to chosen chats: "Share Group Link", no search, and
// groups show their initials.
class ShareGroupLinkScreen : public ShareToChatsPage {
    Q_OBJECT
public:
    ShareGroupLinkScreen(Deps deps, QString text, bool dark, QWidget *parent = nullptr);
};
