#include "platform/media/qt_video_playback.h"
#include "stand_server.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// The stand's own MP4 through Qt Multimedia, headless: it opens with its length, paints frames
// and reports its end once.
class StatusPlaybackTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theStandsClipPlaysToItsEnd()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg makes the clip");
        StandServer stand;
        QVERIFY(stand.start() > 0);
        // The seeded video status is the third; its bytes are made on first request.
        const QUrl clip(stand.origin() + QStringLiteral("/storage/statuses/703"));
        QtVideoPlayback video;
        QSignalSpy opened(&video, &VideoPlayback::opened);
        QSignalSpy frames(&video, &VideoPlayback::frameChanged);
        QSignalSpy finished(&video, &VideoPlayback::finished);
        QSignalSpy failed(&video, &VideoPlayback::failed);
        video.open(clip, false);
        QTRY_VERIFY_WITH_TIMEOUT(opened.size() == 1 || !failed.isEmpty(), 20000);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        QVERIFY(qAbs(opened.first().first().toLongLong() - 3000) < 300);
        QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 20000);
        QVERIFY(!frames.isEmpty());
        QVERIFY(!video.currentFrame().isNull());
        QVERIFY(!stand.requestsTo(QStringLiteral("GET"), QStringLiteral("/storage/statuses/703")).isEmpty());
    }
};

CORVESSA_TEST(StatusPlaybackTest)
#include "tst_status_playback.moc"
