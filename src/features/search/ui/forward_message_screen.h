#pragma once

#include "core/async/clock.h"
#include "core/models/chat_ref.h"
#include "core/models/message.h"
#include "features/search/picker_chat_lists.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class ChatAvatarImages;
class ChatSendBatch;
class ChatSender;
class PickerListPage;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;

// What the user ticked in the forward picker, in the order ticked.
struct ForwardSelection {
    QList<qint64> conversationIds;
    QList<qint64> groupIds;
    bool savedMessages = false;

    void toggleConversation(qint64 id);
    void toggleGroup(qint64 id);
    [[nodiscard]] bool isEmpty() const { return conversationIds.isEmpty() && groupIds.isEmpty() && !savedMessages; }
};

// The forward picker, shown in the centred modal: one or several messages go to any number of
// conversations, groups and channels and to the user's Saved Messages, or the first message's
// text is posted as a status. Tabs "Chats", "Groups & Channels" and "Status" under a search
// field, and a "Forward" button.
//
// The lists load once per opening and the field filters them locally. Forwarding refuses to
// start offline; otherwise each message goes to every chosen chat through the account's send
// road, one message after the other (each chat keeps their order). When the service refuses
// some, the picker stays open: the chats that got everything are unticked, and the next press
// sends only what did not go (a refused copy is sent again in place, never twice). UI thread only.
class ForwardMessageScreen : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        Clock &clock;
        PickerChatLists::Sources lists{};
        std::function<ChatSender *()> sender{};
        std::function<bool()> isOnline{};
        // Posts `text` as the user's text status; none: the status tab cannot post.
        std::function<QCoro::Task<>(QString text)> createTextStatus{};
        ChatAvatarImages *pictures = nullptr;
    };

    ForwardMessageScreen(Deps deps, QList<Message> messages, bool dark, QWidget *parent = nullptr);
    ~ForwardMessageScreen() override;

    // Opens the picker for `messages` in the centred modal ("Forward message", or "Forward <n>
    // messages"), 560 wide at most; completes when it closes. Nothing opens for no message.
    static QCoro::Task<> showModalForMessages(QWidget *context, Deps deps, QList<Message> messages);

    // The toast of a failed forward for the error's text.
    [[nodiscard]] static QString failureToast(const QString &error);

    [[nodiscard]] const ForwardSelection &selection() const { return _selection; }
    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QTabBar *tabs() const { return _tabs; }
    [[nodiscard]] PickerListPage *chatsPage() const { return _chatsPage; }
    [[nodiscard]] PickerListPage *groupsPage() const { return _groupsPage; }
    [[nodiscard]] QWidget *statusPage() const { return _statusPage; }
    [[nodiscard]] QPushButton *forwardButton() const { return _forward; }
    [[nodiscard]] QPushButton *shareToStatusButton() const { return _shareToStatus; }
    [[nodiscard]] bool isForwarding() const { return _forwarding; }

Q_SIGNALS:
    // Everything went out (or the status was posted): the modal closes.
    void done();

private:
    // What a row of the chats tab picks.
    struct ChatRow {
        bool savedMessages = false;
        qint64 conversationId = 0;
    };

    QWidget *buildStatusPage(bool dark);
    void refreshChats();
    void refreshGroups();
    void refreshButton();
    void onChatRow(int row);
    void onGroupRow(int row);
    void startForward();
    QCoro::Task<> forward();
    QCoro::Task<QList<ChatRef>> targets();
    QCoro::Task<> shareToStatus();
    void showFailure(const QString &error);

    Deps _deps;
    QList<Message> _messages;
    bool _dark;
    PickerChatLists *_lists;
    ChatSendBatch *_batch;
    ForwardSelection _selection;
    QString _query;
    bool _forwarding = false;
    bool _posting = false;
    QList<ChatRow> _chatRows;
    QList<qint64> _groupRows;
    // What went already, and the refused copies to send again, by message and target chat.
    QSet<MessageKey> _delivered;
    QHash<MessageKey, QString> _refused;

    QLineEdit *_search;
    QTabBar *_tabs;
    QStackedWidget *_body;
    QStackedWidget *_pages;
    PickerListPage *_chatsPage;
    PickerListPage *_groupsPage;
    QWidget *_statusPage;
    QPushButton *_shareToStatus;
    QPushButton *_forward;
};
