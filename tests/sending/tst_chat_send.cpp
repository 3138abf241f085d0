// The send road from a draft to the service: what the account's sender puts on the wire for each
// kind of draft, how the files go up, and what a failure leaves on the message.
#include "core/async/exceptions.h"
#include "sending_fixture.h"
#include "test_registry.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimeZone>

namespace {

QJsonObject lastBody(const SendingFixture &f, const QString &path)
{
    const auto posts = f.posts(path);
    return posts.isEmpty() ? QJsonObject() : posts.last().json();
}

QString compressionLevelOf(const StandRequest &upload)
{
    static const QRegularExpression level(QStringLiteral("name=\"compression_level\"\\r\\n\\r\\n([^\\r]*)\\r\\n"));
    return level.match(QString::fromUtf8(upload.body)).captured(1);
}

QString uploadedFileName(const StandRequest &upload)
{
    static const QRegularExpression name(QStringLiteral("name=\"file\"; filename=\"([^\"]*)\""));
    return name.match(QString::fromUtf8(upload.body)).captured(1);
}

// An encoder stand-in: answers the version check and writes a small "re-encoded" file to the
// output path, which is the last argument.
QString writeStubEncoder(const QString &path)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    script.write("#!/bin/sh\n"
                 "[ \"$1\" = -version ] && { echo 'ffmpeg version stub'; exit 0; }\n"
                 "for last; do :; done\n"
                 "head -c 4096 /dev/zero > \"$last\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

bool isVoiceNote(const StandRequest &upload)
{
    static const QRegularExpression flag(QStringLiteral("name=\"is_voicenote\"\\r\\n\\r\\n([^\\r]*)\\r\\n"));
    const QString value = flag.match(QString::fromUtf8(upload.body)).captured(1);
    return value == u"1" || value == u"true";
}

// How one post of the sender ended: the service's copy, or the failure's text.
struct PostEnd {
    std::optional<Message> sent;
    QString failure;
};

QCoro::Task<Message> loggedPost(QCoro::Task<Message> post, std::shared_ptr<QList<PostEnd>> log)
{
    try {
        Message sent = co_await std::move(post);
        log->append({sent, QString()});
        co_return sent;
    } catch (...) {
        log->append({std::nullopt, describeException(std::current_exception())});
        throw;
    }
}

// The signed-in account's session, as the program makes it, whose sender posts through the
// fixture's repository (looked up at each post, so a test may swap it) and logs how each post ended.
struct SenderFixture : SendingFixture {
    SenderFixture() { startSession(); }

    // A new session, as after a restart that dropped what waited (queues that failed stay behind).
    void startSession()
    {
        chats.reset();
        ChatSession::Hooks hooks;
        hooks.clock = &sandbox.clock();
        hooks.sending.post = [this](ChatRef chat, Draft draft, QString clientUuid) {
            return loggedPost(DraftPost::post(*repository, chat, std::move(draft), std::move(clientUuid)), ends);
        };
        chats = std::make_unique<ChatSession>(*storage, server.world().users().first().id, std::move(hooks));
    }

    // Sends the draft and waits until its post ended; how it ended. An upload of ten megabytes
    // through the stand-in beside other programs takes its time: only a fault takes kSettleMs.
    PostEnd send(ChatRef chat, const Draft &draft)
    {
        const qsizetype before = ends->size();
        lastClientId = chats->sender().send(chat, draft);
        if (!QTest::qWaitFor([&] { return ends->size() > before; }, kSettleMs))
            qFatal("the post did not end");
        return ends->last();
    }

    // A one-to-one chat of the signed-in user, and a group the user is in.
    [[nodiscard]] ChatRef conversationWithPeer()
    {
        return ChatRef::conversation(server.world().chats().conversationBetween(server.world().users().first().id, 3).id);
    }
    [[nodiscard]] ChatRef memberGroup() { return ChatRef::group(server.world().chats().groupsOf(server.world().users().first().id).first()->id); }

    // The message's row on its way (its state and its failure's text); none once delivered.
    [[nodiscard]] std::optional<PendingSendRow> pendingRow(const QString &clientId)
    {
        for (const PendingSendRow &row : storage->loadPendingSends())
            if (row.clientUuid == clientId)
                return row;
        return std::nullopt;
    }

    std::shared_ptr<QList<PostEnd>> ends = std::make_shared<QList<PostEnd>>();
    std::unique_ptr<ChatSession> chats;
    QString lastClientId;
};

const ChatRef kToConversation = ChatRef::conversation(3);
const ChatRef kToGroup = ChatRef::group(5);

} // namespace

class ChatSendTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { _f = std::make_unique<SenderFixture>(); }
    void cleanup() { _f.reset(); }

    // Which keys go out for which option of the messages endpoint, one-to-one and group.
    void bodyKeys_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<OutgoingMessage>("message");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("plain text") << false << OutgoingMessage{.body = QStringLiteral("hi")} << QJsonObject{{"type", "text"}, {"body", "hi"}};
        QTest::newRow("reply, one-to-one") << false << OutgoingMessage{.replyTo = 42}
                                           << QJsonObject{{"type", "text"}, {"reply_to", 42}, {"reply_to_id", 42}};
        QTest::newRow("reply, group") << true << OutgoingMessage{.replyTo = 42} << QJsonObject{{"type", "text"}, {"reply_to_id", 42}};
        QTest::newRow("forward, one-to-one") << false << OutgoingMessage{.forwardFrom = 9} << QJsonObject{{"type", "text"}, {"forward_from", 9}};
        QTest::newRow("forward, group") << true << OutgoingMessage{.forwardFrom = 9} << QJsonObject{{"type", "text"}, {"forward_from_id", 9}};
        QTest::newRow("view once false, expiry 0") << false << OutgoingMessage{.viewOnce = false, .expiresInHours = 0}
                                                   << QJsonObject{{"type", "text"}};
        QTest::newRow("view once, expiry, type") << true
                                                 << OutgoingMessage{.clientUuid = QStringLiteral("u-1"), .messageType = QStringLiteral("poll"),
                                                                    .viewOnce = true, .expiresInHours = 24}
                                                 << QJsonObject{{"type", "poll"}, {"client_uuid", "u-1"}, {"view_once", true}, {"expires_in", 24}};
        QTest::newRow("referenced ids, one-to-one")
            << false << OutgoingMessage{.referencedStatusId = 5, .referencedGroupId = 6, .referencedGroupMessageId = 7}
            << QJsonObject{{"type", "text"}, {"referenced_status_id", 5}, {"referenced_group_id", 6}, {"referenced_group_message_id", 7}};
        QTest::newRow("referenced ids, group") << true << OutgoingMessage{.referencedStatusId = 5, .referencedGroupId = 6}
                                               << QJsonObject{{"type", "text"}};
        QTest::newRow("scheduled, in UTC")
            << false << OutgoingMessage{.scheduledAt = QDateTime(QDate(2026, 3, 1), QTime(12, 30, 0, 250), QTimeZone(3600))}
            << QJsonObject{{"type", "text"}, {"scheduled_at", "2026-03-01T11:30:00.250Z"}};
    }
    void bodyKeys()
    {
        QFETCH(bool, group);
        QFETCH(OutgoingMessage, message);
        QFETCH(QJsonObject, expected);
        const Message sent = await(_f->repository->postMessage(group ? kToGroup : kToConversation, message));
        QCOMPARE(lastBody(*_f, group ? QStringLiteral("/groups/5/messages") : QStringLiteral("/conversations/3/messages")), expected);
        QVERIFY(sent.id > 0);
        QCOMPARE(group ? sent.groupId : sent.conversationId, std::optional<qint64>(group ? 5 : 3));
    }

    // Each kind of draft, as the sender posts it under the message's client uuid ("{uuid}" in
    // the expected body), into a chat of the signed-in user.
    void drafts_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<Draft>("draft");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("text") << false << Draft{TextDraft{QStringLiteral("  hi  ")}} << QStringLiteral("messages")
                              << QJsonObject{{"type", "text"}, {"body", "hi"}, {"client_uuid", "{uuid}"}};
        QTest::newRow("text answering a status") << false
                                                 << Draft{TextDraft{QStringLiteral("nice"), 42, SendReferences{.statusId = 5, .groupId = 6, .groupMessageId = 7}}}
                                                 << QStringLiteral("messages")
                                                 << QJsonObject{{"type", "text"},
                                                                {"body", "nice"},
                                                                {"client_uuid", "{uuid}"},
                                                                {"reply_to", 42},
                                                                {"reply_to_id", 42},
                                                                {"referenced_status_id", 5},
                                                                {"referenced_group_id", 6},
                                                                {"referenced_group_message_id", 7}};
        QTest::newRow("reply, group") << true << Draft{TextDraft{QStringLiteral("yes"), 42}} << QStringLiteral("messages")
                                      << QJsonObject{{"type", "text"}, {"body", "yes"}, {"client_uuid", "{uuid}"}, {"reply_to_id", 42}};
        QTest::newRow("contact, one-to-one") << false << Draft{ContactDraft{5, QStringLiteral("Ama")}} << QStringLiteral("share-contact")
                                             << QJsonObject{{"contact_id", 5}, {"client_uuid", "{uuid}"}};
        QTest::newRow("contact, group") << true << Draft{ContactDraft{5, QStringLiteral("Ama")}} << QStringLiteral("share-contact")
                                        << QJsonObject{{"contact_id", 5}, {"client_uuid", "{uuid}"}};
        QTest::newRow("location, one-to-one") << false << Draft{LocationDraft{5.5, -0.25, QStringLiteral("Osu")}} << QStringLiteral("share-location")
                                              << QJsonObject{{"latitude", 5.5}, {"longitude", -0.25}, {"address", "Osu"}, {"client_uuid", "{uuid}"}};
        QTest::newRow("location, group") << true << Draft{LocationDraft{5.5, -0.25, std::nullopt, QStringLiteral("Makola")}}
                                         << QStringLiteral("share-location")
                                         << QJsonObject{{"latitude", 5.5}, {"longitude", -0.25}, {"place_name", "Makola"}, {"client_uuid", "{uuid}"}};
        QTest::newRow("poll") << true << Draft{PollDraft{QJsonObject{{"question", "Lunch?"}, {"options", QJsonArray{"Jollof", "Banku"}}}}}
                              << QStringLiteral("polls")
                              << QJsonObject{{"question", "Lunch?"}, {"options", QJsonArray{"Jollof", "Banku"}}, {"client_id", "{uuid}"}};
    }
    void drafts()
    {
        QFETCH(bool, group);
        QFETCH(Draft, draft);
        QFETCH(QString, endpoint);
        QFETCH(QJsonObject, expected);
        const ChatRef chat = group ? _f->memberGroup() : _f->conversationWithPeer();
        const PostEnd end = _f->send(chat, draft);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            if (it.value() == QJsonValue(QStringLiteral("{uuid}")))
                it.value() = _f->lastClientId;
        const QString path = (group ? QStringLiteral("/groups/%1/") : QStringLiteral("/conversations/%1/")).arg(chat.id) + endpoint;
        QCOMPARE(lastBody(*_f, path), expected);
        QVERIFY2(end.sent && end.sent->id > 0, qPrintable(end.failure));
    }

    // An answer that carries no message fails the poll as such (what the reader made of the
    // answer stays in the log), and a poll is not kept to be tried again: it is given up.
    void aPollAnswerWithoutTheMessage()
    {
        const ChatRef group = _f->memberGroup();
        _f->server.overrideRoute("POST", QStringLiteral("/api/v1/groups/%1/polls").arg(group.id),
                                 [](const StandRequest &) { return StandResponse::json(QJsonObject{{"ok", true}}); });
        const PostEnd end = _f->send(group, PollDraft{QJsonObject{{"question", "Lunch?"}, {"options", QJsonArray{"Jollof", "Banku"}}}});
        QVERIFY(!end.sent);
        QCOMPARE(end.failure, QStringLiteral("The service answered without the message"));
        QTRY_VERIFY(!_f->pendingRow(_f->lastClientId));
        QVERIFY(!_f->storage->loadMessageByClientId(_f->lastClientId));
    }

    // A poll goes to groups only: nothing is asked of the service for a one-to-one chat.
    void aPollToAConversationIsRefused()
    {
        const PostEnd end = _f->send(kToConversation, PollDraft{QJsonObject{{"question", "Lunch?"}}});
        QCOMPARE(end.failure, QStringLiteral("Polls can only be sent to groups"));
        QVERIFY(_f->server.requests().isEmpty());
    }

    void serverCopyIsCachedAndEventRecorded()
    {
        QList<QJsonObject> events;
        _f->actions.install([&events](const QString &action, const QString &feature, const QJsonObject &properties) {
            events.append(QJsonObject{{"action", action}, {"feature", feature}, {"properties", properties}});
        });
        const PostEnd sent = _f->send(kToConversation, TextDraft{QStringLiteral("hello")});
        QVERIFY(sent.sent);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first(), (QJsonObject{{"action", "message_sent"}, {"feature", "chats"}, {"properties", QJsonObject{{"conversation_id", 3}}}}));
        QTRY_COMPARE(_f->storage->loadMessageByClientId(_f->lastClientId).value_or(Message()).id, sent.sent->id);

        QVERIFY(_f->send(kToGroup, TextDraft{QStringLiteral("to all")}).sent);
        QCOMPARE(events.size(), 1); // a group send records none
        QTRY_VERIFY(_f->storage->loadMessageByClientId(_f->lastClientId).value_or(Message()).id > 0);
    }

    // The server's copy is written as one row under the client uuid; the rest of the cached
    // history is not read back and rewritten.
    void serverCopyIsOneRowWrite()
    {
        Message older;
        older.id = 11;
        older.conversationId = 3;
        older.senderId = 2;
        older.body = QStringLiteral("older");
        Message old = older;
        old.id = 12;
        await(_f->storage->saveMessages(kToConversation, {older, old}));
        _f->database->exec(QStringLiteral("UPDATE messages SET last_synced_at = 1000"));

        const Message sent = await(_f->repository->postMessage(kToConversation, {.body = QStringLiteral("new"), .clientUuid = QStringLiteral("c-9")}));
        const QList<Message> cached = await(_f->storage->loadMessages(kToConversation));
        QCOMPARE(cached.size(), 3);
        QSqlQuery rows = _f->database->exec(QStringLiteral("SELECT client_uuid, last_synced_at FROM messages ORDER BY id"));
        QStringList untouched;
        while (rows.next())
            if (rows.value(1).toLongLong() == 1000)
                untouched.append(rows.value(0).toString());
        QCOMPARE(untouched, (QStringList{"srv_11", "srv_12"}));
        QCOMPARE(cached.last().id, sent.id);
        QCOMPARE(cached.last().clientId, std::optional<QString>(QStringLiteral("c-9")));
    }

    // A send belongs to the account it started for: a switch during an upload stops it before
    // its next request, what went out carried the first account's token, and the message waits
    // for its account.
    void accountSwitchStopsTheSend_data()
    {
        QTest::addColumn<int>("files");
        QTest::newRow("during the only upload") << 1;
        QTest::newRow("during the first of two uploads") << 2;
    }
    void accountSwitchStopsTheSend()
    {
        QFETCH(int, files);
        _f->switchAccountDuringUploads();
        QStringList attachments;
        for (int i = 0; i < files; ++i)
            attachments.append(_f->file(QStringLiteral("f%1.pdf").arg(i)));
        const PostEnd end = _f->send(kToConversation, MediaDraft{attachments, QStringLiteral("from A")});
        QVERIFY2(end.failure.contains(QStringLiteral("The signed-in account changed")), qPrintable(end.failure));
        const auto uploads = _f->posts(QStringLiteral("/attachments"));
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().bearerToken(), _f->token);
        QVERIFY(_f->posts(QStringLiteral("/conversations/3/messages")).isEmpty());
    }

    void attachmentsUploadedInOrder()
    {
        const QString picture = _f->file(QStringLiteral("a.JPG"), 100);
        const QString document = _f->file(QStringLiteral("b.pdf"), 200);
        const QString small = _f->file(QStringLiteral("c.mp4"), 300); // a video under the threshold goes unchanged
        QVERIFY(_f->send(kToConversation, MediaDraft{{picture, document, small}}).sent);
        const auto uploads = _f->posts(QStringLiteral("/attachments"));
        QCOMPARE(uploads.size(), 3);
        QCOMPARE(compressionLevelOf(uploads.at(0)), QStringLiteral("medium"));
        QCOMPARE(compressionLevelOf(uploads.at(1)), QStringLiteral("none"));
        QCOMPARE(compressionLevelOf(uploads.at(2)), QStringLiteral("medium"));
        const QJsonArray ids = lastBody(*_f, QStringLiteral("/conversations/3/messages")).value("attachments").toArray();
        QCOMPARE(ids.size(), 3);
        for (const QJsonValue &id : ids)
            QVERIFY(id.isDouble());
        QVERIFY(!_f->video->isEncoderResolved());
    }

    void originalFilesAndVoiceNotes()
    {
        const QString note = _f->file(QStringLiteral("note.m4a"));
        QVERIFY(_f->send(kToConversation, VoiceDraft{note}).sent);
        auto uploads = _f->posts(QStringLiteral("/attachments"));
        QCOMPARE(compressionLevelOf(uploads.last()), QStringLiteral("none"));
        QVERIFY(isVoiceNote(uploads.last()));

        // Sound files of an album are files, not voice notes.
        _f->server.clearRequests();
        QVERIFY(_f->send(kToGroup, MediaDraft{{note, _f->file(QStringLiteral("two.ogg"))}}).sent);
        uploads = _f->posts(QStringLiteral("/attachments"));
        QCOMPARE(uploads.size(), 2);
        QVERIFY(!isVoiceNote(uploads.at(0)));
        QVERIFY(!isVoiceNote(uploads.at(1)));

        _f->server.clearRequests();
        QVERIFY(_f->send(kToConversation, MediaDraft{.files = {_f->file(QStringLiteral("p.png"))}, .original = true}).sent);
        QCOMPARE(compressionLevelOf(_f->posts(QStringLiteral("/attachments")).last()), QStringLiteral("none"));
    }

    // A file gone before the send is refused at once and nothing goes up; a failing upload posts
    // nothing, and the message keeps why.
    void failingUploadPostsNothing()
    {
        const QString first = _f->file(QStringLiteral("1.png"));
        const QString missing = _f->sandbox.path(QStringLiteral("gone.png"));
        const QString third = _f->file(QStringLiteral("3.png"));
        QSignalSpy refused(&_f->chats->sender(), &ChatSender::refused);
        const QString gone = _f->chats->sender().send(kToConversation, MediaDraft{{first, missing, third}});
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(refused.first().at(1).toString(), gone);
        QCOMPARE(refused.first().at(2).toString(), QStringLiteral("The file gone.png is no longer there"));
        QVERIFY(_f->server.requests().isEmpty());

        _f->server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1/attachments"), 500, QJsonObject{{"message", "disk full"}});
        const PostEnd end = _f->send(kToGroup, MediaDraft{{first}});
        QVERIFY2(end.failure.startsWith(QStringLiteral("Failed to upload attachment %1: ").arg(first)), qPrintable(end.failure));
        QCOMPARE(_f->posts(QStringLiteral("/attachments")).size(), 1);
        QVERIFY(_f->posts(QStringLiteral("/groups/5/messages")).isEmpty());
        QTRY_COMPARE(_f->pendingRow(_f->lastClientId).value_or(PendingSendRow()).errorText, std::optional<QString>(end.failure));
    }

    void uploadAnswerWithoutId()
    {
        _f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/v1/attachments"),
                                 [](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", QJsonObject{{"url", "/x"}}}}, 201); });
        const QString path = _f->file(QStringLiteral("a.png"));
        QCOMPARE(_f->send(kToConversation, MediaDraft{{path}}).failure,
                 QStringLiteral("Failed to upload attachment %1: Upload failed: No attachment ID returned").arg(path));
        QVERIFY(_f->posts(QStringLiteral("/conversations/3/messages")).isEmpty());
    }

    // A refusal fails the message with the service's text; an answer that is no message record
    // leaves it undelivered.
    void rejectedPostAndBadAnswer()
    {
        _f->server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1/conversations/3/messages"), 403, QJsonObject{{"message", "Blocked"}});
        QSignalSpy refused(&_f->chats->sender(), &ChatSender::refused);
        QVERIFY(!_f->send(kToConversation, TextDraft{QStringLiteral("x")}).sent);
        QTRY_COMPARE(refused.size(), 1);
        QVERIFY2(refused.first().at(2).toString().contains(QStringLiteral("Blocked")), qPrintable(refused.first().at(2).toString()));
        _f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/v1/groups/5/messages"), [](const StandRequest &) {
            return StandResponse::json(QJsonObject{{"data", QJsonObject{{"id", 1}, {"body", "no sender"}}}}, 201);
        });
        const PostEnd end = _f->send(kToGroup, TextDraft{QStringLiteral("x")});
        QVERIFY(!end.sent);
        QVERIFY(!end.failure.isEmpty());
        QVERIFY(_f->pendingRow(_f->lastClientId));
    }

    // A video above 8 MiB is re-encoded before upload, and the copy is deleted after the upload
    // whether it worked or not.
    void largeVideoIsReencodedAndTheCopyDeleted()
    {
        _f->video = std::make_unique<VideoCompressionService>(QStringList{writeStubEncoder(_f->sandbox.path(QStringLiteral("ffmpeg")))}, _f->sandbox.clock());
        _f->repository = std::make_unique<ChatRepository>(*_f->api, *_f->storage, *_f->video, _f->actions, _f->readMarks, [] { return true; }, StorageUrlResolver());
        const QString big = _f->file(QStringLiteral("big.MOV"), VideoCompressionService::kChatThresholdBytes + 1);
        QVERIFY(_f->send(kToGroup, MediaDraft{{big}}).sent);
        const StandRequest upload = _f->posts(QStringLiteral("/attachments")).last();
        QVERIFY2(uploadedFileName(upload).startsWith(QStringLiteral("cv720_")), qPrintable(uploadedFileName(upload)));
        QVERIFY(upload.body.size() < 8192);
        QCOMPARE(compressionLevelOf(upload), QStringLiteral("medium"));
        QVERIFY(QFileInfo::exists(big));
        QVERIFY(QDir(_f->video->outputDirectory()).isEmpty());

        _f->server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1/attachments"), 500, QJsonObject{{"message", "disk full"}});
        const QString text = _f->send(kToConversation, MediaDraft{{big}}).failure;
        QVERIFY2(text.startsWith(QStringLiteral("Failed to upload attachment %1: ").arg(big)), qPrintable(text));
        QVERIFY(QDir(_f->video->outputDirectory()).isEmpty());
        QVERIFY(QFileInfo::exists(big));
    }

    // Without an encoder a video over the limit goes nowhere and says why; sent as the original
    // it goes as it is, and so does one that already fits.
    void largeVideo()
    {
        _f->video = std::make_unique<VideoCompressionService>(QStringList{_f->sandbox.path(QStringLiteral("no-encoder"))}, _f->sandbox.clock());
        _f->repository = std::make_unique<ChatRepository>(*_f->api, *_f->storage, *_f->video, _f->actions, _f->readMarks, [] { return true; }, StorageUrlResolver());
        const QString big = _f->file(QStringLiteral("big.mp4"), VideoCompressionService::kChatLimitBytes + 1);
        QCOMPARE(_f->send(kToConversation, MediaDraft{{big}}).failure, FfmpegNotFoundException().message());
        QVERIFY(_f->posts(QStringLiteral("/attachments")).isEmpty());
        // The original goes as it is (in a new session: the failed one holds its chat's queue).
        _f->startSession();
        _f->server.clearRequests();
        QVERIFY(_f->send(kToConversation, MediaDraft{.files = {big}, .original = true}).sent);
        QCOMPARE(compressionLevelOf(_f->posts(QStringLiteral("/attachments")).last()), QStringLiteral("none"));

        // Above the threshold but within the limit, a video goes unchanged when no encoder works.
        _f->server.clearRequests();
        const QString fits = _f->file(QStringLiteral("fits.mp4"), VideoCompressionService::kChatThresholdBytes + 1);
        QVERIFY(_f->send(kToConversation, MediaDraft{{fits}}).sent);
        const StandRequest upload = _f->posts(QStringLiteral("/attachments")).last();
        QCOMPARE(uploadedFileName(upload), QStringLiteral("fits.mp4"));
        QCOMPARE(compressionLevelOf(upload), QStringLiteral("medium"));
        QVERIFY(QFileInfo::exists(fits));
    }

private:
    std::unique_ptr<SenderFixture> _f;
};

CORVESSA_TEST(ChatSendTest)
#include "tst_chat_send.moc"
