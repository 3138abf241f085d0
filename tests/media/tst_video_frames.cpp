#include "core/media/image_loader.h"
#include "core/media/video_frame_probe.h"
#include "core/media/video_frame_source.h"
#include "log_capture.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"
#include "widgets/history/picture_attachment_tiles.h"

#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// Frames are looked up by source and size together, so request, failed and cached must all be
// given this same size.
const QSize kPoster(320, 192);

// The clips are ffmpeg's test pattern: many strong colours, never a black or grey frame.
int distinctColours(const QImage &image)
{
    // Holds hue buckets 30 degrees wide, so 0 to 11: hues 0 and 29 share bucket 0, hue 30 opens
    // bucket 1. A null image has no pixels and gives 0.
    QSet<int> seen;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) {
            const QColor c = image.pixelColor(x, y);
            // Greys and near-blacks are left out because their hue says nothing; a blank frame
            // therefore counts 0 colours.
            if (c.saturation() > 80 && c.value() > 60)
                seen.insert(c.hue() / 30);
        }
    return static_cast<int>(seen.size());
}

// Without a thumbnail argument the attachment has none at all, which leaves the poster to its
// first frame.
MessageAttachment video(const QString &url, std::optional<QString> thumbnail = std::nullopt)
{
    MessageAttachment a;
    a.id = 1;
    a.url = url;
    a.isVideo = true;
    a.thumbnailUrl = std::move(thumbnail);
    return a;
}

} // namespace

// First frames of videos without a server thumbnail: real clips of the stand-in decoded by the
// shared source, and the poster's choice between thumbnail, frame and camera.
class VideoFramesTest : public QObject {
    Q_OBJECT

    StandServer _server;

    [[nodiscard]] QString clip(const QString &name) const { return _server.origin() + QStringLiteral("/storage/chat/") + name; }
    [[nodiscard]] MediaOriginPolicy trustingTheStand() const { return MediaOriginPolicy({QUrl(_server.origin())}); }

    // Returns what the poster can draw at this moment. Pictures load in the background, so a first
    // call may just start a load and a later one shows the result. Magenta is none of the colours
    // the tests look for, so an unpainted spot cannot pass as a match.
    static QImage paintPoster(const VideoMessagePoster &poster, ImageLoader &images)
    {
        QImage canvas(kPoster, QImage::Format_RGB32);
        canvas.fill(Qt::magenta);
        QPainter painter(&canvas);
        HistoryPaintContext context;
        context.images = &images;
        poster.paint(painter, QRectF(QPointF(0, 0), QSizeF(kPoster)), context);
        return canvas;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(_server.start() != 0); }

    void seekPosition()
    {
        QCOMPARE(firstFramePositionMs(0), qint64(0));
        QCOMPARE(firstFramePositionMs(200), qint64(0));
        // The step lies just past 200 ms: a length of 200 still gives position 0, while 201 gives
        // 100.
        QCOMPARE(firstFramePositionMs(201), qint64(100));
        const QStringList args = VideoFrameSource::ffmpegArguments(QStringLiteral("https://x.example/v.mp4"), 100);
        // The 100 ms become "0.100" seconds. The seek stands before -i because ffmpeg applies an
        // option to the file named after it, so here it seeks in the input.
        QCOMPARE(args.mid(args.indexOf("-ss"), 4), (QStringList{"-ss", "0.100", "-i", "https://x.example/v.mp4"}));
        QVERIFY(!VideoFrameSource::ffmpegArguments(QStringLiteral("file:/tmp/v.mp4"), 0).contains("-ss"));
        QCOMPARE(args.at(args.indexOf("-protocol_whitelist") + 1), QStringLiteral("file,http,https,tcp,tls"));
    }

    // What could be read as an option or another protocol never reaches a decoder.
    void refusesOddSources_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("empty") << "";
        QTest::newRow("option") << "-i /etc/passwd";
        QTest::newRow("relative") << "clips/a.mp4";
        QTest::newRow("other protocol") << "concat:/a.mp4|/b.mp4";
        QTest::newRow("ftp") << "ftp://x.example/a.mp4";
        // The scheme is accepted elsewhere; this row is refused because its origin is not in the
        // policy, which lists the stand alone.
        QTest::newRow("a host that is not the service") << "https://x.example/a.mp4";
    }
    void refusesOddSources()
    {
        QFETCH(QString, source);
        VideoFrameSource frames(QStringLiteral("/usr/bin/ffmpeg"), trustingTheStand());
        frames.request(source, kPoster);
        // Read straight after the request with no wait, so a refusal has to be recorded inside
        // request itself.
        QVERIFY(frames.failed(source, kPoster));
        QCOMPARE(frames.decodesStarted(), 0);
    }

    // H.264/AAC MP4 decodes through Qt Multimedia (gstreamer1.0-plugins-bad), WebM too; neither
    // needs ffmpeg at run time.
    void realFirstFrames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("mp4") << "clip.mp4";
        QTest::newRow("webm") << "clip.webm";
    }
    void realFirstFrames()
    {
        QFETCH(QString, name);
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is not installed: the stand-in cannot make the clip");
        // No ffmpeg path is passed, so the frame has to come from Qt Multimedia even though ffmpeg
        // is installed.
        VideoFrameSource frames(QString(), trustingTheStand());
        QSignalSpy ready(&frames, &VideoFrameSource::ready);
        frames.request(clip(name), kPoster);
        frames.request(clip(name), kPoster); // asked twice, decoded once
        // Decoding needs the event loop, which this macro keeps running until the signal arrives
        // or 20 seconds have passed.
        QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty(), 20000);
        QCOMPARE(frames.decodesStarted(), 1);
        QVERIFY(!frames.failed(clip(name), kPoster));
        const QImage frame = frames.cached(clip(name), kPoster);
        QCOMPARE(frame.size(), kPoster);
        // Four of the twelve hue buckets are enough to tell the test pattern from a blank or
        // single-coloured frame.
        QVERIFY2(distinctColours(frame) >= 4, qPrintable(QString::number(distinctColours(frame))));
        QVERIFY(frames.cacheBytes() > 0 && frames.cacheBytes() <= frames.cacheLimit());
        ImageLoader images;
        saveScreenshot(paintPoster(VideoMessagePoster(video(clip(name)), &frames), images), QStringLiteral("video_first_frame_") + name.section('.', -1));
    }

    void missingClipFailsOnce()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is not installed");
        // A 404 is no video for either decoder: the frame fails and is not asked again.
        VideoFrameSource frames(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")), trustingTheStand());
        QSignalSpy ready(&frames, &VideoFrameSource::ready);
        const QString missing = clip(QStringLiteral("gone/clip.mp4"));
        frames.request(missing, kPoster);
        // The ready signal also announces a failure, so the test waits for it here and learns the
        // outcome from failed.
        QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty(), 40000);
        QVERIFY(frames.failed(missing, kPoster));
        // The failure is remembered by source and size; without that, each repaint of the poster
        // could start another decode.
        frames.request(missing, kPoster);
        QCOMPARE(frames.decodesStarted(), 1);
    }

    // A video whose first frame cannot be had leaves one log line with what went wrong, whichever
    // decoder gave up last.
    void failedFrameLogsItsCause_data()
    {
        QTest::addColumn<bool>("withFfmpeg");
        QTest::newRow("Qt Multimedia alone") << false;
        QTest::newRow("ffmpeg after it") << true;
    }
    void failedFrameLogsItsCause()
    {
        QFETCH(bool, withFfmpeg);
        const QString ffmpeg = withFfmpeg ? QStandardPaths::findExecutable(QStringLiteral("ffmpeg")) : QString();
        if (withFfmpeg && ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        TestSandbox sandbox;
        QFile junk(sandbox.path(QStringLiteral("not-a-video.mp4")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        // Closing flushes the buffered bytes, so the decoder finds the full 4096 on disk.
        junk.close();
        // The capture must exist before the request, or the line under test could be written
        // unseen.
        LogCapture log;
        VideoFrameSource frames(ffmpeg, trustingTheStand());
        QSignalSpy ready(&frames, &VideoFrameSource::ready);
        frames.request(junk.fileName(), kPoster);
        QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty(), 30000);
        QVERIFY(frames.failed(junk.fileName(), kPoster));
        const QString prefix = QStringLiteral("VideoMessagePoster first-frame error: ");
        QStringList lines = log.lines().filter(QStringLiteral("first-frame"));
        // One line is expected in both rows, so a handover between decoders must not log a failure
        // of its own.
        QCOMPARE(lines.size(), 1);
        // Being longer than the prefix proves that some cause follows it; the wording is left open
        // because it depends on the decoder.
        QVERIFY2(lines.first().startsWith(prefix) && lines.first().size() > prefix.size(), qPrintable(lines.first()));
    }

    void posterChoosesItsPicture()
    {
        ImageLoader images(MediaOriginPolicy({QUrl(_server.origin())}));
        // All three posters share this source, so its decode count runs on through the test: 0, 0,
        // then 1.
        VideoFrameSource frames(QString(), trustingTheStand());
        // A thumbnail: no frame is decoded.
        const VideoMessagePoster withThumb(video(clip("a.mp4"), _server.origin() + QStringLiteral("/storage/pictures/wide.png")), &frames);
        // This paint starts the thumbnail's load; the paint after the wait is the one that shows
        // it.
        paintPoster(withThumb, images);
        QTRY_VERIFY(!images.cached(withThumb.thumbnailUrl(), QSize(320, 192)).isNull());
        QCOMPARE(paintPoster(withThumb, images).pixelColor(10, 96), QColor(Qt::red));
        QCOMPARE(frames.decodesStarted(), 0);
        // No address at all: the camera, and nothing is asked for.
        const VideoMessagePoster nothing(video(QString()), &frames);
        QCOMPARE(paintPoster(nothing, images).pixelColor(5, 5), QColor::fromRgba(0xFF111B21));
        QCOMPARE(frames.decodesStarted(), 0);
        // A thumbnail that fails: the first frame is asked for instead.
        const VideoMessagePoster broken(video(clip("b.mp4"), _server.origin() + QStringLiteral("/storage/pictures/missing.png")), &frames);
        paintPoster(broken, images);
        QTRY_VERIFY(images.failed(broken.thumbnailUrl(), QSize(320, 192)));
        // The poster learns of the failed thumbnail when it paints again, and that second paint is
        // what requests the frame.
        paintPoster(broken, images);
        QTRY_COMPARE(frames.decodesStarted(), 1);
    }
};

CORVESSA_TEST(VideoFramesTest)
#include "tst_video_frames.moc"
