#include "sending_fixture.h"
#include "test_registry.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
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

} // namespace

class ChatSendTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { _f = std::make_unique<SendingFixture>(); }
    void cleanup() { _f.reset(); }

    // Which keys go out for which option, one-to-one and group.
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
        const Message sent = group ? await(_f->repository->sendMessage(ChatRef::group(5), message)) : await(_f->repository->sendMessage(ChatRef::conversation(3), message));
        QCOMPARE(lastBody(*_f, group ? QStringLiteral("/groups/5/messages") : QStringLiteral("/conversations/3/messages")), expected);
        QVERIFY(sent.id > 0);
        QCOMPARE(group ? sent.groupId : sent.conversationId, std::optional<qint64>(group ? 5 : 3));
    }

    void serverCopyIsCachedAndEventRecorded()
    {
        QList<QJsonObject> events;
        _f->actions.install([&events](const QString &action, const QString &feature, const QJsonObject &properties) {
            events.append(QJsonObject{{"action", action}, {"feature", feature}, {"properties", properties}});
        });
        const Message sent = await(_f->repository->sendMessage(ChatRef::conversation(3), {.body = QStringLiteral("hello"), .clientUuid = QStringLiteral("c-1")}));
        QCOMPARE(sent.clientId, std::optional<QString>(QStringLiteral("c-1")));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first(), (QJsonObject{{"action", "message_sent"}, {"feature", "chats"}, {"properties", QJsonObject{{"conversation_id", 3}}}}));
        QTRY_COMPARE(await(_f->storage->loadMessages(ChatRef::conversation(3))).size(), 1);
        QCOMPARE(await(_f->storage->loadMessages(ChatRef::conversation(3))).first().id, sent.id);

        await(_f->repository->sendMessage(ChatRef::group(5), {.body = QStringLiteral("to all")}));
        QCOMPARE(events.size(), 1); // a group send records none
        QTRY_COMPARE(await(_f->storage->loadMessages(ChatRef::group(5))).size(), 1);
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
        await(_f->storage->saveMessages(ChatRef::conversation(3), {older, old}));
        _f->database->exec(QStringLiteral("UPDATE messages SET last_synced_at = 1000"));

        const Message sent = await(_f->repository->sendMessage(ChatRef::conversation(3), {.body = QStringLiteral("new"), .clientUuid = QStringLiteral("c-9")}));
        const QList<Message> cached = await(_f->storage->loadMessages(ChatRef::conversation(3)));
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
    // its next request, and what went out carried the first account's token.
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
        const QString failure = failureText(_f->repository->sendMessage(ChatRef::conversation(3), {.body = QStringLiteral("from A"), .attachments = attachments}));
        QVERIFY2(failure.contains(QStringLiteral("The signed-in account changed")), qPrintable(failure));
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
        await(_f->repository->sendMessage(ChatRef::conversation(3), {.attachments = {picture, document, small}}));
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

    void skipCompressionAndVoiceNotes()
    {
        const QString note = _f->file(QStringLiteral("note.m4a"));
        await(_f->repository->sendMessage(ChatRef::conversation(3), {.attachments = {note}, .voiceNote = true}));
        auto uploads = _f->posts(QStringLiteral("/attachments"));
        QCOMPARE(compressionLevelOf(uploads.last()), QStringLiteral("none"));
        QVERIFY(isVoiceNote(uploads.last()));

        _f->server.clearRequests();
        await(_f->repository->sendMessage(ChatRef::group(5), {.attachments = {note, _f->file(QStringLiteral("two.ogg"))}, .voiceNote = true}));
        uploads = _f->posts(QStringLiteral("/attachments"));
        QCOMPARE(uploads.size(), 2);
        QVERIFY(!isVoiceNote(uploads.at(0)));
        QVERIFY(!isVoiceNote(uploads.at(1)));

        _f->server.clearRequests();
        await(_f->repository->sendMessage(ChatRef::conversation(3), {.attachments = {_f->file(QStringLiteral("p.png"))}, .skipCompression = true}));
        QCOMPARE(compressionLevelOf(_f->posts(QStringLiteral("/attachments")).last()), QStringLiteral("none"));
    }

    // The second of three files fails: nothing is posted and the error names that file.
    void failingUploadPostsNothing()
    {
        const QString first = _f->file(QStringLiteral("1.png"));
        const QString missing = _f->sandbox.path(QStringLiteral("gone.png"));
        const QString third = _f->file(QStringLiteral("3.png"));
        const QString text = failureText(_f->repository->sendMessage(ChatRef::conversation(3), {.attachments = {first, missing, third}}));
        QCOMPARE(text, QStringLiteral("Failed to send message: Failed to upload attachment %1: File does not exist: %1").arg(missing));
        QCOMPARE(_f->posts(QStringLiteral("/attachments")).size(), 1);
        QVERIFY(_f->posts(QStringLiteral("/conversations/3/messages")).isEmpty());

        _f->server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1/attachments"), 500, QJsonObject{{"message", "disk full"}});
        const QString group = failureText(_f->repository->sendMessage(ChatRef::group(5), {.attachments = {first}}));
        QVERIFY2(group.startsWith(QStringLiteral("Failed to send group message: Failed to upload attachment %1: ").arg(first)), qPrintable(group));
        QVERIFY(_f->posts(QStringLiteral("/groups/5/messages")).isEmpty());
    }

    void uploadAnswerWithoutId()
    {
        _f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/v1/attachments"),
                                 [](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", QJsonObject{{"url", "/x"}}}}, 201); });
        const QString path = _f->file(QStringLiteral("a.png"));
        QCOMPARE(failureText(_f->repository->sendMessage(ChatRef::conversation(3), {.attachments = {path}})),
                 QStringLiteral("Failed to send message: Failed to upload attachment %1: Upload failed: No attachment ID returned").arg(path));
    }

    void rejectedPostAndBadAnswer()
    {
        _f->server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1/conversations/3/messages"), 403, QJsonObject{{"message", "Blocked"}});
        QVERIFY(failureText(_f->repository->sendMessage(ChatRef::conversation(3), {.body = QStringLiteral("x")})).startsWith(QStringLiteral("Failed to send message: ")));
        _f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/v1/groups/5/messages"), [](const StandRequest &) {
            return StandResponse::json(QJsonObject{{"data", QJsonObject{{"id", 1}, {"body", "no sender"}}}}, 201);
        });
        QVERIFY(failureText(_f->repository->sendMessage(ChatRef::group(5), {.body = QStringLiteral("x")})).startsWith(QStringLiteral("Failed to send group message: ")));
    }

    // A video above 8 MiB is re-encoded before upload, and the copy is deleted after the upload
    // whether it worked or not.
    void largeVideoIsReencodedAndTheCopyDeleted()
    {
        _f->video = std::make_unique<VideoCompressionService>(QStringList{writeStubEncoder(_f->sandbox.path(QStringLiteral("ffmpeg")))}, _f->sandbox.clock());
        _f->repository = std::make_unique<ChatRepository>(*_f->api, *_f->storage, *_f->video, _f->actions, _f->readMarks, [] { return true; }, StorageUrlResolver());
        const QString big = _f->file(QStringLiteral("big.MOV"), VideoCompressionService::kChatThresholdBytes + 1);
        await(_f->repository->sendMessage(ChatRef::group(5), {.attachments = {big}}));
        const StandRequest upload = _f->posts(QStringLiteral("/attachments")).last();
        QVERIFY2(uploadedFileName(upload).startsWith(QStringLiteral("cv720_")), qPrintable(uploadedFileName(upload)));
        QVERIFY(upload.body.size() < 8192);
        QCOMPARE(compressionLevelOf(upload), QStringLiteral("medium"));
        QVERIFY(QFileInfo::exists(big));
        QVERIFY(QDir(_f->video->outputDirectory()).isEmpty());

        _f->server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1/attachments"), 500, QJsonObject{{"message", "disk full"}});
        const QString text = failureText(_f->repository->sendMessage(ChatRef::conversation(3), {.attachments = {big}}));
        QVERIFY2(text.startsWith(QStringLiteral("Failed to send message: Failed to upload attachment %1: ").arg(big)), qPrintable(text));
        QVERIFY(QDir(_f->video->outputDirectory()).isEmpty());
        QVERIFY(QFileInfo::exists(big));
    }

    // Without an encoder a video over the limit is refused unwrapped; with skipCompression it
    // goes as it is, and so does one that already fits.
    void largeVideo()
    {
        _f->video = std::make_unique<VideoCompressionService>(QStringList{_f->sandbox.path(QStringLiteral("no-encoder"))}, _f->sandbox.clock());
        _f->repository = std::make_unique<ChatRepository>(*_f->api, *_f->storage, *_f->video, _f->actions, _f->readMarks, [] { return true; }, StorageUrlResolver());
        const QString big = _f->file(QStringLiteral("big.mp4"), VideoCompressionService::kChatLimitBytes + 1);
        auto run = [](QCoro::Task<Message> t) -> QCoro::Task<QString> {
            try {
                co_await std::move(t);
            } catch (const FfmpegNotFoundException &e) {
                co_return e.message();
            } catch (...) {
            }
            co_return QString();
        };
        QCOMPARE(await(run(_f->repository->sendMessage(ChatRef::conversation(3), {.attachments = {big}}))), FfmpegNotFoundException().message());
        QVERIFY(_f->posts(QStringLiteral("/attachments")).isEmpty());
        // With skipCompression the file goes as it is.
        _f->server.clearRequests();
        await(_f->repository->sendMessage(ChatRef::conversation(3), {.attachments = {big}, .skipCompression = true}));
        QCOMPARE(compressionLevelOf(_f->posts(QStringLiteral("/attachments")).last()), QStringLiteral("none"));

        // Above the threshold but within the limit, a video goes unchanged when no encoder works.
        _f->server.clearRequests();
        const QString fits = _f->file(QStringLiteral("fits.mp4"), VideoCompressionService::kChatThresholdBytes + 1);
        await(_f->repository->sendMessage(ChatRef::conversation(3), {.attachments = {fits}}));
        const StandRequest upload = _f->posts(QStringLiteral("/attachments")).last();
        QCOMPARE(uploadedFileName(upload), QStringLiteral("fits.mp4"));
        QCOMPARE(compressionLevelOf(upload), QStringLiteral("medium"));
        QVERIFY(QFileInfo::exists(fits));
    }

private:
    std::unique_ptr<SendingFixture> _f;
};

CORVESSA_TEST(ChatSendTest)
#include "tst_chat_send.moc"
