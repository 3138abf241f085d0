/*
 * Checks the step that shrinks a video before upload, along with the path, limit and error-text
 * helpers around it. Table-driven cases pin down the pure functions. The remaining cases run the
 * compression service inside a sandbox, where a file at or under the threshold skips the encoder
 * and a larger one is re-encoded at 720 lines, then at 480 if it is still over the limit. Cases
 * that need a real encoder skip themselves when none is installed. The others use byte-filled
 * files, since only the size matters there.
 */
#include "core/media/video_path.h"
#include "log_capture.h"
#include "services/video_compression_service.h"
#include "test_registry.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString systemEncoder()
{
    // Empty when the search path holds no such program, which is what the skip macro below tests
    // for.
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

// A one-second clip from the encoder's own test sources, at a high quality so that it is
// larger than its re-encoded copy.
QString makeClip(const QString &path, const QString &size = QStringLiteral("320x180"))
{
    QProcess ffmpeg;
    // Both sources are endless, so the one-second limit is what ends the run. The arguments go as
    // a list with no shell between, so a path with spaces needs no quoting, and the output path
    // has to come last.
    ffmpeg.start(systemEncoder(), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=%1:rate=25").arg(size),
                                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440"),
                                   QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"),
                                   QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"), path});
    // A false wait covers both a program that did not start and one still running after 60
    // seconds. It is tested first because the exit code means nothing until the process has
    // finished.
    if (!ffmpeg.waitForFinished(60'000) || ffmpeg.exitCode() != 0)
        qFatal("could not make a test clip: %s", ffmpeg.readAllStandardError().constData());
    return path;
}

// Writes exactly the given number of bytes, none of them video data, so a test can place a file on
// either side of a threshold or limit. The file is closed on return, before the caller has its
// size measured.
QString writeBytes(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(QByteArray(size, 'x'));
    return path;
}

// The text of the `Exception` the task ends with; empty when it succeeds. The exception is
// caught inside a coroutine so the waiting loop always ends.
template <typename Exception>
QString failureText(QCoro::Task<QString> task)
{
    // The lambda captures nothing and takes the task by value, so the coroutine frame owns all it
    // needs once this function has handed it on.
    auto run = [](QCoro::Task<QString> t) -> QCoro::Task<QString> {
        try {
            co_await std::move(t);
        } catch (const Exception &e) {
            co_return e.message();
        }
        // Success gives an empty text, which cannot equal the non-empty messages the tests compare
        // with, so a call that wrongly succeeds fails its comparison.
        co_return QString();
    };
    return await(run(std::move(task)));
}

} // namespace

// A macro because QSKIP returns from the function it is written in; inside a helper function it
// would end only the helper and the test would carry on. It belongs at the top of a test, before
// any clip is made.
#define REQUIRE_ENCODER()                                                          \
    do {                                                                           \
        if (systemEncoder().isEmpty())                                             \
            QSKIP("ffmpeg is not installed; the encoder runs cannot be checked"); \
    } while (false)

class VideoCompressionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void videoPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("video");
        QTest::newRow("mp4") << "/home/a/clip.mp4" << true;
        QTest::newRow("upper-case MOV") << "C:\\clips\\HOLIDAY.MOV" << true;
        QTest::newRow("m4v") << "a.m4v" << true;
        QTest::newRow("hevc") << "a.hevc" << true;
        QTest::newRow("webm") << "a.webm" << true;
        QTest::newRow("picture") << "a.jpg" << false;
        QTest::newRow("no extension") << "movie" << false;
        // Only the last path component counts: the folder ends in .mp4 but the file "readme" has
        // no extension.
        QTest::newRow("folder named like a video") << "/clips.mp4/readme" << false;
    }
    void videoPaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, video);
        QCOMPARE(isVideoPath(path), video);
    }

    void argumentList_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("maxrate");
        QTest::addColumn<QString>("bufsize");
        // The buffer size is twice the peak rate in both rows: 2000k gives 4000k, 800k gives
        // 1600k.
        QTest::newRow("720 lines") << 720 << "2000k" << "4000k";
        QTest::newRow("480 lines") << 480 << "800k" << "1600k";
    }
    void argumentList()
    {
        QFETCH(int, height);
        QFETCH(QString, maxrate);
        QFETCH(QString, bufsize);
        // The order is part of the check. The input path contains a space and must stay one
        // element. In the scale filter, -2 derives the width from the height and keeps it even, as
        // the usual H.264 pixel format requires.
        const QStringList expected{"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", "/in/my clip.mov", "-c:v", "libx264",
                                   "-preset", "veryfast", "-crf", "23", "-maxrate", maxrate, "-bufsize", bufsize, "-vf",
                                   QStringLiteral("scale=-2:%1:force_original_aspect_ratio=decrease:force_divisible_by=2").arg(height),
                                   "-c:a", "aac", "-b:a", "96k", "-ac", "2", "-movflags", "+faststart", "/tmp/x/out.mp4"};
        const QStringList arguments = VideoCompressionService::ffmpegArguments(QStringLiteral("/in/my clip.mov"), height, QStringLiteral("/tmp/x/out.mp4"));
        // Compared before the lists themselves, so a missing or extra argument shows up as a plain
        // count.
        QCOMPARE(arguments.size(), 28);
        QCOMPARE(arguments, expected);
    }

    void limitInMegabytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("mb");
        // 10,485,760 is 10 × 1,048,576, so megabytes here are binary ones.
        QTest::newRow("chat limit") << qint64(10'485'760) << 10;
        // A tiny limit shows as 1 rather than 0, so the message never reads "max 0 MB".
        QTest::newRow("one byte") << qint64(1) << 1;
        // 1,572,864 / 1,048,576 = 1.5, which becomes 2.
        QTest::newRow("half rounds up") << qint64(1'572'864) << 2;
        // 5 GiB is 5,120 MB, and the shown figure stops at 999.
        QTest::newRow("5 GiB") << qint64(5) * 1024 * 1024 * 1024 << 999;
    }
    void limitInMegabytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(int, mb);
        QCOMPARE(VideoTooLargeException::maxMB(bytes), mb);
    }

    void errorTexts()
    {
        QCOMPARE(VideoTooLargeException(10'485'760).message(), QStringLiteral("This video is still too large to post (max 10 MB). Try a shorter clip."));
        QCOMPARE(FfmpegNotFoundException().message(),
                 QStringLiteral("Can't compress this video (FFmpeg not found). Install FFmpeg or try a shorter clip."));
        // The inner "Exception: " marker is dropped while the text on both sides of it stays.
        QCOMPARE(unwrapExceptionMessage(std::make_exception_ptr(CorvessaException("Failed to send message: Exception: Upload failed"))),
                 QStringLiteral("Failed to send message: Upload failed"));
        QCOMPARE(unwrapExceptionMessage(std::make_exception_ptr(FfmpegNotFoundException())), FfmpegNotFoundException().message());
        // The status code inside the message selects the "too large" wording, and the second
        // argument supplies the noun, here "photo".
        QCOMPARE(friendlyVideoUploadError(std::make_exception_ptr(CorvessaException("HTTP 413")), "photo"),
                 QStringLiteral("This photo is too large to post. Try a shorter clip."));
        QCOMPARE(friendlyVideoUploadError(std::make_exception_ptr(CorvessaException("Connection refused")), "video"),
                 QStringLiteral("Couldn't post this video. Check your connection and try again."));
        // A message matching neither case above falls back to the general wording.
        QCOMPARE(friendlyVideoUploadError(std::make_exception_ptr(CorvessaException("boom")), "video"),
                 QStringLiteral("Couldn't post this video. Please try again."));
    }

    void uploadLimits_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("statusSeconds");
        QTest::addColumn<qint64>("feedBytes");
        // A payload that is not an object yields the defaults: 180 seconds and 209,715,200 bytes
        // (200 × 1,048,576).
        QTest::newRow("not an object") << QByteArray("[1]") << 180 << qint64(209'715'200);
        QTest::newRow("wrapped in data") << QByteArray(R"({"data":{"status":{"max_duration":60},"world_feed":{"max_size":1000}}})") << 60 << qint64(1000);
        QTest::newRow("fraction truncated") << QByteArray(R"({"status":{"max_duration":90.7}})") << 90 << qint64(209'715'200);
        // Zero counts as no limit given, so the default of 180 applies instead of refusing every
        // video.
        QTest::newRow("zero") << QByteArray(R"({"status":{"max_duration":0}})") << 180 << qint64(209'715'200);
        // Numbers sent as strings are ignored rather than converted: "60" gives 180, not 60.
        QTest::newRow("text") << QByteArray(R"({"status":{"max_duration":"60"},"world_feed":{"max_size":"5"}})") << 180 << qint64(209'715'200);
        QTest::newRow("no duration") << QByteArray(R"({"status":{}})") << 180 << qint64(209'715'200);
    }
    void uploadLimits()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, statusSeconds);
        QFETCH(qint64, feedBytes);
        // The value is built from whichever kind the document holds, so the array row reaches the
        // parser as an array and not as an empty object.
        const auto limits = parseUploadLimitsPayload(QJsonDocument::fromJson(body).isObject() ? QJsonValue(QJsonDocument::fromJson(body).object())
                                                                                              : QJsonValue(QJsonDocument::fromJson(body).array()));
        QCOMPARE(uploadLimitDurationSeconds(limits, QStringLiteral("status")), statusSeconds);
        QCOMPARE(uploadLimitBytes(limits), feedBytes);
    }

    // Files at or under the threshold never reach the encoder; the search does not even run.
    void underThreshold()
    {
        TestSandbox sandbox;
        VideoCompressionService service({sandbox.path(QStringLiteral("no-such-ffmpeg"))}, sandbox.clock());
        const QString small = writeBytes(sandbox.path(QStringLiteral("small.mp4")), 7000);
        // The arguments are the file, the upload limit and the compression threshold. 7,000 bytes
        // is under both, so the same path comes back.
        QCOMPARE(await(service.compressVideo(small, 10'000, 8000)), small);
        // Being under the threshold does not excuse a file from the limit: 7,000 is over 5,000, so
        // it is refused without an encoding attempt.
        QCOMPARE(failureText<VideoTooLargeException>(service.compressVideo(small, 5000, 8000)),
                 VideoTooLargeException(5000).message());
        QVERIFY(!service.isEncoderResolved());
        QVERIFY(QFileInfo::exists(small));
        // A missing file is handed back for the upload to report.
        QCOMPARE(await(service.compressVideo(sandbox.path(QStringLiteral("gone.mp4")), 10'000, 8000)), sandbox.path(QStringLiteral("gone.mp4")));
    }

    void noEncoder()
    {
        TestSandbox sandbox;
        VideoCompressionService service({sandbox.path(QStringLiteral("no-such-ffmpeg")), QStringLiteral("corvessa-no-such-encoder")}, sandbox.clock());
        const QString big = writeBytes(sandbox.path(QStringLiteral("big.mp4")), 20'000);
        // 20,000 bytes is over the 8,000 threshold and the 10,000 limit, so only an encoder could
        // have helped, and the error names the missing encoder rather than the size.
        QCOMPARE(failureText<FfmpegNotFoundException>(service.compressVideo(big, 10'000, 8000)), FfmpegNotFoundException().message());
        // Resolved means the search has run, not that it found something; the empty path on the
        // next line is the other half of that state.
        QVERIFY(service.isEncoderResolved());
        QVERIFY(!service.encoderPath());
        // Within the limit it goes up unchanged.
        LogCapture log;
        QCOMPARE(await(service.compressVideo(big, 30'000, 8000)), big);
        QVERIFY(log.anyStartsWith(QStringLiteral("⚠️ FFmpeg not found — uploading original")));
    }

    void encoderFoundOnPath()
    {
        REQUIRE_ENCODER();
        TestSandbox sandbox;
        // The first candidate does not exist in the sandbox, so the search has to move on to the
        // bare name and look it up on the search path.
        VideoCompressionService service({sandbox.path(QStringLiteral("ffmpeg")), QStringLiteral("ffmpeg")}, sandbox.clock());
        const QString big = writeBytes(sandbox.path(QStringLiteral("big.mp4")), 20'000);
        // Not a video the encoder can read: the run fails and the file within the limit is kept.
        LogCapture log;
        QCOMPARE(await(service.compressVideo(big, 30'000, 8000)), big);
        QCOMPARE(service.encoderPath().value_or(QString()), systemEncoder());
        QVERIFY(log.anyStartsWith(QStringLiteral("⚠️ FFmpeg exit ")));
        // The failed run must leave no partial output behind.
        QVERIFY(QDir(service.outputDirectory()).isEmpty());
        // Over the limit the failed run means the video cannot be posted.
        QCOMPARE(failureText<VideoTooLargeException>(service.compressVideo(big, 10'000, 8000)), VideoTooLargeException(10'000).message());
        // Handing out the remembered encoder keeps it for the next video.
        QCOMPARE(service.encoderPath().value_or(QString()), systemEncoder());
        QCOMPARE(failureText<VideoTooLargeException>(service.compressVideo(big, 10'000, 8000)), VideoTooLargeException(10'000).message());
    }

    void reencodesAboveThreshold()
    {
        REQUIRE_ENCODER();
        TestSandbox sandbox;
        VideoCompressionService service(VideoCompressionService::defaultEncoderCandidates(), sandbox.clock());
        const QString clip = makeClip(sandbox.path(QStringLiteral("clip.mp4")));
        const qint64 size = QFileInfo(clip).size();
        // A limit of four times the clip's size leaves room for the first attempt, while the
        // threshold of 1,000 bytes makes sure the encoder is used.
        const QString result = await(service.compressVideo(clip, size * 4, 1000));
        // A failed run within the limit would hand back the original path, so a different path
        // shows that the encoder's output was used.
        QVERIFY(result != clip);
        QVERIFY(QFileInfo::exists(clip));
        QCOMPARE(QFileInfo(result).absolutePath(), QFileInfo(service.outputDirectory()).absoluteFilePath());
        QVERIFY(QFileInfo(result).fileName().startsWith(QStringLiteral("cv720_")));
        QVERIFY(QFileInfo(result).fileName().endsWith(QStringLiteral(".mp4")));
        QVERIFY(QFileInfo(result).size() < size);
        QVERIFY(QFileInfo(result).size() >= 1024);
        // The directory is the user's alone.
        QCOMPARE(QFileInfo(service.outputDirectory()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFileDevice::Permissions());
    }

    // Too large even after the first attempt: a second at 480 lines, then refused, and neither
    // attempt is left behind.
    void retriesAt480Lines()
    {
        REQUIRE_ENCODER();
        TestSandbox sandbox;
        VideoCompressionService service(VideoCompressionService::defaultEncoderCandidates(), sandbox.clock());
        const QString clip = makeClip(sandbox.path(QStringLiteral("clip.mp4")));
        LogCapture log;
        // A limit of 1,100 bytes is too small for either attempt at this clip, which forces the
        // second run and then the refusal.
        QCOMPARE(failureText<VideoTooLargeException>(service.compressVideo(clip, 1100, 1000)), VideoTooLargeException(1100).message());
        QVERIFY(log.anyStartsWith(QStringLiteral("🎥 Still ")));
        QVERIFY(log.anyStartsWith(QStringLiteral("✅ Video compressed: ")));
        QVERIFY(QDir(service.outputDirectory()).isEmpty());
        QVERIFY(QFileInfo::exists(clip));
    }

    // Two jobs asked for together run in call order: the small second one starts only after the
    // first one's encoder runs, even though it needs no encoder, and the first one's failure
    // does not block it.
    void jobsRunInCallOrder()
    {
        REQUIRE_ENCODER();
        TestSandbox sandbox;
        VideoCompressionService service(VideoCompressionService::defaultEncoderCandidates(), sandbox.clock());
        const QString clip = makeClip(sandbox.path(QStringLiteral("clip.mp4")));
        const QString small = writeBytes(sandbox.path(QStringLiteral("small.mp4")), 500);
        LogCapture log;
        bool secondDone = false;
        bool secondWaited = false;
        auto both = [&]() -> QCoro::Task<> {
            // A QCoro task starts running when it is called, not when it is awaited, so the first
            // job is already under way before the second is asked for.
            auto a = service.compressVideo(clip, 1100, 1000);
            // A named closure: a coroutine lambda must outlive its frame.
            auto second = [&]() -> QCoro::Task<> {
                co_await service.compressVideo(small, 10'000, 1000);
                secondDone = true;
            };
            auto b = second();
            // Read straight after the call: had the second job not queued behind the first, it
            // could have finished at once, as it needs no encoder, and this would be false.
            secondWaited = !secondDone;
            // The first job is meant to fail. Letting the exception out here would leave the
            // second task unawaited and destroy the closure it runs from.
            try {
                co_await std::move(a);
            } catch (const VideoTooLargeException &) {
            }
            co_await std::move(b);
        };
        await(both());
        QVERIFY(secondWaited);
        QVERIFY(secondDone);
        const QStringList lines = log.lines();
        // A pattern has to match the whole line in this search, hence the trailing wildcard.
        const qsizetype lastEncoderLine = lines.lastIndexOf(QRegularExpression(QStringLiteral("✅ Video compressed.*")));
        // The 500-byte file is logged as 0.0MB, and the last such line is the second job's start.
        const qsizetype secondStart = lines.lastIndexOf(QStringLiteral("🎥 Compress video: 0.0MB"));
        // Needed before the order check: a missing line gives -1, and a second start at 0 or later
        // would then pass as being after it.
        QVERIFY(lastEncoderLine >= 0);
        QVERIFY2(secondStart > lastEncoderLine, qPrintable(lines.join(u'\n')));
    }
};

CORVESSA_TEST(VideoCompressionTest)
#include "tst_video_compression.moc"
