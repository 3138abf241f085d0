// Each long-lived service of the send path is closed while one of its awaits is still pending;
// the pending call then ends without touching the closed service.
#include "data/chats/conversation_message_list.h"
#include "sending_fixture.h"
#include "test_registry.h"

#include <QTest>

namespace {

const QString kSend = QStringLiteral("/api/v1/conversations/{id}/messages");

// An encoder that answers the version check, then works until the test puts "<path>.go" beside
// it (or its folder goes): a job is still running when its service closes, however slow the
// machine.
QString writeEncoderHeldUntilGo(const QString &path)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    script.write("#!/bin/sh\n"
                 "[ \"$1\" = -version ] && { echo 'ffmpeg version stub'; exit 0; }\n"
                 "while [ ! -e \"$0.go\" ] && [ -e \"$0\" ]; do sleep 0.05; done\n"
                 "for last; do :; done\n"
                 "head -c 4096 /dev/zero > \"$last\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

class ClosingServicesTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<SendingFixture> _f;

private Q_SLOTS:
    void init() { _f = std::make_unique<SendingFixture>(); }
    void cleanup() { _f.reset(); }

    void repositoryClosedWhileSending()
    {
        _f->server.delay(QStringLiteral("POST"), kSend, 200);
        const auto pending = startPending(_f->repository->postMessage(ChatRef::conversation(3), {.body = QStringLiteral("hi")}));
        QTRY_COMPARE(_f->posts(QStringLiteral("/conversations/3/messages")).size(), 1);
        _f->repository.reset();
        QTRY_VERIFY(pending->done);
        QVERIFY(pending->failure);
    }

    // The account's session (and its sender) ends while a post is on the wire: the answer touches
    // nothing of it and the message is not lost; the next session finishes it (the cached answer,
    // or a post again under the same client uuid) and the service keeps one copy.
    void sessionClosedWhilePosting()
    {
        const StandChatWorld::Chat &chat = _f->server.world().chats().conversationBetween(_f->server.world().users().first().id, 3);
        const QString path = QStringLiteral("/conversations/%1/messages").arg(chat.id);
        auto session = _f->session();
        _f->server.delay(QStringLiteral("POST"), kSend, 200);
        const QString uuid = session->sender().send(ChatRef::conversation(chat.id), TextDraft{QStringLiteral("on the wire")});
        QTRY_COMPARE(_f->posts(path).size(), 1);
        session.reset();
        _f->waitSettled(); // the held answer came back after the session ended

        _f->server.clearOverrides();
        session = _f->session();
        session->sender().start();
        QTRY_VERIFY(_f->storage->loadPendingSends().isEmpty());
        for (const StandRequest &post : _f->posts(path))
            QCOMPARE(post.json().value("client_uuid").toString(), uuid);
        const QList<StandMessagePosts::Post> record = _f->server.world().messagePosts.posts();
        QCOMPARE(std::count_if(record.cbegin(), record.cend(), [](const StandMessagePosts::Post &p) { return p.stored; }), 1);
        const std::optional<Message> cached = _f->storage->loadMessageByClientId(uuid);
        QVERIFY(cached && !ConversationMessageList::isUnsent(*cached));
    }

    void videoServiceClosedWhileEncoding()
    {
        const QString encoder = writeEncoderHeldUntilGo(_f->sandbox.path(QStringLiteral("ffmpeg")));
        _f->video = std::make_unique<VideoCompressionService>(QStringList{encoder}, _f->sandbox.clock());
        const QString big = _f->file(QStringLiteral("big.mov"), VideoCompressionService::kChatThresholdBytes + 1);
        const auto first = startPending(_f->video->compressVideo(big, VideoCompressionService::kChatLimitBytes, VideoCompressionService::kChatThresholdBytes));
        const auto waiting = startPending(_f->video->compressVideo(big, VideoCompressionService::kChatLimitBytes, VideoCompressionService::kChatThresholdBytes));
        QTRY_VERIFY_WITH_TIMEOUT(_f->video->isEncoderResolved() && !_f->video->outputDirectory().isEmpty(), kSettleMs);
        _f->video.reset();
        QFile go(encoder + QStringLiteral(".go"));
        QVERIFY(go.open(QIODevice::WriteOnly));
        QTRY_VERIFY_WITH_TIMEOUT(first->done && waiting->done, kSettleMs);
        QCOMPARE(first->failure, std::optional<QString>(QStringLiteral("Video compression was closed")));
        QCOMPARE(waiting->failure, std::optional<QString>(QStringLiteral("Video compression was closed")));
    }
};

CORVESSA_TEST(ClosingServicesTest)
#include "tst_closing_services.moc"
