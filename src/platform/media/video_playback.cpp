/*
 * Learns a video's length by opening it paused in a player that lives for this one call and goes
 * when the coroutine ends.
 */
#include "platform/media/video_playback.h"

#include "core/async/exceptions.h"

#include <QCoroSignal>

QCoro::Task<qint64> probeVideoDurationMs(VideoPlaybackFactory &factory, QUrl source)
{
    std::unique_ptr<VideoPlayback> video = factory.create();
    auto failure = std::make_shared<QString>();
    // A failure ends the wait as an "opened" without a length.
    QObject::connect(video.get(), &VideoPlayback::failed, video.get(), [raw = video.get(), failure](const QString &error) {
        *failure = error;
        Q_EMIT raw->opened(-1);
    });
    video->open(source, true);
    const qint64 durationMs = co_await qCoro(video.get(), &VideoPlayback::opened);
    // Zero passes as a length; a negative one without a text from failed gets the general message.
    if (durationMs < 0)
        throw CorvessaException(failure->isEmpty() ? QStringLiteral("The video cannot be opened") : *failure);
    co_return durationMs;
}
