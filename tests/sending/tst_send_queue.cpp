#include "core/api/api_exception.h"
#include "core/database/app_database.h"
#include "core/database/local_storage_service.h"
#include "core/session/session_keys.h"
#include "data/chat_session.h"
#include "test_registry.h"
#include "test_support.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

const ChatRef kChat = ChatRef::conversation(7);
const ChatRef kOtherChat = ChatRef::group(7);

// What the service does with a post: take it, or fail it this way.
struct Answer {
    int status = 201;                                            // 0: no answer (see kind)
    ApiException::Kind kind = ApiException::Kind::BadResponse;   // for status 0
    QString text = QStringLiteral("Server error");
};

// A service that answers each post on the next turn of the event loop, keeping what it took in
// arrival order. Answers other than "taken" are scripted per chat, in order.
class QueueService {
public:
    struct Taken {
        ChatRef chat;
        QString clientId;
        QString text;
    };

    QCoro::Task<Message> post(ChatRef chat, Draft draft, QString clientId)
    {
        const QString text = SendDraft::text(draft);
        ++posts[clientId];
        const int flying = ++inFlight[chatKeyOf(chat)];
        maxInFlightPerChat = qMax(maxInFlightPerChat, flying);
        maxInFlight = qMax(maxInFlight, ++inFlightTotal);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        --inFlight[chatKeyOf(chat)];
        --inFlightTotal;
        const Answer answer = script[chatKeyOf(chat)].isEmpty() ? Answer{} : script[chatKeyOf(chat)].takeFirst();
        if (answer.status == 0)
            throw ApiException(answer.kind, QStringLiteral("The connection was closed"), QStringLiteral("/messages"));
        if (answer.status >= 300)
            throw ApiException(ApiException::Kind::BadResponse, answer.text, QStringLiteral("/messages"), answer.status,
                               QJsonObject{{QStringLiteral("message"), answer.text}});
        taken.append({chat, clientId, text});
        Message copy;
        copy.id = 5000 + taken.size();
        copy.clientId = clientId;
        copy.senderId = 1;
        copy.body = text;
        copy.createdAt = ChatDateTime(QDateTime::currentDateTimeUtc());
        copy.sendState = SendState::Sent;
        co_return copy;
    }

    void fail(ChatRef chat, int times, Answer answer) { script[chatKeyOf(chat)].append(QList<Answer>(times, answer)); }
    [[nodiscard]] QStringList takenTexts(ChatRef chat) const
    {
        QStringList texts;
        for (const Taken &t : taken)
            if (t.chat == chat)
                texts.append(t.text);
        return texts;
    }
    [[nodiscard]] int postCount() const
    {
        int n = 0;
        for (const int c : posts)
            n += c;
        return n;
    }

    QList<Taken> taken;
    QHash<QString, int> posts; // by client id, every try
    QHash<quint64, QList<Answer>> script;
    QHash<quint64, int> inFlight;
    int inFlightTotal = 0;
    int maxInFlight = 0;
    int maxInFlightPerChat = 0;
};

// One account's chat session over its own real database file, posting to the service above on
// the fixture's clock; restart() makes the next run's session over the same file.
struct QueueFixture {
    QueueFixture()
    {
        sandbox.clock().setNow(QDateTime(QDate(2026, 5, 1), QTime(12, 0), QTimeZone::utc()));
        sandbox.prefs().setInt(SessionKeys::userId, 1);
        database = std::make_unique<AppDatabase>(sandbox.prefs(), dir.path());
        storage = std::make_unique<LocalStorageService>(*database, sandbox.clock());
        restart();
    }
    void restart()
    {
        session.reset();
        ChatSession::Hooks hooks;
        hooks.clock = &sandbox.clock();
        hooks.sending = {.post = [this](ChatRef chat, Draft draft, QString clientId) { return service.post(chat, std::move(draft), std::move(clientId)); },
                         .isOnline = [this] { return online; }};
        session = std::make_unique<ChatSession>(*storage, 1, std::move(hooks));
        session->sender().start();
    }
    ChatSender &sender() { return session->sender(); }
    QString send(ChatRef chat, const QString &text) { return sender().send(chat, TextDraft{text}); }
    // Lets every answer due now arrive.
    void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    void advance(qint64 ms)
    {
        sandbox.clock().advance(ms);
        settle();
    }
    // The message as the chat shows it: the session's window, else the stored row.
    [[nodiscard]] std::optional<SendState> shownState(ChatRef chat, const QString &clientId) const
    {
        if (const MessageEntry *entry = session->messages().findByClientId(chat, clientId))
            return entry->message.sendState;
        return std::nullopt;
    }
    [[nodiscard]] QString storedStatus(const QString &clientId) const
    {
        QSqlQuery q = database->exec(QStringLiteral("SELECT status FROM messages WHERE client_uuid = ?"), {clientId});
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }
    [[nodiscard]] int pendingRows() const
    {
        QSqlQuery q = database->exec(QStringLiteral("SELECT count(*) FROM pending_sends"));
        q.next();
        return q.value(0).toInt();
    }
    [[nodiscard]] std::optional<QString> rowTick(ChatRef chat) const
    {
        const ChatEntry *entry = session->chats().find(chat);
        return entry ? entry->lastMessageOutgoingStatus() : std::nullopt;
    }

    TestSandbox sandbox;
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> database;
    std::unique_ptr<LocalStorageService> storage;
    QueueService service;
    bool online = true;
    std::unique_ptr<ChatSession> session;
};

QStringList numbered(const QString &prefix, int count)
{
    QStringList texts;
    for (int i = 1; i <= count; ++i)
        texts.append(prefix + QString::number(i));
    return texts;
}

} // namespace

// The sender's queues against a scripted service on virtual time: order per chat, what each kind
// of failure does, and that nothing is lost across restarts.
class SendQueueTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aChatsMessagesReachTheServiceInTheOrderTheyWereWritten()
    {
        QueueFixture f;
        for (const QString &text : numbered(QStringLiteral("m"), 20))
            f.send(kChat, text);
        for (const QString &text : numbered(QStringLiteral("g"), 5))
            f.send(kOtherChat, text);
        QTRY_COMPARE(f.service.taken.size(), 25);
        QCOMPARE(f.service.takenTexts(kChat), numbered(QStringLiteral("m"), 20));
        QCOMPARE(f.service.takenTexts(kOtherChat), numbered(QStringLiteral("g"), 5));
        // One post in flight per chat; the two chats go side by side.
        QCOMPARE(f.service.maxInFlightPerChat, 1);
        QCOMPARE(f.service.maxInFlight, 2);
        QCOMPARE(f.service.postCount(), 25);
        QCOMPARE(f.pendingRows(), 0);
        QCOMPARE(f.rowTick(kChat), std::optional<QString>(QStringLiteral("sent")));
    }

    void aTransientFailureKeepsTheOrder_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("kind");
        QTest::newRow("500") << 500 << int(ApiException::Kind::BadResponse);
        QTest::newRow("503") << 503 << int(ApiException::Kind::BadResponse);
        QTest::newRow("408") << 408 << int(ApiException::Kind::BadResponse);
        QTest::newRow("429") << 429 << int(ApiException::Kind::BadResponse);
        QTest::newRow("dropped connection") << 0 << int(ApiException::Kind::ConnectionError);
        QTest::newRow("no answer in time") << 0 << int(ApiException::Kind::ReceiveTimeout);
    }
    void aTransientFailureKeepsTheOrder()
    {
        QFETCH(int, status);
        QFETCH(int, kind);
        QueueFixture f;
        f.service.fail(kChat, 1, {status, ApiException::Kind(kind)});
        const QString first = f.send(kChat, QStringLiteral("1"));
        f.send(kChat, QStringLiteral("2"));
        f.send(kChat, QStringLiteral("3"));
        f.settle();
        // The failed first waits its pause, and nothing passes it.
        QCOMPARE(f.service.postCount(), 1);
        QCOMPARE(f.service.taken.size(), 0);
        QCOMPARE(f.shownState(kChat, first), std::optional<SendState>(SendState::Sending));
        QCOMPARE(f.storedStatus(first), QStringLiteral("sending"));
        f.advance(ChatSender::kFirstPauseMs - 1);
        QCOMPARE(f.service.postCount(), 1);
        f.advance(1);
        QTRY_COMPARE(f.service.taken.size(), 3);
        QCOMPARE(f.service.takenTexts(kChat), (QStringList{"1", "2", "3"}));
        QCOMPARE(f.service.posts.value(first), 2); // the same client uuid both times
        QCOMPARE(f.shownState(kChat, first), std::optional<SendState>(SendState::Sent));
    }

    // The account changes to another while a message of the first waits for its next try: what
    // the leaving session learns of it afterwards stays out of the next account's file, whose
    // outbox the next account would send as its own.
    void aLeavingAccountsMessageNeverReachesTheNextAccountsFile()
    {
        QueueFixture f;
        f.service.fail(kChat, 1, {500});
        const QString clientId = f.send(kChat, QStringLiteral("from the first account"));
        f.settle();
        QCOMPARE(f.pendingRows(), 1);
        f.sandbox.prefs().setInt(SessionKeys::userId, 2);
        f.advance(ChatSender::kFirstPauseMs);
        QCOMPARE(f.service.posts.value(clientId), 2);
        QCOMPARE(f.pendingRows(), 0);
        QCOMPARE(f.storedStatus(clientId), QStringLiteral("<none>"));
    }

    // A refusal is the service's last word on that message: failed with its text, and the chat's
    // later messages wait behind it until the user retries or discards it.
    void aRefusedMessageStopsItsChatUntilRetried()
    {
        QueueFixture f;
        QSignalSpy refused(&f.sender(), &ChatSender::refused);
        f.service.fail(kChat, 1, {422, {}, QStringLiteral("The message is too long.")});
        const QString first = f.send(kChat, QStringLiteral("1"));
        f.send(kChat, QStringLiteral("2"));
        f.send(kOtherChat, QStringLiteral("elsewhere"));
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(refused.first().at(2).toString(), QStringLiteral("The message is too long."));
        QCOMPARE(f.shownState(kChat, first), std::optional<SendState>(SendState::Failed));
        QCOMPARE(f.storedStatus(first), QStringLiteral("failed"));
        QCOMPARE(f.rowTick(kChat), std::optional<QString>(QStringLiteral("sending"))); // "2" is the chat's last, waiting
        f.advance(10 * 60 * 1000);
        QCOMPARE(f.service.takenTexts(kChat), QStringList());
        QCOMPARE(f.service.takenTexts(kOtherChat), QStringList{QStringLiteral("elsewhere")});
        QCOMPARE(f.service.posts.value(first), 1); // never retried by itself

        QCOMPARE(f.sender().retry(first), std::nullopt);
        QTRY_COMPARE(f.service.takenTexts(kChat), (QStringList{"1", "2"}));
        QCOMPARE(f.rowTick(kChat), std::optional<QString>(QStringLiteral("sent")));
    }

    // The pause doubles up to a minute and the message is tried for as long as the program runs;
    // after a minute of failures its bubble says it is retrying.
    void fiftyFailingTriesGiveNothingUp()
    {
        QueueFixture f;
        f.service.fail(kChat, 50, {500});
        const QString first = f.send(kChat, QStringLiteral("1"));
        f.send(kChat, QStringLiteral("2"));
        f.settle();
        qint64 pause = ChatSender::kFirstPauseMs;
        qint64 failingFor = 0;
        for (int tries = 1; tries < 50; ++tries) {
            QCOMPARE(f.service.posts.value(first), tries);
            f.advance(pause - 1);
            QCOMPARE(f.service.posts.value(first), tries);
            f.advance(1);
            failingFor += pause;
            if (failingFor >= ChatSender::kRetryingAfterMs)
                QCOMPARE(f.shownState(kChat, first), std::optional<SendState>(SendState::Retrying));
            pause = qMin(pause * 2, ChatSender::kLongestPauseMs);
        }
        QCOMPARE(f.storedStatus(first), QStringLiteral("retrying"));
        f.advance(pause);
        QTRY_COMPARE(f.service.takenTexts(kChat), (QStringList{"1", "2"}));
        QCOMPARE(f.service.posts.value(first), 51);
        QCOMPARE(f.pendingRows(), 0);
    }

    void offlineMessagesWaitForTheNetwork()
    {
        QueueFixture f;
        f.online = false;
        const QString first = f.send(kChat, QStringLiteral("1"));
        f.send(kChat, QStringLiteral("2"));
        f.advance(5 * 60 * 1000);
        QCOMPARE(f.service.postCount(), 0);
        QCOMPARE(f.shownState(kChat, first), std::optional<SendState>(SendState::Queued));
        QCOMPARE(f.storedStatus(first), QStringLiteral("queued"));
        f.online = true;
        f.sender().resume();
        QTRY_COMPARE(f.service.takenTexts(kChat), (QStringList{"1", "2"}));
    }

    // What was on its way when the program ended goes out with the next run, once and in order:
    // a refused message stays failed with its Retry, one the service had taken is not posted again.
    void messagesOnTheirWaySurviveARestart()
    {
        QueueFixture f;
        f.service.fail(kChat, 3, {500});
        f.service.fail(kOtherChat, 1, {422, {}, QStringLiteral("Not allowed.")});
        f.send(kChat, QStringLiteral("1"));
        f.send(kChat, QStringLiteral("2"));
        const QString refused = f.send(kOtherChat, QStringLiteral("refused"));
        f.settle();
        QCOMPARE(f.pendingRows(), 3);

        f.restart();
        f.settle();
        QCOMPARE(f.shownState(kOtherChat, refused), std::nullopt); // its window starts empty…
        QCOMPARE(f.storedStatus(refused), QStringLiteral("failed")); // …and the store still says failed
        QCOMPARE(f.service.taken.size(), 0);
        f.advance(ChatSender::kLongestPauseMs);
        f.advance(ChatSender::kLongestPauseMs);
        QTRY_COMPARE(f.service.takenTexts(kChat), (QStringList{"1", "2"}));
        QCOMPARE(f.service.takenTexts(kOtherChat), QStringList());
        QCOMPARE(f.sender().retry(refused), std::nullopt);
        QTRY_COMPARE(f.service.takenTexts(kOtherChat), QStringList{QStringLiteral("refused")});
        QCOMPARE(f.pendingRows(), 0);

        // A run that ended after the service's answer was stored but before its inputs were let
        // go: the next run sees the service's copy and posts nothing.
        f.service.fail(kChat, 1, {500});
        const QString answered = f.send(kChat, QStringLiteral("3"));
        f.settle();
        f.database->exec(QStringLiteral("UPDATE messages SET id = 9999, status = 'sent' WHERE client_uuid = ?"), {answered});
        const int posts = f.service.postCount();
        f.restart();
        f.advance(ChatSender::kLongestPauseMs);
        QCOMPARE(f.service.postCount(), posts);
        QCOMPARE(f.pendingRows(), 0);
    }

    void aMessageWhoseFileIsGoneSaysWhichAndCanBeDiscarded()
    {
        QueueFixture f;
        const QString photo = f.dir.filePath(QStringLiteral("beach.jpg"));
        QFile file(photo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
        file.close();
        f.service.fail(kChat, 1, {422});
        const QString withPhoto = f.sender().send(kChat, MediaDraft{{photo}, QStringLiteral("look")});
        f.send(kChat, QStringLiteral("after"));
        QTRY_COMPARE(f.shownState(kChat, withPhoto), std::optional<SendState>(SendState::Failed));
        QVERIFY(QFile::remove(photo));
        QCOMPARE(f.sender().retry(withPhoto), std::optional<QString>(QStringLiteral("beach.jpg")));
        QCOMPARE(f.shownState(kChat, withPhoto), std::optional<SendState>(SendState::Failed));
        f.settle();
        QCOMPARE(f.service.postCount(), 1);

        f.sender().discard(withPhoto);
        QCOMPARE(f.shownState(kChat, withPhoto), std::nullopt);
        QCOMPARE(f.storedStatus(withPhoto), QStringLiteral("<none>"));
        QTRY_COMPARE(f.service.takenTexts(kChat), QStringList{QStringLiteral("after")});
        QCOMPARE(f.pendingRows(), 0);
    }
};

CORVESSA_TEST(SendQueueTest)

#include "tst_send_queue.moc"
