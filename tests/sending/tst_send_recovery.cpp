// A send that fails outlives the chat view it was written in: closing the chat, or starting the
// program again, leaves the entry as the sender keeps it (failed with Retry, or still being
// tried), and a Retry then sends the message and its files once, as the stand-in's record of
// message posts shows.
#include "../chat_view/chat_view_fixture.h"
#include "data/chat_session.h"
#include "data/chats/conversation_message_list.h"
#include "features/chats/ui/chat_view/chat_attachment_controller.h"
#include "features/chats/ui/chat_view/chat_message_field.h"
#include "platform/files/fake_file_picker.h"
#include "test_registry.h"
#include "widgets/history/history_list_widget.h"
#include "widgets/history/message_bubble.h"
#include "widgets/snackbar_helper.h"

#include <QFile>
#include <QJsonArray>

namespace {

using PostKind = StandChatWorld::Kind;

// An open chat of Ada's with Chidi whose sends the tests follow to the stand-in.
struct RecoveryChat {
    RecoveryChat()
    {
        f.deps().filePicker = &picker;
        chat = &f.emptyConversation(ChatViewFixture::kPeer);
        open();
    }
    ~RecoveryChat() { SnackbarHelper::removeCurrent(); }

    void open()
    {
        f.open(*chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!f.view->state().isLoading);
    }
    // The chat closes (its view goes), whatever its sends are doing.
    void close()
    {
        delete f.view;
        f.view = nullptr;
    }
    // The program starts again: the account's session (and so its sender, with everything it
    // held in memory) is new, over the same file.
    void restart()
    {
        close();
        f.container.invalidate(chatSessionProvider);
    }

    void type(const QString &text)
    {
        f.view->messageField()->setFocus();
        QTest::keyClicks(f.view->messageField(), text);
        QTest::keyClick(f.view->messageField(), Qt::Key_Return);
    }
    void failPosts(int status, int count)
    {
        f.server.world().messagePosts.setFault(PostKind::Conversation, chat->id, {.count = count, .status = status, .message = QStringLiteral("Not now")});
    }
    [[nodiscard]] QString file(const QString &name) const
    {
        const QString path = f.sandbox.path(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        out.write(QByteArray(1024, 'r'));
        return path;
    }

    // The stand-in's record of the chat's message posts with that client uuid.
    [[nodiscard]] QList<StandMessagePosts::Post> postsOf(const QString &clientUuid)
    {
        QList<StandMessagePosts::Post> mine;
        for (const StandMessagePosts::Post &post : f.server.world().messagePosts.posts(qMakePair(PostKind::Conversation, chat->id)))
            if (post.clientUuid == clientUuid)
                mine.append(post);
        return mine;
    }
    [[nodiscard]] int storedCopies(const QString &clientUuid)
    {
        const QList<StandMessagePosts::Post> posts = postsOf(clientUuid);
        return static_cast<int>(std::count_if(posts.cbegin(), posts.cend(), [](const StandMessagePosts::Post &p) { return p.stored; }));
    }
    [[nodiscard]] std::optional<SendState> storedState(const QString &clientUuid)
    {
        const std::optional<Message> stored = f.container.read(localStorageServiceProvider).loadMessageByClientId(clientUuid);
        return stored ? stored->sendState : std::nullopt;
    }
    // The shown entry of that client uuid.
    [[nodiscard]] Message shown(const QString &clientUuid) const
    {
        for (const Message &m : f.view->state().messages)
            if (m.clientId == clientUuid)
                return m;
        return {};
    }
    // The bubble of the chat's newest message.
    [[nodiscard]] MessageBubble *lastBubble() const
    {
        HistoryListWidget *history = f.view->historyList();
        for (int i = history->count() - 1; i >= 0; --i)
            if (auto *bubble = dynamic_cast<MessageBubble *>(history->itemAt(i)))
                return bubble;
        return nullptr;
    }
    [[nodiscard]] int attempts(const QString &clientUuid)
    {
        for (const PendingSendRow &row : f.container.read(localStorageServiceProvider).loadPendingSends())
            if (row.clientUuid == clientUuid)
                return row.attempts;
        return -1;
    }

    FakeFilePicker picker;
    ChatViewFixture f;
    StandChatWorld::Chat *chat = nullptr;
};

} // namespace

class SendRecoveryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The chat closes while its send fails. Refused (4xx): reopened, the entry shows failed with
    // Retry, which sends it once. A service error (5xx): the sender goes on trying with the chat
    // closed; reopened, the entry still shows it on its way ("retrying" after a minute of
    // failures, never failed), and it goes out once when the service recovers.
    void closingTheChatDuringAFailingSendKeepsTheEntry_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<SendState>("reopened");
        QTest::newRow("refused") << 422 << SendState::Failed;
        QTest::newRow("service error") << 500 << SendState::Retrying;
    }
    void closingTheChatDuringAFailingSendKeepsTheEntry()
    {
        QFETCH(int, status);
        QFETCH(SendState, reopened);
        RecoveryChat c;
        c.failPosts(status, 100);
        // The answer comes once the chat is closed.
        c.f.server.delay(QStringLiteral("POST"), QStringLiteral("/api/v1/conversations/{id}/messages"), 100);
        c.type(QStringLiteral("Closed too soon"));
        QTRY_COMPARE(c.f.view->state().messages.size(), 1);
        const QString uuid = *c.f.view->state().messages.first().clientId;
        c.close();
        QTRY_COMPARE(c.postsOf(uuid).size(), 1);
        QCOMPARE(c.postsOf(uuid).first().answer, QString::number(status));
        if (status >= 500) {
            // The sender tries again after each pause, the service failing it for over a minute:
            // it is retrying now.
            int tries = 1;
            QTRY_COMPARE(c.attempts(uuid), tries);
            QCOMPARE(c.storedState(uuid), std::optional<SendState>(SendState::Sending));
            for (qint64 pause = ChatSender::kFirstPauseMs; c.storedState(uuid) != SendState::Retrying && tries < 10; pause *= 2) {
                c.f.sandbox.clock().advance(pause);
                ++tries;
                QTRY_COMPARE(c.attempts(uuid), tries);
            }
            QCOMPARE(c.postsOf(uuid).size(), tries);
        }
        QTRY_COMPARE(c.storedState(uuid), std::optional<SendState>(reopened));

        c.open();
        const ChatView &view = *c.f.view;
        QTRY_COMPARE(c.shown(uuid).sendState, std::optional<SendState>(reopened));
        QCOMPARE(view.state().messages.size(), 1);
        MessageBubble *bubble = c.lastBubble();
        QVERIFY(bubble);
        QCOMPARE(bubble->deliveryMark(), reopened == SendState::Failed ? MessageBubbleRules::DeliveryMark::Failed : MessageBubbleRules::DeliveryMark::Clock);

        c.f.server.world().messagePosts.clearFaults();
        c.f.server.clearOverrides();
        if (reopened == SendState::Failed)
            bubble->activate(HistoryHit{HistoryHit::Kind::Retry});
        else
            c.f.sandbox.clock().advance(ChatSender::kLongestPauseMs);
        QTRY_VERIFY(!ConversationMessageList::isUnsent(c.shown(uuid))); // the service's copy
        QCOMPARE(c.storedCopies(uuid), 1);
        QCOMPARE(c.postsOf(uuid).last().answer, QStringLiteral("201"));
        QCOMPARE(view.state().messages.size(), 1);
    }

    // A refused message with two files, retried after the program started again: the Retry sends
    // the text and both files once (the files uploaded again, one message stored at the service).
    void retryAfterARestartSendsTheTextAndItsFilesOnce()
    {
        RecoveryChat c;
        const QStringList files{c.file(QStringLiteral("plan.pdf")), c.file(QStringLiteral("notes.txt"))};
        c.picker.addChoice(files);
        c.f.view->attachments().pickFiles();
        QTRY_COMPARE(c.f.view->state().pendingFiles.size(), 2);
        c.failPosts(422, 1);
        c.type(QStringLiteral("Both files"));
        QTRY_COMPARE(c.f.view->state().messages.size(), 1);
        const QString uuid = *c.f.view->state().messages.first().clientId;
        QTRY_COMPARE(c.shown(uuid).sendState, std::optional<SendState>(SendState::Failed));
        QCOMPARE(c.storedCopies(uuid), 0);

        c.restart();
        c.f.server.clearRequests();
        c.open();
        const ChatView &view = *c.f.view;
        QTRY_COMPARE(c.shown(uuid).sendState, std::optional<SendState>(SendState::Failed));
        QCOMPARE(c.shown(uuid).attachments.size(), 2);
        MessageBubble *bubble = c.lastBubble();
        QVERIFY(bubble);
        QCOMPARE(bubble->deliveryMark(), MessageBubbleRules::DeliveryMark::Failed);
        bubble->activate(HistoryHit{HistoryHit::Kind::Retry});
        QTRY_VERIFY(c.shown(uuid).id > 0);

        QCOMPARE(c.postsOf(uuid).size(), 2);
        QCOMPARE(c.storedCopies(uuid), 1);
        const QList<StandRequest> uploads = c.f.requests(QStringLiteral("POST"), QStringLiteral("/attachments"));
        QCOMPARE(uploads.size(), 2);
        const QList<StandRequest> posts = c.f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/messages").arg(c.chat->id));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().json().value("body").toString(), QStringLiteral("Both files"));
        QCOMPARE(posts.first().json().value("attachments").toArray().size(), 2);
        QCOMPARE(c.chat->messages.size(), 1);
        QCOMPARE(c.chat->messages.first().body, QStringLiteral("Both files"));
        QCOMPARE(view.state().messages.size(), 1);
        QVERIFY(c.f.container.read(localStorageServiceProvider).loadPendingSends().isEmpty());
    }
};

CORVESSA_TEST(SendRecoveryTest)
#include "tst_send_recovery.moc"
