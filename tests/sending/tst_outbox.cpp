// The outbox of the send road: what the user sends without a network (or what a run left on its
// way) is kept in the account's file and goes out, in each chat's order, when the network returns,
// at the next start and with the background sync; the rows of one account never go out for
// another.
#include "app/app_composition.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/database/database_providers.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/session/session_hook.h"
#include "core/session/session_keys.h"
#include "data/chats/chat_send_road.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "sending_fixture.h"
#include "services/background_sync_worker.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QSqlQuery>
#include <QTest>

namespace {

const ChatRef kConversation = ChatRef::conversation(3);
const ChatRef kGroup = ChatRef::group(5);
const QString kConversationPath = QStringLiteral("/conversations/3/messages");
const QString kGroupPath = QStringLiteral("/groups/5/messages");

// The stand-in, a signed-in account's store and repository, and that account's chat session, whose
// sender sees the network through `online`.
struct OutboxFixture : SendingFixture {
    OutboxFixture() { sandbox.clock().setNow(QDateTime::currentDateTimeUtc()); }

    // The account's session as the program makes it at sign-in (or after a restart): it picks up
    // what the file holds on its way.
    ChatSession &signIn()
    {
        chats = session([this] { return online; });
        chats->sender().start();
        return *chats;
    }
    // The session ends, as at an account change or when the program quits.
    void signOut() { chats.reset(); }
    void settled() { waitSettled(chats.get()); }

    QString send(const Draft &draft, ChatRef chat = kConversation) { return chats->sender().send(chat, draft); }
    void networkBack()
    {
        online = true;
        chats->sender().resume();
    }

    [[nodiscard]] QList<PendingSendRow> rows() { return storage->loadPendingSends(); }
    [[nodiscard]] std::optional<Message> stored(const QString &clientUuid) { return storage->loadMessageByClientId(clientUuid); }

    // The bodies of the message posts to `path`, oldest first.
    [[nodiscard]] QStringList bodiesTo(const QString &path) const
    {
        QStringList bodies;
        for (const StandRequest &r : posts(path))
            bodies.append(r.json().value(QStringLiteral("body")).toString());
        return bodies;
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
    std::unique_ptr<ChatSession> chats;
};

} // namespace

class OutboxTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { _f = std::make_unique<OutboxFixture>(); }
    void cleanup() { _f.reset(); }

    // Offline, each message is kept at once (its entry queued, its draft with it) and nothing
    // reaches the service, however often the queues are told to try.
    void offlineSendIsKeptQueued()
    {
        _f->online = false;
        _f->signIn();
        const QString text = _f->send(TextDraft{QStringLiteral("hi")});
        const QString a = _f->file(QStringLiteral("a.png")), b = _f->file(QStringLiteral("b.pdf"));
        const QString media = _f->send(MediaDraft{{a, b}}, kGroup);
        const QList<PendingSendRow> rows = _f->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).clientUuid, text);
        QCOMPARE(rows.at(0).conversationId, std::optional<qint64>(3));
        QCOMPARE(rows.at(0).state, QStringLiteral("queued"));
        QCOMPARE(rows.at(0).attempts, 0);
        QCOMPARE(rows.at(1).clientUuid, media);
        QCOMPARE(rows.at(1).groupId, std::optional<qint64>(5));
        QCOMPARE(SendDraft::files(*SendDraft::fromJson(QJsonDocument::fromJson(rows.at(1).draftJson.toUtf8()).object())), (QStringList{a, b}));
        for (const QString &uuid : {text, media})
            QCOMPARE(_f->stored(uuid)->sendState, std::optional<SendState>(SendState::Queued));

        _f->chats->sender().resume();
        _f->sandbox.clock().advance(ChatSender::kLongestPauseMs);
        _f->settled();
        QVERIFY(_f->server.requests().isEmpty());
        QCOMPARE(_f->rows().size(), 2);
    }

    // The network back: each chat's messages go in the order they were written, under their client
    // uuids; the service's copies take the entries' rows, the drafts go, and nothing goes twice.
    void networkBackSendsEachChatInOrder()
    {
        _f->online = false;
        _f->signIn();
        const QString first = _f->send(TextDraft{QStringLiteral("first")});
        _f->send(TextDraft{QStringLiteral("second")}, kGroup);
        const QString third = _f->send(TextDraft{QStringLiteral("third")});
        _f->networkBack();
        QTRY_VERIFY(_f->rows().isEmpty());
        QCOMPARE(_f->bodiesTo(kConversationPath), (QStringList{"first", "third"}));
        QCOMPARE(_f->bodiesTo(kGroupPath), QStringList{"second"});
        QCOMPARE(_f->posts(kConversationPath).first().json().value("client_uuid").toString(), first);
        const QList<Message> cached = await(_f->storage->loadMessages(kConversation));
        QCOMPARE(cached.size(), 2);
        QCOMPARE(cached.first().clientId, std::optional<QString>(first));
        QCOMPARE(cached.last().clientId, std::optional<QString>(third));
        for (const Message &m : cached) {
            QVERIFY(m.id > 0);
            QCOMPARE(m.sendState, std::optional<SendState>(SendState::Sent));
        }

        _f->server.clearRequests();
        _f->chats->sender().resume();
        _f->sandbox.clock().advance(ChatSender::kLongestPauseMs);
        _f->settled();
        QVERIFY(_f->server.requests().isEmpty());
    }

    // What a run left on its way goes out at the next start, in its order, and once.
    void nextStartSendsWhatWasLeft()
    {
        _f->online = false;
        _f->signIn();
        const QString photo = _f->file(QStringLiteral("left.jpg"));
        _f->send(TextDraft{QStringLiteral("left 1")});
        _f->send(MediaDraft{{photo}, QStringLiteral("left 2")});
        _f->signOut();

        _f->online = true;
        _f->signIn();
        QTRY_VERIFY(_f->rows().isEmpty());
        QCOMPARE(_f->bodiesTo(kConversationPath), (QStringList{"left 1", "left 2"}));
        QCOMPARE(_f->posts(QStringLiteral("/attachments")).size(), 1);
        QCOMPARE(_f->posts(kConversationPath).last().json().value("attachments").toArray().size(), 1);
    }

    // A forward left on its way goes out at the next start as the forward it was: that message's
    // copy to that chat alone, which takes the pending entry's place.
    void forwardLeftFromAnEarlierRun()
    {
        const qint64 me = _f->server.world().users().first().id;
        StandChatWorld::Chat &from = _f->server.world().chats().conversationBetween(me, 3);
        const qint64 original = _f->server.world().chats().addMessage(from, me, QStringLiteral("Forward me")).id;
        StandChatWorld::Chat &to = _f->server.world().chats().createGroup(me, QStringLiteral("Trip"), QStringLiteral("group"), QString(), {me, 3});
        _f->online = false;
        _f->signIn();
        const QString uuid = _f->send(ForwardDraft{original, QStringLiteral("Forward me")}, ChatRef::group(to.id));
        _f->signOut();

        _f->online = true;
        _f->signIn();
        QTRY_VERIFY(_f->rows().isEmpty());
        const QList<StandRequest> forwards = _f->posts(QStringLiteral("/messages/%1/forward").arg(original));
        QCOMPARE(forwards.size(), 1);
        QCOMPARE(forwards.first().json(), QJsonDocument::fromJson(QStringLiteral(R"({"targets":[{"type":"group","id":%1}]})").arg(to.id).toUtf8()).object());
        const QList<Message> cached = await(_f->storage->loadMessages(ChatRef::group(to.id)));
        QCOMPARE(cached.size(), 1);
        QVERIFY(cached.first().id > 0);
        QCOMPARE(cached.first().clientId, std::optional<QString>(uuid));
        QCOMPARE(cached.first().body, QStringLiteral("Forward me"));
        QCOMPARE(cached.first().forwardedFromId, std::optional<qint64>(original));
    }

    // A server copy without a client id is cached under the message's client uuid, so it replaces
    // the pending entry.
    void serverCopyWithoutClientId()
    {
        _f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/v1/groups/{id}/messages"), [](const StandRequest &r) {
            return StandResponse::json(QJsonObject{{"data", QJsonObject{{"id", 8001}, {"group_id", 5}, {"sender_id", 1}, {"body", r.json().value("body")},
                                                                         {"created_at", "2026-01-05T10:00:00Z"}}}},
                                       201);
        });
        _f->online = false;
        _f->signIn();
        const QString uuid = _f->send(TextDraft{QStringLiteral("hello group")}, kGroup);
        _f->networkBack();
        QTRY_VERIFY(_f->rows().isEmpty());
        const QList<Message> cached = await(_f->storage->loadMessages(kGroup));
        QCOMPARE(cached.size(), 1);
        QCOMPARE(cached.first().id, 8001);
        QCOMPARE(cached.first().clientId, std::optional<QString>(uuid));
        QCOMPARE(cached.first().sendState, std::optional<SendState>(SendState::Sent));
    }

    // A queued voice note goes as a voice note: its one file marked so, no body.
    void queuedVoiceNote()
    {
        _f->online = false;
        _f->signIn();
        _f->send(VoiceDraft{_f->file(QStringLiteral("note.M4A"))});
        _f->networkBack();
        QTRY_VERIFY(_f->rows().isEmpty());
        const auto uploads = _f->posts(QStringLiteral("/attachments"));
        QCOMPARE(uploads.size(), 1);
        QVERIFY(QString::fromUtf8(uploads.first().body).contains(QStringLiteral("name=\"is_voicenote\"\r\n\r\n1")));
        const QJsonObject body = _f->posts(kConversationPath).first().json();
        QVERIFY(!body.contains(QStringLiteral("body")));
        QCOMPARE(body.value("attachments").toArray().size(), 1);
    }

    // A message is never sent without the files it was written with: it fails, saying which, and
    // waits for the user. One whose kept draft cannot be read is never posted and never lost.
    void messageWithoutItsInputsIsNotSent()
    {
        const QString photo = _f->file(QStringLiteral("photo.png"));
        _f->online = false;
        _f->signIn();
        const QString gone = _f->send(MediaDraft{{photo}, QStringLiteral("look")});
        const QString unreadable = _f->send(TextDraft{QStringLiteral("garbled")}, kGroup);
        _f->signOut();
        QVERIFY(QFile::remove(photo));
        _f->database->exec(QStringLiteral("UPDATE pending_sends SET draft_json = '[not json' WHERE client_uuid = ?"), {unreadable});

        _f->online = true;
        _f->signIn();
        QTRY_COMPARE(_f->stored(gone)->sendState, std::optional<SendState>(SendState::Failed));
        _f->sandbox.clock().advance(ChatSender::kLongestPauseMs);
        _f->settled();
        QVERIFY(_f->server.requests().isEmpty());
        const QList<PendingSendRow> rows = _f->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).state, QStringLiteral("failed"));
        QVERIFY2(rows.at(0).errorText.value_or(QString()).contains(QStringLiteral("photo.png")), qPrintable(rows.at(0).errorText.value_or(QString())));
        QCOMPARE(rows.at(1).clientUuid, unreadable);
    }

    // The rows are in the file of the account that wrote them: another account's session sends
    // none of them, and when that account takes over while one is on the wire, nothing of the
    // first account reaches its file. Back in the first account, everything goes out signed as
    // it, each message kept once by the service.
    void rowsBelongToTheirAccount()
    {
        const QString phoneA = QStringLiteral("+15550001"), phoneB = QStringLiteral("+15550002");
        const qint64 userA = _f->server.world().users().first().id;
        StandChatWorld::Chat &chat = _f->server.world().chats().conversationBetween(userA, 3);
        chat.messages.clear();
        const ChatRef chatOfA = ChatRef::conversation(chat.id);
        const QString path = QStringLiteral("/conversations/%1/messages").arg(chat.id);
        _f->online = false;
        _f->signIn();
        _f->send(TextDraft{QStringLiteral("from A 1")}, chatOfA);
        _f->send(TextDraft{QStringLiteral("from A 2")}, chatOfA);
        _f->signOut();

        _f->sandbox.prefs().setString(SessionKeys::userPhone, phoneB);
        _f->online = true;
        _f->signIn();
        _f->settled();
        QVERIFY(_f->server.requests().isEmpty());
        QVERIFY(_f->rows().isEmpty()); // B's own file
        _f->signOut();

        // A signs in again; B takes over while A's first message is being posted (the account
        // change ends A's session).
        _f->sandbox.prefs().setString(SessionKeys::userPhone, phoneA);
        _f->server.delay(QStringLiteral("POST"), QStringLiteral("/api/v1/conversations/{id}/messages"), 100);
        _f->signIn();
        QTRY_COMPARE(_f->posts(path).size(), 1);
        _f->sandbox.prefs().setString(SessionKeys::userPhone, phoneB);
        _f->signOut();
        _f->settled(); // the held answer came back to nobody
        QVERIFY(_f->rows().isEmpty()); // nothing of A's reached B's file
        QVERIFY(await(_f->storage->loadMessages(chatOfA)).isEmpty());
        QCOMPARE(_f->posts(path).size(), 1);

        _f->server.clearOverrides();
        _f->sandbox.prefs().setString(SessionKeys::userPhone, phoneA);
        _f->signIn();
        QTRY_VERIFY(_f->rows().isEmpty());
        QCOMPARE(_f->bodiesTo(path).last(), QStringLiteral("from A 2"));
        for (const StandRequest &r : _f->server.requests())
            QCOMPARE(_f->server.world().userForToken(r.bearerToken())->id, userA);
        QStringList kept;
        for (const StandChatWorld::Message &m : chat.messages)
            kept.append(m.body);
        QCOMPARE(kept, (QStringList{"from A 1", "from A 2"}));
    }

    // An account signed in without a phone (by QR) queued into the file of its user id, or,
    // before its user was known, into the shared file. Once the store knows the phone, those
    // messages are in the account's own file and go out signed as that user; nothing stays behind.
    void messagesQueuedBeforeThePhoneWasKnownAreSentFromTheAccountsFile_data()
    {
        QTest::addColumn<bool>("userIdKnown");
        QTest::newRow("from the user-id file") << true;
        QTest::newRow("from the shared file") << false;
    }
    void messagesQueuedBeforeThePhoneWasKnownAreSentFromTheAccountsFile()
    {
        QFETCH(bool, userIdKnown);
        Preferences &prefs = _f->sandbox.prefs();
        const StandWorld::User user = _f->server.world().users().first();
        prefs.remove(SessionKeys::userPhone);
        if (userIdKnown)
            prefs.setInt(SessionKeys::userId, user.id);
        _f->online = false;
        _f->signIn();
        const QString uuid = _f->send(TextDraft{QStringLiteral("queued by QR")});
        const QString earlierFile = _f->database->openPath();
        _f->signOut();

        // The profile answer names the user and the phone, as the stored-login check stores them.
        prefs.setInt(SessionKeys::userId, user.id);
        prefs.setString(SessionKeys::userPhone, user.phone);
        _f->online = true;
        _f->signIn();
        QTRY_COMPARE(_f->sentBodies(), QStringList{"queued by QR"});
        QVERIFY(_f->database->openPath() != earlierFile);
        for (const StandRequest &r : _f->server.requests())
            QCOMPARE(_f->server.world().userForToken(r.bearerToken())->id, user.id);
        QTRY_VERIFY(_f->rows().isEmpty());
        QCOMPARE(_f->stored(uuid)->sendState, std::optional<SendState>(SendState::Sent));
        _f->signOut();

        prefs.remove(SessionKeys::userPhone);
        if (!userIdKnown)
            prefs.remove(SessionKeys::userId);
        QVERIFY(_f->rows().isEmpty());
        QVERIFY(!_f->stored(uuid));
        QCOMPARE(_f->database->openPath(), earlierFile);
    }

    // What another account left in its user-id file, or in the shared file before an account
    // change, is not this account's.
    void otherAccountsMessagesStayInTheirFiles()
    {
        Preferences &prefs = _f->sandbox.prefs();
        prefs.remove(SessionKeys::userPhone);
        prefs.setInt(SessionKeys::userId, 2);
        _f->online = false;
        _f->signIn();
        _f->send(TextDraft{QStringLiteral("user 2's")});
        _f->signOut();
        _f->database->closeForAccountChange();
        prefs.remove(SessionKeys::userId);
        _f->signIn();
        _f->send(TextDraft{QStringLiteral("nobody's yet")});
        _f->signOut();
        _f->database->closeForAccountChange();

        prefs.setInt(SessionKeys::userId, 1);
        prefs.setString(SessionKeys::userPhone, QStringLiteral("+15550001"));
        _f->online = true;
        _f->signIn();
        QVERIFY(_f->rows().isEmpty());
        _f->settled();
        QVERIFY(_f->sentBodies().isEmpty());
        _f->signOut();
        prefs.setInt(SessionKeys::userId, 2);
        prefs.remove(SessionKeys::userPhone);
        QCOMPARE(_f->rows().size(), 1);
    }

    // A message's uploads can outlast an account switch (which ends the session): its post never
    // goes out for the next account, and it waits in its own account's file, untried.
    void accountSwitchDuringAnUploadKeepsTheMessageQueued()
    {
        _f->signIn();
        const QString otherToken = _f->server.world().issueToken(_f->server.world().users().at(1).id);
        _f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/v1/attachments"), [this, otherToken](const StandRequest &) {
            _f->sandbox.prefs().setString(SessionKeys::userPhone, QStringLiteral("+15550002"));
            await(_f->sandbox.secrets().write(SessionKeys::authToken, otherToken));
            _f->signOut();
            return StandResponse::json(QJsonObject{{"data", QJsonObject{{"id", 77}}}}, 201);
        });
        const QString uuid = _f->send(MediaDraft{{_f->file(QStringLiteral("a.pdf"))}, QStringLiteral("with a file")});
        QTRY_COMPARE(_f->posts(QStringLiteral("/attachments")).size(), 1);
        _f->settled();
        QVERIFY(_f->sentBodies().isEmpty());
        QVERIFY(_f->rows().isEmpty()); // the other account's file

        _f->sandbox.prefs().setString(SessionKeys::userPhone, QStringLiteral("+15550001"));
        const QList<PendingSendRow> rows = _f->rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().clientUuid, uuid);
        QCOMPARE(rows.first().state, QStringLiteral("queued"));
        QCOMPARE(rows.first().attempts, 0);
    }

    // The program's own wiring: the connectivity notifier's hook flushes the queues once when the
    // network comes back, and the background sync worker flushes a queue that waits out a pause.
    void flushedWhenOnlineAgainAndBySync()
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
            const auto settled = [this, &c] {
                QTRY_VERIFY_WITH_TIMEOUT(c.read(apiServiceProvider).isSettled() && _f->server.isIdle() && c.read(chatSessionProvider).isSettled(), kSettleMs);
            };
            QVERIFY(!c.read(connectivityProvider).isOnline());
            c.read(chatSendRoadProvider).send(kConversation, TextDraft{QStringLiteral("written offline")});
            await(c.read(outboxFlushProvider).run());
            settled();
            QVERIFY(_f->server.requests().isEmpty());

            source.change({ConnectionKind::Wifi});
            QTRY_COMPARE(_f->sentBodies(), QStringList{"written offline"});
            QTRY_VERIFY(c.read(localStorageServiceProvider).loadPendingSends().isEmpty());

            // The service fails the next one for a moment: it waits out its pause, which the
            // background sync cuts short.
            _f->server.world().messagePosts.setFault(StandChatWorld::Kind::Conversation, 3, {.count = 1, .status = 503, .message = QStringLiteral("Busy")});
            c.read(chatSendRoadProvider).send(kConversation, TextDraft{QStringLiteral("written online")});
            QTRY_COMPARE(_f->sentBodies().size(), 2);
            settled();
            QCOMPARE(_f->sentBodies().size(), 2);
            BackgroundSyncWorker &worker = c.read(backgroundSyncWorkerProvider);
            worker.attach();
            await(worker.triggerSync(true));
            QTRY_COMPARE(_f->sentBodies(), (QStringList{"written offline", "written online", "written online"}));
            QTRY_VERIFY(c.read(localStorageServiceProvider).loadPendingSends().isEmpty());
        }
    }

private:
    std::unique_ptr<OutboxFixture> _f;
};

CORVESSA_TEST(OutboxTest)
#include "tst_outbox.moc"
