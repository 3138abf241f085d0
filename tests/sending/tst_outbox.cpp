#include "app/app_composition.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/database/database_providers.h"
#include "core/providers/core_providers.h"
#include "core/prefs/preferences.h"
#include "core/session/session_hook.h"
#include "core/session/session_keys.h"
#include "features/chats/message_queue_service.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "sending_fixture.h"
#include "services/background_sync_worker.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

const QString kConversationPath = QStringLiteral("/conversations/3/messages");
const QString kGroupPath = QStringLiteral("/groups/5/messages");

// A repository over the stand-in and an outbox over the signed-in account's file, with a
// switchable online check and a count of onSynced calls. The clock stands at the real time so
// that the rows' database-made creation times are "now".
struct OutboxFixture : SendingFixture {
    OutboxFixture()
        : outbox(*database, *repository, sandbox.clock(), [this] { return online; }, [this] { ++synced; })
    {
        sandbox.clock().setNow(QDateTime::currentDateTimeUtc());
    }

    QString queue(const QString &body, std::optional<qint64> conversationId = 3, std::optional<qint64> groupId = std::nullopt,
                  QStringList files = {})
    {
        return await(outbox.queueMessage(std::move(files), body, conversationId, groupId, std::nullopt, false));
    }

    // Every row of the open file, in id order.
    QList<OfflineMessageRow> rows()
    {
        QSqlQuery query = database->exec(QStringLiteral("SELECT * FROM offline_messages ORDER BY id"));
        QList<OfflineMessageRow> all;
        while (query.next())
            all.append(OfflineMessageRow::map(query.record()));
        return all;
    }

    void set(const QString &assignment, qint64 rowId, const QVariant &value)
    {
        database->exec(QStringLiteral("UPDATE offline_messages SET %1 = ? WHERE id = ?").arg(assignment), {value, rowId});
    }

    [[nodiscard]] QStringList sentBodies()
    {
        QStringList bodies;
        for (const StandRequest &r : server.requests())
            if (r.method == u"POST" && r.path.endsWith(u"/messages"))
                bodies.append(r.json().value(QStringLiteral("body")).toString());
        return bodies;
    }

    bool online = true;
    int synced = 0;
    MessageQueueService outbox;
};

// Runs two flushes started together to their ends.
QCoro::Task<> bothFlushes(MessageQueueService &outbox)
{
    QCoro::Task<> first = outbox.syncPendingMessages();
    QCoro::Task<> second = outbox.syncPendingMessages();
    co_await std::move(first);
    co_await std::move(second);
}

} // namespace

class OutboxTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { _f = std::make_unique<OutboxFixture>(); }
    void cleanup() { _f.reset(); }

    void queuedRow()
    {
        const QString uuid = _f->queue(QStringLiteral("hi"));
        const QString a = _f->file(QStringLiteral("a.png")), b = _f->file(QStringLiteral("b.pdf"));
        _f->queue(QString(), std::nullopt, 5, {a, b});
        const auto rows = _f->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(uuid.size(), 36);
        QCOMPARE(rows.at(0).clientUuid, std::optional<QString>(uuid));
        QCOMPARE(rows.at(0).attachmentsJson, std::optional<QString>());
        QCOMPARE(rows.at(0).retryCount, 0);
        QVERIFY(!rows.at(0).isSent);
        QCOMPARE(QJsonDocument::fromJson(rows.at(1).attachmentsJson->toUtf8()).array(), QJsonArray({a, b}));
        QCOMPARE(rows.at(1).groupId, std::optional<qint64>(5));
        QVERIFY(_f->server.requests().isEmpty());
    }

    void offlineFlushDoesNothing()
    {
        _f->queue(QStringLiteral("one"));
        _f->online = false;
        const auto before = _f->rows();
        await(_f->outbox.syncPendingMessages());
        QVERIFY(_f->server.requests().isEmpty());
        QCOMPARE(_f->rows().size(), before.size());
        QCOMPARE(_f->rows().first().retryCount, 0);
        QCOMPARE(_f->synced, 0);
    }

    // Sent oldest first, each to its chat, stored as sent under the row's client uuid; onSynced
    // once for the whole flush.
    void flushSendsInQueueOrder()
    {
        const QString first = _f->queue(QStringLiteral("first"));
        _f->queue(QStringLiteral("second"), std::nullopt, 5);
        _f->queue(QStringLiteral("third"), 3, 5); // a conversation id wins over a group id
        await(_f->outbox.syncPendingMessages());
        QCOMPARE(_f->sentBodies(), (QStringList{"first", "second", "third"}));
        QCOMPARE(_f->posts(kConversationPath).size(), 2);
        QCOMPARE(_f->posts(kGroupPath).size(), 1);
        for (const OfflineMessageRow &row : _f->rows()) {
            QVERIFY(row.isSent);
            QVERIFY(row.serverMessageId.value_or(0) > 0);
        }
        QCOMPARE(_f->synced, 1);
        QCOMPARE(_f->posts(kConversationPath).first().json().value("client_uuid").toString(), first);
        const QList<Message> cached = await(_f->storage->loadMessages(ChatRef::conversation(3)));
        QCOMPARE(cached.size(), 2);
        QCOMPARE(cached.first().clientId, std::optional<QString>(first));
        QCOMPARE(cached.first().sendState, std::optional<SendState>(SendState::Sent));

        // Nothing is pending any more: the next flush posts nothing and does not tick.
        _f->server.clearRequests();
        await(_f->outbox.syncPendingMessages());
        QVERIFY(_f->server.requests().isEmpty());
        QCOMPARE(_f->synced, 1);
    }

    // A server copy without a client id is cached under the row's client uuid, so it replaces
    // the optimistic entry.
    void serverCopyWithoutClientId()
    {
        _f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/v1/groups/{id}/messages"), [](const StandRequest &r) {
            return StandResponse::json(QJsonObject{{"data", QJsonObject{{"id", 8001}, {"group_id", 5}, {"sender_id", 1}, {"body", r.json().value("body")},
                                                                         {"created_at", "2026-01-05T10:00:00Z"}}}},
                                       201);
        });
        const QString uuid = _f->queue(QStringLiteral("hello group"), std::nullopt, 5);
        await(_f->outbox.syncPendingMessages());
        QCOMPARE(_f->rows().first().serverMessageId, std::optional<qint64>(8001));
        const QList<Message> cached = await(_f->storage->loadMessages(ChatRef::group(5)));
        QCOMPARE(cached.size(), 1);
        QCOMPARE(cached.first().clientId, std::optional<QString>(uuid));
        QCOMPARE(cached.first().sendState, std::optional<SendState>(SendState::Sent));
    }

    // The sixth failure is the last attempt; afterwards the row is only marked.
    void retryLimit()
    {
        _f->queue(QStringLiteral("doomed"));
        const qint64 id = _f->rows().first().id;
        _f->set(QStringLiteral("retry_count"), id, 5);
        _f->server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1") + kConversationPath, 500, QJsonObject{{"message", "Server down"}});
        await(_f->outbox.syncPendingMessages());
        QCOMPARE(_f->posts(kConversationPath).size(), 1);
        OfflineMessageRow row = _f->rows().first();
        QCOMPARE(row.retryCount, 6);
        QVERIFY2(row.errorMessage.value_or(QString()).startsWith(QStringLiteral("Failed to send message: ")), qPrintable(*row.errorMessage));
        QCOMPARE(_f->synced, 0);

        await(_f->outbox.syncPendingMessages());
        QCOMPARE(_f->posts(kConversationPath).size(), 1);
        row = _f->rows().first();
        QCOMPARE(row.retryCount, 7);
        QCOMPARE(row.errorMessage, std::optional<QString>(QStringLiteral("Max retry attempts reached")));
        QVERIFY(!row.isSent);
    }

    void rowWithoutChatFails()
    {
        _f->queue(QStringLiteral("nowhere"), std::nullopt, std::nullopt);
        await(_f->outbox.syncPendingMessages());
        QCOMPARE(_f->rows().first().errorMessage, std::optional<QString>(QStringLiteral("Failed to send message")));
        QCOMPARE(_f->rows().first().retryCount, 1);
    }

    void emptyClientUuidIsReplaced()
    {
        _f->queue(QStringLiteral("x"));
        const qint64 id = _f->rows().first().id;
        _f->set(QStringLiteral("client_uuid"), id, QString(""));
        await(_f->outbox.syncPendingMessages());
        const QString stored = _f->rows().first().clientUuid.value_or(QString());
        QCOMPARE(stored.size(), 36);
        QCOMPARE(_f->posts(kConversationPath).first().json().value("client_uuid").toString(), stored);
    }

    void voiceNoteInference_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("voiceNote");
        QTest::newRow("single audio, no text") << QString() << QStringList{"/tmp/note.M4A"} << true;
        QTest::newRow("blank text") << QStringLiteral("  ") << QStringList{"/tmp/a.ogg"} << true;
        QTest::newRow("with text") << QStringLiteral("listen") << QStringList{"/tmp/note.m4a"} << false;
        QTest::newRow("two audio files") << QString() << QStringList{"/tmp/a.mp3", "/tmp/b.mp3"} << false;
        QTest::newRow("not audio") << QString() << QStringList{"/tmp/a.pdf"} << false;
        QTest::newRow("no files") << QString() << QStringList{} << false;
    }
    void voiceNoteInference()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, files);
        QFETCH(bool, voiceNote);
        QCOMPARE(MessageQueueService::inferVoiceNote(files, body), voiceNote);
    }

    // An empty body goes as absent; a single audio file without text goes as a voice note.
    void queuedVoiceNote()
    {
        _f->queue(QString(), 3, std::nullopt, {_f->file(QStringLiteral("note.M4A"))});
        await(_f->outbox.syncPendingMessages());
        const auto uploads = _f->posts(QStringLiteral("/attachments"));
        QCOMPARE(uploads.size(), 1);
        QVERIFY(QString::fromUtf8(uploads.first().body).contains(QStringLiteral("name=\"is_voicenote\"")));
        const QJsonObject body = _f->posts(kConversationPath).first().json();
        QVERIFY(!body.contains(QStringLiteral("body")));
        QCOMPARE(body.value("attachments").toArray().size(), 1);
    }

    // A message is never sent without the files it was written with.
    void missingAttachmentFailsTheRow_data()
    {
        QTest::addColumn<bool>("deleteFile");
        QTest::addColumn<QString>("storedList");
        QTest::addColumn<QString>("error");
        QTest::newRow("file deleted") << true << QString() << QStringLiteral("Attachment file no longer exists: %1");
        QTest::newRow("list unreadable") << false << QStringLiteral("[not json") << QStringLiteral("The attachments of this message could not be read");
        QTest::newRow("list of numbers") << false << QStringLiteral("[1,2]") << QStringLiteral("The attachments of this message could not be read");
    }
    void missingAttachmentFailsTheRow()
    {
        QFETCH(bool, deleteFile);
        QFETCH(QString, storedList);
        QFETCH(QString, error);
        const QString photo = _f->file(QStringLiteral("photo.png"));
        _f->queue(QStringLiteral("look"), 3, std::nullopt, {photo});
        const qint64 id = _f->rows().first().id;
        if (deleteFile)
            QVERIFY(QFile::remove(photo));
        if (!storedList.isEmpty())
            _f->set(QStringLiteral("attachments_json"), id, storedList);
        await(_f->outbox.syncPendingMessages());
        QVERIFY(_f->server.requests().isEmpty());
        const OfflineMessageRow row = _f->rows().first();
        QVERIFY(!row.isSent);
        QCOMPARE(row.retryCount, 1);
        QCOMPARE(row.errorMessage, std::optional<QString>(error.contains(u"%1") ? error.arg(photo) : error));
    }

    void cleanupAfterSevenDays()
    {
        _f->queue(QStringLiteral("sent long ago"));
        await(_f->outbox.syncPendingMessages());
        _f->queue(QStringLiteral("given up"));
        const qint64 givenUp = _f->rows().last().id;
        _f->set(QStringLiteral("retry_count"), givenUp, 6);
        const QDateTime queued = QDateTime::currentDateTimeUtc();

        _f->sandbox.clock().setNow(queued.addDays(6));
        await(_f->outbox.syncPendingMessages());
        QCOMPARE(_f->rows().size(), 2);

        _f->sandbox.clock().setNow(queued.addDays(8));
        await(_f->outbox.syncPendingMessages());
        const auto rows = _f->rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().id, givenUp);

        // Offline, nothing is deleted either.
        _f->online = false;
        _f->queue(QStringLiteral("later"));
        _f->set(QStringLiteral("is_sent"), _f->rows().last().id, 1);
        _f->sandbox.clock().setNow(queued.addDays(30));
        await(_f->outbox.syncPendingMessages());
        QCOMPARE(_f->rows().size(), 2);
    }

    // Two flushes started together send every row once, and a failing row spends one attempt.
    void concurrentFlushesSendOnce()
    {
        _f->queue(QStringLiteral("a"));
        _f->queue(QStringLiteral("b"));
        _f->queue(QStringLiteral("c"), std::nullopt, 5);
        _f->server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1") + kGroupPath, 500, QJsonObject{{"message", "Server down"}});
        _f->server.delay(QStringLiteral("POST"), QStringLiteral("/api/v1") + kConversationPath, 50);
        await(bothFlushes(_f->outbox));
        QCOMPARE(_f->sentBodies(), (QStringList{"a", "b", "c"}));
        const auto rows = _f->rows();
        QVERIFY(rows.at(0).isSent && rows.at(1).isSent);
        QCOMPARE(rows.at(2).retryCount, 1);
        QCOMPARE(_f->synced, 1);
    }

    // The rows are in the file of the account that wrote them; a flush sends only the rows of
    // the account signed in, and stops when the account changes under it.
    void rowsBelongToTheirAccount()
    {
        const QString phoneA = QStringLiteral("+15550001"), phoneB = QStringLiteral("+15550002");
        _f->queue(QStringLiteral("from A 1"));
        _f->queue(QStringLiteral("from A 2"));

        _f->sandbox.prefs().setString(QStringLiteral("user_phone"), phoneB);
        await(_f->outbox.syncPendingMessages());
        QVERIFY(_f->server.requests().isEmpty());
        QVERIFY(_f->rows().isEmpty()); // B's own file

        // A signs in again; B takes over while A's first message is being posted.
        _f->sandbox.prefs().setString(QStringLiteral("user_phone"), phoneA);
        _f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/v1") + kConversationPath, [this, phoneB](const StandRequest &r) {
            _f->sandbox.prefs().setString(QStringLiteral("user_phone"), phoneB);
            return StandResponse::json(QJsonObject{{"data", QJsonObject{{"id", 9001}, {"conversation_id", 3}, {"sender_id", 1}, {"body", r.json().value("body")},
                                                                         {"client_uuid", r.json().value("client_uuid")}}}},
                                       201);
        });
        await(_f->outbox.syncPendingMessages());
        QCOMPARE(_f->sentBodies(), QStringList{"from A 1"});
        QVERIFY(_f->rows().isEmpty()); // nothing of A's reached B's file
        QVERIFY(await(_f->storage->loadMessages(ChatRef::conversation(3))).isEmpty());

        _f->sandbox.prefs().setString(QStringLiteral("user_phone"), phoneA);
        const auto rowsOfA = _f->rows();
        QCOMPARE(rowsOfA.size(), 2);
        for (const OfflineMessageRow &row : rowsOfA) {
            QVERIFY(!row.isSent);
            QCOMPARE(row.retryCount, 0);
        }
    }

    // An account signed in without a phone (by QR) queued into the file of its user id, or,
    // before its user was known, into the shared file. Once the store knows the phone, those rows
    // are in the account's own file and go out signed as that user; nothing stays behind.
    void rowsQueuedBeforeThePhoneWasKnownAreSentFromTheAccountsFile_data()
    {
        QTest::addColumn<bool>("userIdKnown");
        QTest::newRow("from the user-id file") << true;
        QTest::newRow("from the shared file") << false;
    }
    void rowsQueuedBeforeThePhoneWasKnownAreSentFromTheAccountsFile()
    {
        QFETCH(bool, userIdKnown);
        Preferences &prefs = _f->sandbox.prefs();
        const StandWorld::User user = _f->server.world().users().first();
        prefs.remove(SessionKeys::userPhone);
        if (userIdKnown)
            prefs.setInt(SessionKeys::userId, user.id);
        _f->queue(QStringLiteral("queued by QR"));
        const QString earlierFile = _f->database->openPath();

        // The profile answer names the user and the phone, as the stored-login check stores them.
        prefs.setInt(SessionKeys::userId, user.id);
        prefs.setString(SessionKeys::userPhone, user.phone);
        await(_f->outbox.syncPendingMessages());
        QVERIFY(_f->database->openPath() != earlierFile);
        QCOMPARE(_f->sentBodies(), QStringList{"queued by QR"});
        for (const StandRequest &r : _f->server.requests())
            QCOMPARE(_f->server.world().userForToken(r.bearerToken())->id, user.id);
        QCOMPARE(_f->rows().size(), 1);
        QVERIFY(_f->rows().first().isSent);

        prefs.remove(SessionKeys::userPhone);
        if (!userIdKnown)
            prefs.remove(SessionKeys::userId);
        QVERIFY(_f->rows().isEmpty());
        QCOMPARE(_f->database->openPath(), earlierFile);
    }

    // What another account left in its user-id file, or in the shared file before an account
    // change, is not this account's.
    void otherAccountsRowsStayInTheirFiles()
    {
        Preferences &prefs = _f->sandbox.prefs();
        prefs.remove(SessionKeys::userPhone);
        prefs.setInt(SessionKeys::userId, 2);
        _f->queue(QStringLiteral("user 2's"));
        _f->database->closeForAccountChange();
        prefs.remove(SessionKeys::userId);
        _f->queue(QStringLiteral("nobody's yet"));
        _f->database->closeForAccountChange();

        prefs.setInt(SessionKeys::userId, 1);
        prefs.setString(SessionKeys::userPhone, QStringLiteral("+15550001"));
        QVERIFY(_f->rows().isEmpty());
        await(_f->outbox.syncPendingMessages());
        QVERIFY(_f->sentBodies().isEmpty());
        prefs.setInt(SessionKeys::userId, 2);
        prefs.remove(SessionKeys::userPhone);
        QCOMPARE(_f->rows().size(), 1);
    }

    // A queued row's uploads can outlast an account switch: its post never goes out for the next
    // account, and the row waits in its own account's file with no attempt spent.
    void accountSwitchDuringAnUploadKeepsTheRowQueued()
    {
        _f->queue(QStringLiteral("with a file"), 3, std::nullopt, {_f->file(QStringLiteral("a.pdf"))});
        _f->switchAccountDuringUploads();
        await(_f->outbox.syncPendingMessages());
        QCOMPARE(_f->posts(QStringLiteral("/attachments")).size(), 1);
        QVERIFY(_f->sentBodies().isEmpty());

        _f->sandbox.prefs().setString(QStringLiteral("user_phone"), QStringLiteral("+15550001"));
        const auto rows = _f->rows();
        QCOMPARE(rows.size(), 1);
        QVERIFY(!rows.first().isSent);
        QCOMPARE(rows.first().retryCount, 0);
    }

    // The repository caches the server's copy; the outbox only marks its row, writing nothing
    // of the message a second time.
    void serverCopyIsWrittenOnce()
    {
        _f->queue(QStringLiteral("once"));
        const auto totalChanges = [this] {
            QSqlQuery query = _f->database->exec(QStringLiteral("SELECT total_changes()"));
            query.next();
            return query.value(0).toLongLong();
        };
        const qint64 before = totalChanges();
        await(_f->outbox.syncPendingMessages());
        QCOMPARE(totalChanges() - before, 2); // the cached message and the row marked sent
        QCOMPARE(await(_f->storage->loadMessages(ChatRef::conversation(3))).size(), 1);
    }

    // The connectivity notifier's hook drains the outbox once when the network comes back; the
    // background sync worker drains it too.
    void drainedWhenOnlineAgain()
    {
        FakeConnectivitySource source;
        source.setCurrent({ConnectionKind::None});
        {
            ProviderContainer c;
            _f->sandbox.install(c);
            c.overrideWithValue(connectivitySourceProvider, source);
            c.overrideWith(apiServiceProvider, [this](ProviderContainer &) {
                return std::make_unique<ApiService>(_f->env, _f->sandbox.clock(), _f->sandbox.secrets());
            });
            c.overrideWith(appDatabaseProvider, [this](ProviderContainer &) { return std::make_unique<AppDatabase>(_f->sandbox.prefs(), _f->sandbox.path(QStringLiteral("db"))); });
            AppComposition::installHooks(c);
            MessageQueueService &outbox = c.read(messageQueueServiceProvider);
            QVERIFY(!c.read(connectivityProvider).isOnline());
            await(outbox.queueMessage({}, QStringLiteral("written offline"), 3, std::nullopt, std::nullopt, false));
            await(c.read(outboxFlushProvider).run());
            QVERIFY(_f->server.requests().isEmpty());

            source.change({ConnectionKind::Wifi});
            QTRY_COMPARE(_f->sentBodies(), QStringList{"written offline"});
            QTRY_COMPARE(c.read(inboxBackgroundSyncTickProvider).value(), 1);
            QVERIFY(_f->rows().first().isSent);
            QCOMPARE(_f->sentBodies().size(), 1);

            await(outbox.queueMessage({}, QStringLiteral("written online"), 3, std::nullopt, std::nullopt, false));
            BackgroundSyncWorker &worker = c.read(backgroundSyncWorkerProvider);
            worker.attach();
            await(worker.triggerSync(true));
            QCOMPARE(_f->sentBodies(), (QStringList{"written offline", "written online"}));
        }
    }

private:
    std::unique_ptr<OutboxFixture> _f;
};

CORVESSA_TEST(OutboxTest)
#include "tst_outbox.moc"
