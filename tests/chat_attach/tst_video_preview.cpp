/*
 * Makes a two-second silent clip with ffmpeg, opens the send preview on two pictures and that
 * clip, and checks that the video waits for a tap, pauses on the next one and is destroyed once
 * another page shows. A coroutine awaits the dialog while the test body drives it through the
 * event loop; the two share a PreviewRun, which tells when the dialog has ended. Without ffmpeg
 * the test is skipped.
 */
#include "chat_attach_fixture.h"
#include "features/chats/ui/media_preview/desktop_media_preview_dialog.h"
#include "features/chats/ui/media_preview/media_preview_pager.h"
#include "features/chats/ui/media_preview/video_preview_widget.h"
#include "test_registry.h"
#include "widgets/centred_modal.h"

#include <QAbstractButton>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

namespace {

struct PreviewRun {
    bool done = false;
    std::optional<MediaSendRequest> result;
};

} // namespace

// A real clip played in the send preview, in a program of its own: GStreamer's playback threads
// are still winding down when the process ends, which the leak check cannot stop safely.
class TestVideoPreview : public QObject {
    Q_OBJECT

    QString picture(const QString &name)
    {
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(QColor(0xFF4CAF50));
        const QString path = _fixture->sandbox.path(name);
        image.save(path, "PNG");
        return path;
    }

    std::unique_ptr<ChatAttachFixture> _fixture;

private Q_SLOTS:
    void init() { _fixture = std::make_unique<ChatAttachFixture>(); }
    void cleanup() { _fixture.reset(); }

    void videoPagePlaysOnTapAndIsReleasedWhenLeft()
    {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        const QString clip = _fixture->sandbox.path(QStringLiteral("clip.mp4"));
        QProcess make;
        // Picture only: no audio thread outlives the test.
        make.start(ffmpeg, {"-y", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "2", "-pix_fmt", "yuv420p", clip});
        // False when ffmpeg fails to start or runs past a minute; a run that ended with an error
        // shows only in the exit code.
        QVERIFY(make.waitForFinished(60000));
        QCOMPARE(make.exitCode(), 0);

        auto run = std::make_shared<PreviewRun>();
        // The lambda captures nothing: its closure dies with this statement, while parameters live
        // in the coroutine's frame across the co_await.
        [](ChatAttachFixture &f, QStringList list, std::shared_ptr<PreviewRun> end) -> QCoro::Task<> {
            end->result = co_await DesktopMediaPreviewDialog::show(&f.window, f.sandbox.prefs(), f.images.get(), list);
            end->done = true;
        }(*_fixture, {picture("a.png"), picture("b.png"), clip}, run);
        QTRY_VERIFY(CentredModal::topOf(&_fixture->window));
        auto *dialog = qobject_cast<DesktopMediaPreviewDialog *>(CentredModal::topOf(&_fixture->window)->content());
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Send media"));
        // Pages count from 0, so after a.png and b.png the clip is page 2.
        dialog->goToPage(2, false);
        // QPointer turns null when the widget is destroyed, which the release check below relies
        // on.
        QPointer<VideoPreviewWidget> video = qobject_cast<VideoPreviewWidget *>(dialog->pager()->currentPage());
        QVERIFY(video);
        QTRY_VERIFY_WITH_TIMEOUT(video->isReady(), 15000);
        QVERIFY(!video->isPlaying());
        video->playButton()->click();
        QTRY_VERIFY(video->isPlaying());
        // At 10 frames a second, 300 ms is about three frames, well inside the two-second clip.
        QTest::qWait(300);
        saveScreenshot(dialog->window(), QStringLiteral("media_preview_album_video_light"));
        video->playButton()->click();
        QVERIFY(!video->isPlaying());
        dialog->goToPage(0, false);
        QTRY_VERIFY(!video);
        dialog->cancelButton()->click();
        QTRY_VERIFY(run->done);
    }

};

CORVESSA_TEST(TestVideoPreview)
#include "tst_video_preview.moc"
