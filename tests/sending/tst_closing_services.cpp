// Each long-lived service of the send path is closed while one of its awaits is still pending;
// the pending call then ends without touching the closed service.
#include "features/chats/message_queue_service.h"
#include "sending_fixture.h"
#include "test_registry.h"

#include <QTest>

namespace {

const QString kSend = QStringLiteral("/api/v1/conversations/{id}/messages");

// An encoder that takes its time, so that a job is still running when its service closes.
QString writeSlowEncoder(const QString &path)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    script.write("#!/bin/sh\n"
                 "[ \"$1\" = -version ] && { echo 'ffmpeg version stub'; exit 0; }\n"
                 "sleep 0.3\n"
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
        const auto pending = startPending(_f->repository->sendMessage(ChatRef::conversation(3), {.body = QStringLiteral("hi")}));
        QTRY_COMPARE(_f->posts(QStringLiteral("/conversations/3/messages")).size(), 1);
        _f->repository.reset();
        QTRY_VERIFY(pending->done);
        QVERIFY(pending->failure);
    }

    void outboxClosedWhileFlushing()
    {
        auto outbox = std::make_unique<MessageQueueService>(*_f->database, *_f->repository, _f->sandbox.clock(), [] { return true; }, [] {});
        await(outbox->queueMessage({}, QStringLiteral("queued"), 3, std::nullopt, std::nullopt, false));
        _f->server.delay(QStringLiteral("POST"), kSend, 200);
        const auto pending = startPending(outbox->syncPendingMessages());
        QTRY_COMPARE(_f->posts(QStringLiteral("/conversations/3/messages")).size(), 1);
        outbox.reset();
        QTRY_VERIFY(pending->done);
        QVERIFY(!pending->failure);
    }

    void videoServiceClosedWhileEncoding()
    {
        _f->video = std::make_unique<VideoCompressionService>(QStringList{writeSlowEncoder(_f->sandbox.path(QStringLiteral("ffmpeg")))}, _f->sandbox.clock());
        const QString big = _f->file(QStringLiteral("big.mov"), VideoCompressionService::kChatThresholdBytes + 1);
        const auto first = startPending(_f->video->compressVideo(big, VideoCompressionService::kChatLimitBytes, VideoCompressionService::kChatThresholdBytes));
        const auto waiting = startPending(_f->video->compressVideo(big, VideoCompressionService::kChatLimitBytes, VideoCompressionService::kChatThresholdBytes));
        QTRY_VERIFY(_f->video->isEncoderResolved() && !_f->video->outputDirectory().isEmpty());
        _f->video.reset();
        QTRY_VERIFY_WITH_TIMEOUT(first->done && waiting->done, 10000);
        QCOMPARE(first->failure, std::optional<QString>(QStringLiteral("Video compression was closed")));
        QCOMPARE(waiting->failure, std::optional<QString>(QStringLiteral("Video compression was closed")));
    }
};

CORVESSA_TEST(ClosingServicesTest)
#include "tst_closing_services.moc"
