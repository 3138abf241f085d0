/*
 * Drives the trimmer panel with a fake prober, engine and player on a sandbox clock, then runs the
 * FFmpeg engine and prober against the real tools when those are on PATH. A typical panel test
 * builds a TrimmerRun, calls open() to let the fake player report its video, places a range,
 * starts an export and advances the clock to finish it. Because the test moves the clock itself,
 * progress can be caught exactly half way. Results that come through the event loop are polled
 * with the QTRY macros. Toasts go through static SnackbarHelper state, which a TrimmerRun sets up
 * and clears again.
 */
#include "core/async/clock.h"
#include "platform/media/fake_trim_engine.h"
#include "platform/media/fake_video_playback.h"
#include "platform/media/media_tool_process.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/snackbar_helper.h"
#include "widgets/video_trimmer/trim_range_slider.h"
#include "widgets/video_trimmer/video_trimmer_widget.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The panel in a window, on a fake prober, engine and player, in virtual time.
struct TrimmerRun {
    // The engine takes its clock from the sandbox in the initialiser list, which works only
    // because sandbox is declared before engine.
    explicit TrimmerRun(int maxSeconds = 180, bool dark = false, std::optional<QString> probeFailure = std::nullopt) : engine(sandbox.clock())
    {
        // The failure has to be in place before the panel is built below, since the panel is given
        // the prober in its constructor and may use it from then on.
        prober.failure = std::move(probeFailure);
        window.resize(720, 760);
        // The root window and the clock are static settings shared by the whole process, so they
        // are pointed at this run's members here and reset in the destructor.
        SnackbarHelper::setRootWindow(&window);
        SnackbarHelper::setClock(&sandbox.clock());
        // The panel gets pointers to the fakes, and its two callbacks only record: a finished file
        // is appended to trimmed, a cancel raises cancels. Tests read those two members instead of
        // watching the panel.
        panel = new VideoTrimmerWidget({.prober = &prober, .engine = &engine, .videos = &videos}, QStringLiteral("/videos/harbour.mp4"), maxSeconds,
                                       [this](const QString &file) { trimmed.append(file); }, [this] { ++cancels; }, dark, &window);
        panel->setGeometry(80, 40, 560, 680);
        window.show();
    }
    // The body runs before any member is destroyed, so the toast is removed while its window and
    // clock still exist, and no dangling pointer stays behind in SnackbarHelper for the next test.
    ~TrimmerRun()
    {
        SnackbarHelper::removeCurrent();
        SnackbarHelper::setRootWindow(nullptr);
        SnackbarHelper::setClock(nullptr);
    }
    // The player opens the video: the panel is ready.
    bool open(qint64 durationMs = 200'000)
    {
        // The player is not there as soon as the panel is built, so this runs the event loop until
        // the factory has made one, for at most 5 s. The false result lets callers fail at
        // QVERIFY(run.open()) instead of reading first() of an empty list.
        if (!QTest::qWaitFor([this] { return !videos.made.isEmpty(); }, 5000))
            return false;
        // The default length of 200 s is longer than the default maximum of 180 s, so a plain
        // open() gives a range that is cut short and leaves 20 s to slide in.
        videos.made.first()->reportOpened(durationMs);
        return QTest::qWaitFor([this] { return panel->isInitialized(); }, 5000);
    }

    // Declaration order matters here: members are destroyed in reverse, so the window and its
    // child panel go first, then the fakes the panel points to, and the sandbox with its clock
    // last.
    TestSandbox sandbox;
    FakeMediaProber prober;
    FakeTrimEngine engine;
    FakeVideoPlaybackFactory videos;
    QWidget window;
    // Owned by window through the Qt parent, so it is never deleted by hand.
    VideoTrimmerWidget *panel = nullptr;
    QStringList trimmed;
    int cancels = 0;
};

// A clip made by ffmpeg in `folder`: `seconds` of test pattern at `size` with a tone.
QString makeClip(const QString &folder, const QString &name, int seconds, QSize size)
{
    const QString path = QDir(folder).filePath(name);
    QProcess ffmpeg;
    // Both lavfi sources are endless, so -t, placed after the inputs, sets the length of the
    // output. The pixel format is forced because testsrc delivers RGB and libx264 would otherwise
    // pick a less common 4:4:4 format. The "file:" prefix makes ffmpeg read the rest as a plain
    // path, whatever characters the name holds.
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                                            QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("testsrc=size=%1x%2:rate=10").arg(size.width()).arg(size.height()), QStringLiteral("-f"),
                                            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440"), QStringLiteral("-t"),
                                            QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                                            QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
                                            QStringLiteral("aac"), QStringLiteral("-shortest"), QStringLiteral("file:") + path});
    ffmpeg.waitForFinished(120'000);
    // An empty string tells the caller that ffmpeg ended with an error; the caller checks for it
    // before using the clip.
    return ffmpeg.exitCode() == 0 ? path : QString();
}

} // namespace

// The video trimmer: which ranges the slider allows, what the length box and the buttons say,
// the export with its progress and failures, and the FFmpeg engine on real clips.
class VideoTrimmerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row applies moves ("start:ms", "end:ms", "slide:ms", "place:from,to") to a fresh
    // range and checks where its edges end.
    void theRangeKeepsItsRules_data()
    {
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<int>("maxSeconds");
        QTest::addColumn<QString>("moves");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        // With no moves the row checks the opening range, which is the shorter of video and
        // maximum: 180 s of a 200 s video, but all of a 60 s one.
        QTest::newRow("200 s against 180 opens at 0-180 s") << qint64(200'000) << 180 << "" << qint64(0) << qint64(180'000);
        QTest::newRow("60 s against 180 opens whole") << qint64(60'000) << 180 << "" << qint64(0) << qint64(60'000);
        QTest::newRow("the end cannot widen past the maximum") << qint64(200'000) << 180 << "end:200000" << qint64(0) << qint64(180'000);
        // The slide first turns 0-180 s into 20-200 s. Moving the start to 0 would then make 200
        // s, so it is held at 200 - 180 = 20 s.
        QTest::newRow("the start cannot widen past the maximum") << qint64(200'000) << 180 << "slide:20000;start:0" << qint64(20'000) << qint64(200'000);
        // The 180 s length is kept, so the latest possible start in a 200 s video is 20 s, and
        // asking for 50 s ends there.
        QTest::newRow("sliding keeps the length inside the video") << qint64(200'000) << 180 << "slide:50000" << qint64(20'000) << qint64(200'000);
        QTest::newRow("sliding before 0 stops at 0") << qint64(200'000) << 180 << "slide:20000;slide:-5000" << qint64(0) << qint64(180'000);
        // The shortest range is one second: with the end at 30 s, a start asked for at 29.8 s is
        // held at 29 s. The next row is the mirror case, where the end is held at 11 s.
        QTest::newRow("the start stops a second before the end") << qint64(200'000) << 180 << "end:30000;start:29800" << qint64(29'000) << qint64(30'000);
        QTest::newRow("the end stops a second after the start") << qint64(200'000) << 180 << "start:10000;end:500" << qint64(10'000) << qint64(11'000);
        QTest::newRow("narrowing to 59.6 s") << qint64(200'000) << 180 << "start:10000;end:69600" << qint64(10'000) << qint64(69'600);
        // The video is shorter than the one-second minimum, so neither handle has room to move and
        // both moves leave 0-500 ms as it was.
        QTest::newRow("a half-second clip is kept whole") << qint64(500) << 180 << "start:400;end:0" << qint64(0) << qint64(500);
        // Unlike the handles, place() is limited only by the video and not by the maximum. This is
        // how the tests below bring the panel into its "too long" state.
        QTest::newRow("placing may exceed the maximum") << qint64(200'000) << 180 << "place:0,181000" << qint64(0) << qint64(181'000);
        QTest::newRow("placing stays inside the video") << qint64(200'000) << 180 << "place:-10,250000" << qint64(0) << qint64(200'000);
    }
    void theRangeKeepsItsRules()
    {
        QFETCH(qint64, duration);
        QFETCH(int, maxSeconds);
        QFETCH(QString, moves);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        // The LL suffix makes the product 64-bit before it is passed on as milliseconds.
        TrimRange range(duration, maxSeconds * 1000LL);
        // Moves are applied in the order written, each to the result of the one before.
        // SkipEmptyParts turns an empty string into no moves at all rather than one empty move.
        for (const QString &move : moves.split(u';', Qt::SkipEmptyParts)) {
            const QString kind = move.section(u':', 0, 0);
            const QString value = move.section(u':', 1);
            // Only three kinds are compared by name, and anything else is read as a placement. A
            // new kind of move therefore needs its own branch, or it would be parsed as "from,to".
            if (kind == QLatin1String("start"))
                range.moveStart(value.toLongLong());
            else if (kind == QLatin1String("end"))
                range.moveEnd(value.toLongLong());
            else if (kind == QLatin1String("slide"))
                range.slideTo(value.toLongLong());
            else
                range.place(value.section(u',', 0, 0).toLongLong(), value.section(u',', 1).toLongLong());
        }
        QCOMPARE(range.startMs(), start);
        QCOMPARE(range.endMs(), end);
    }

    void theLengthBoxAndTheConfirmButtonFollowTheRange_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("confirm");
        const QStringList fits{"Selected Duration:", "3m 0s", "Max allowed: 3m 0s"};
        const QStringList over{"Selected Duration:", "3m 1s", "Max allowed: 3m 0s", "Please adjust trim range to 3m 0s or less"};
        QTest::newRow("0-180 s") << qint64(0) << qint64(180'000) << fits << "Trim & Continue";
        // The box shows whole seconds, rounded to the nearest: 59.6 s becomes 60 and is written as
        // "1m 0s", while 59.4 s in the next row becomes "0m 59s".
        QTest::newRow("59.6 s rounds up") << qint64(0) << qint64(59'600) << QStringList{"Selected Duration:", "1m 0s", "Max allowed: 3m 0s"}
                                          << "Trim & Continue";
        QTest::newRow("59.4 s rounds down") << qint64(0) << qint64(59'400) << QStringList{"Selected Duration:", "0m 59s", "Max allowed: 3m 0s"}
                                            << "Trim & Continue";
        // The limit is tested on the rounded seconds: 180.4 s rounds to 180 and is accepted
        // although it is 400 ms over. At 180.5 s, two rows down, it rounds to 181 and is refused.
        QTest::newRow("180.4 s is 3m 0s") << qint64(10'000) << qint64(190'400) << fits << "Trim & Continue";
        QTest::newRow("181 s is too long") << qint64(0) << qint64(181'000) << over << "Duration too long";
        QTest::newRow("180.5 s rounds to too long") << qint64(0) << qint64(180'500) << over << "Duration too long";
        QTest::newRow("75 s") << qint64(5'000) << qint64(80'000) << QStringList{"Selected Duration:", "1m 15s", "Max allowed: 3m 0s"} << "Trim & Continue";
    }
    void theLengthBoxAndTheConfirmButtonFollowTheRange()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QStringList, lines);
        QFETCH(QString, confirm);
        TrimmerRun run;
        QVERIFY(run.open());
        // The range is placed directly and not dragged, because the handles would stop at the
        // maximum and the "too long" rows could not be reached.
        run.panel->placeRange(start, end);
        QCOMPARE(run.panel->lengthLines(), lines);
        QCOMPARE(run.panel->confirmButton()->text(), confirm);
        const bool tooLong = confirm == QLatin1String("Duration too long");
        QCOMPARE(run.panel->confirmButton()->isEnabled(), !tooLong);
        // A press on a disabled button exports nothing.
        run.panel->trimVideo();
        // trimVideo() is called as a method, so the disabled button does not stand in its way; the
        // panel itself has to refuse a range that is too long.
        QCOMPARE(run.engine.exports.isEmpty(), tooLong);
        // Lets an accepted export run to its end before the panel is destroyed. In the refused
        // rows nothing is running and the check below passes at once.
        run.sandbox.clock().advance(run.engine.exportMs);
        QTRY_VERIFY(!run.panel->isExporting());
    }

    void itOpensAt0To180WithFramesAndAPlayingPreview()
    {
        TrimmerRun run;
        QVERIFY(!run.panel->isInitialized());
        QVERIFY(run.open());
        QCOMPARE(run.prober.probed, QStringList{"/videos/harbour.mp4"});
        QCOMPARE(run.videos.made.first()->calls, QStringList{"open file:///videos/harbour.mp4"});
        QCOMPARE(run.panel->range().startMs(), 0);
        QCOMPARE(run.panel->range().endMs(), 180'000);
        QCOMPARE(run.panel->lengthLines(), (QStringList{"Selected Duration:", "3m 0s", "Max allowed: 3m 0s"}));
        QVERIFY(run.panel->confirmButton()->isEnabled());
        // The thumbnails arrive some time after the panel is ready, hence the polling.
        QTRY_VERIFY(run.panel->slider()->hasFrames());
        // The preview loops over the whole video.
        run.videos.made.first()->reportEnd();
        // The first call was the open checked above, so reaching the end of the video must have
        // led to exactly one more call on the player.
        QCOMPARE(run.videos.made.first()->calls.size(), 2);
    }

    void draggingTheEndHandleCannotWidenPastTheMaximum()
    {
        TrimmerRun run;
        QVERIFY(run.open());
        TrimRangeSlider *slider = run.panel->slider();
        // xOf() gives the edge of the range, and the end handle lies to the left of it. Half a
        // handle width back from the edge, at half the height of the strip, hits its middle.
        const QPoint handle(static_cast<int>(slider->xOf(180'000)) - TrimRangeSlider::kHandleWidth / 2, TrimRangeSlider::kStripHeight / 2);
        QTest::mousePress(slider, Qt::LeftButton, {}, handle);
        QTest::mouseMove(slider, QPoint(slider->width() - 2, handle.y()));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 2, handle.y()));
        QCOMPARE(run.panel->range().endMs(), 180'000);
        // Pulling it back in narrows the range, and the length box follows.
        const QPoint inward(static_cast<int>(slider->xOf(60'000)), handle.y());
        // The same point still hits the handle, since the outward drag above left the end at 180
        // s.
        QTest::mousePress(slider, Qt::LeftButton, {}, handle);
        QTest::mouseMove(slider, inward);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, inward);
        // The panel is 560 pixels wide, so one pixel of the slider stands for at least 200000 /
        // 560, about 357 ms. The drag cannot land on 60 s exactly, and one second of slack covers
        // that.
        QVERIFY(qAbs(run.panel->range().endMs() - 60'000) < 1000);
        // For the same reason the expected text is worked out from the end that was really
        // reached: just under or over a minute could read differently.
        QCOMPARE(run.panel->lengthLines().at(1), TrimRange::formatDuration(TrimRange::selectedSeconds(0, run.panel->range().endMs())));
    }

    void anExportShowsProgressAndHandsTheFileOver()
    {
        TrimmerRun run;
        QVERIFY(run.open());
        run.panel->placeRange(10'000, 40'000);
        run.panel->trimVideo();
        // The fake engine notes each export as path, start and end in milliseconds, so this proves
        // the placed range is what reaches the encoder.
        QCOMPARE(run.engine.exports, QStringList{"/videos/harbour.mp4 10000-40000"});
        QVERIFY(run.panel->isExporting());
        // While a file is being written both bottom buttons are locked and only the close button
        // still works; the next test presses it.
        QVERIFY(!run.panel->cancelButton()->isEnabled());
        QVERIFY(!run.panel->confirmButton()->isEnabled());
        QVERIFY(run.panel->closeButton()->isEnabled());
        // A second press while writing starts nothing.
        run.panel->trimVideo();
        QCOMPARE(run.engine.exports.size(), 1);
        run.sandbox.clock().advance(run.engine.exportMs / 2);
        QTRY_COMPARE(run.panel->exportProgress(), 0.5);
        QVERIFY(run.trimmed.isEmpty());
        // Half the time has already passed, so another full exportMs is certain to go beyond the
        // end of the export.
        run.sandbox.clock().advance(run.engine.exportMs);
        QTRY_COMPARE(run.trimmed, QStringList{"/tmp/trimmed.mp4"});
        QVERIFY(!run.panel->isExporting());
        QCOMPARE(run.cancels, 0);
    }

    void theCloseButtonCancelsEvenWhileExporting()
    {
        TrimmerRun run;
        QVERIFY(run.open());
        run.panel->trimVideo();
        run.panel->closeButton()->click();
        // The cancel is reported within the click itself, without waiting for the export to end.
        QCOMPARE(run.cancels, 1);
        // The clock is moved on so that the fake export still finishes and the panel leaves its
        // exporting state before the run is torn down.
        run.sandbox.clock().advance(run.engine.exportMs);
        QTRY_VERIFY(!run.panel->isExporting());
    }

    void aFailedOrEmptyExportLeavesThePanelReady_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("toast");
        QTest::newRow("encoder fails") << "Invalid data found when processing input" << "Failed to trim video: Invalid data found when processing input";
        // No error text stands for an export that succeeds but returns an empty path. The panel
        // must then stay open without a toast and without handing over a file.
        QTest::newRow("empty path") << "" << "";
    }
    void aFailedOrEmptyExportLeavesThePanelReady()
    {
        QFETCH(QString, failure);
        QFETCH(QString, toast);
        TrimmerRun run;
        QVERIFY(run.open());
        if (failure.isEmpty())
            run.engine.exportResult.clear();
        else
            run.engine.exportFailure = failure;
        run.panel->trimVideo();
        run.sandbox.clock().advance(run.engine.exportMs);
        QTRY_VERIFY(!run.panel->isExporting());
        QCOMPARE(shownToast(), toast);
        QVERIFY(run.trimmed.isEmpty());
        QCOMPARE(run.cancels, 0);
        // Both buttons must be usable again, so that the user can retry or leave after the
        // failure.
        QVERIFY(run.panel->confirmButton()->isEnabled());
        QVERIFY(run.panel->cancelButton()->isEnabled());
    }

    void aVideoThatCannotLoadSaysSoAndCancels_data()
    {
        QTest::addColumn<bool>("proberFails");
        QTest::newRow("the prober fails") << true;
        QTest::newRow("the player fails") << false;
    }
    void aVideoThatCannotLoadSaysSoAndCancels()
    {
        QFETCH(bool, proberFails);
        // The prober's failure goes in through the constructor, because the panel is built there.
        // The explicit std::optional gives both branches of the conditional a common type, which a
        // bare QString and std::nullopt do not have.
        TrimmerRun run(180, false, proberFails ? std::optional<QString>(QStringLiteral("moov atom not found")) : std::nullopt);
        if (!proberFails) {
            QTRY_VERIFY(!run.videos.made.isEmpty());
            run.videos.made.first()->reportFailure(QStringLiteral("Could not demultiplex stream."));
        }
        // Either failure must cancel exactly once and show the same prefix followed by the reason
        // from the part that failed.
        QTRY_COMPARE(run.cancels, 1);
        QCOMPARE(shownToast(), proberFails ? QStringLiteral("Failed to load video: moov atom not found")
                                           : QStringLiteral("Failed to load video: Could not demultiplex stream."));
        QVERIFY(!run.panel->isInitialized());
    }

    void pickClosesItsDialogWithTheFileOrNothing()
    {
        TestSandbox sandbox;
        FakeMediaProber prober;
        FakeTrimEngine engine(sandbox.clock());
        // With a duration of zero the export finishes without the clock being advanced.
        engine.exportMs = 0;
        FakeVideoPlaybackFactory videos;
        QWidget window;
        window.resize(900, 800);
        window.show();
        for (const bool confirm : {true, false}) {
            // The result lives in a shared_ptr, so the coroutine and the test both keep it alive.
            // It stays empty when the dialog is cancelled, which is why done->done is asked
            // separately to learn that pick() has returned.
            auto pending = std::make_shared<std::optional<QString>>();
            // The lambda captures nothing and takes all it needs as parameters. Parameters are
            // kept in the coroutine's frame, whereas captures would vanish with the temporary
            // lambda at the first suspension.
            auto done = startPending([](QWidget *w, VideoTrimmerWidget::Deps deps, std::shared_ptr<std::optional<QString>> out) -> QCoro::Task<> {
                *out = co_await VideoTrimmerWidget::pick(w, deps, QStringLiteral("/videos/long.mp4"), 180, false);
            }(&window, {.prober = &prober, .engine = &engine, .videos = &videos}, pending));
            QTRY_VERIFY(!videos.made.isEmpty() && videos.made.last());
            videos.made.last()->reportOpened(200'000);
            CentredModal *modal = CentredModal::topOf(&window);
            QVERIFY(modal);
            auto *panel = qobject_cast<VideoTrimmerWidget *>(modal->content());
            QVERIFY(panel);
            QTRY_VERIFY(panel->isInitialized());
            if (confirm)
                panel->confirmButton()->click();
            else
                panel->cancelButton()->click();
            QTRY_VERIFY(done->done);
            QCOMPARE(pending->has_value(), confirm);
            if (confirm)
                QCOMPARE(**pending, QStringLiteral("/tmp/trimmed.mp4"));
            // Without this, the second round would find the player of the first dialog and not
            // wait for its own.
            videos.made.clear();
        }
    }

    void looksInBothThemes_data()
    {
        addThemeRows();
    }
    void looksInBothThemes()
    {
        const ThemeRow theme = themeRow();
        TrimmerRun run(180, theme.dark);
        QPalette ground = run.window.palette();
        ground.setColor(QPalette::Window, theme.dark ? QColor(0x0b, 0x14, 0x1a) : QColor(0xe9, 0xed, 0xef));
        run.window.setPalette(ground);
        run.window.setAutoFillBackground(true);
        QVERIFY(run.open());
        QImage frame(1280, 720, QImage::Format_RGB32);
        frame.fill(QColor(0x2b, 0x5f, 0x8a));
        {
            // The inner scope ends the painter before the image is copied to the fake player; an
            // image should not be shared while it is still being painted on.
            QPainter p(&frame);
            p.fillRect(QRect(0, 460, 1280, 260), QColor(0x1d, 0x3b, 0x53));
            p.setBrush(QColor(0xff, 0xc1, 0x07));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPoint(900, 260), 90, 90);
        }
        run.videos.made.first()->frame = frame;
        // Setting the member alone tells nobody, so the signal is raised by hand to make the
        // preview take up the new frame.
        Q_EMIT run.videos.made.first()->frameChanged();
        QTRY_VERIFY(run.panel->slider()->hasFrames());
        // From 12 to 192 s is exactly 180 s, so this picture shows the longest range that is still
        // allowed, placed away from the left edge.
        run.panel->placeRange(12'000, 192'000);
        const QImage shot = saveScreenshot(&run.window, theme.picture(QStringLiteral("video_trimmer")));
        // The preview shows the frame, not the black box of a player that has not started.
        const QPoint middle = run.panel->geometry().topLeft() + QPoint(280, 16 + 48 + 14 + 100);
        QVERIFY(nearColour(shot.pixel(middle), qRgb(0x2b, 0x5f, 0x8a), 12));
        // At 185 s the call to trimVideo() below starts nothing, so the picture shows the panel at
        // rest in its "too long" state.
        run.panel->placeRange(0, 185'000);
        run.panel->trimVideo();
        saveScreenshot(&run.window, theme.picture(QStringLiteral("video_trimmer_too_long")));
        run.panel->placeRange(0, 60'000);
        run.panel->trimVideo();
        run.sandbox.clock().advance(run.engine.exportMs / 2);
        // Gives the event loop a moment to deliver the progress and repaint before the picture is
        // taken.
        QTest::qWait(10);
        saveScreenshot(&run.window, theme.picture(QStringLiteral("video_trimmer_exporting")));
        run.sandbox.clock().advance(run.engine.exportMs);
        QTRY_VERIFY(!run.panel->isExporting());
    }

    // A tool that is not on PATH is named in the error, before anything runs.
    void noEncoderOnPathSaysSo()
    {
        TestSandbox sandbox;
        FfmpegTrimEngine engine(sandbox.clock(), QStringLiteral("corvessa-no-such-ffmpeg"));
        FfprobeMediaProber prober(sandbox.clock(), QStringLiteral("corvessa-no-such-ffprobe"));
        // The input file need not exist: the missing tool is reported first. The empty braces pass
        // no progress callback.
        QCOMPARE(failureTextOf(engine.exportRange(QStringLiteral("/tmp/a.mp4"), 0, 1000, {})),
                 QStringLiteral("corvessa-no-such-ffmpeg was not found on PATH. Install FFmpeg to edit videos."));
        QCOMPARE(failureTextOf(prober.probe(QStringLiteral("/tmp/a.mp4"))),
                 QStringLiteral("corvessa-no-such-ffprobe was not found on PATH. Install FFmpeg to edit videos."));
    }

    void ffmpegProgressLinesGiveTheShareDone_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<double>("share");
        // The value is in microseconds and the total in milliseconds: 10,000,000 us are 10 s, a
        // third of the 30 s used below.
        QTest::newRow("a third") << QByteArray("out_time_us=10000000") << 1.0 / 3;
        QTest::newRow("not yet known") << QByteArray("out_time_us=N/A") << -1.0;
        // 40 s of 30 s would be more than the whole, so the share is capped at 1.
        QTest::newRow("past the end") << QByteArray("out_time_us=40000000") << 1.0;
        QTest::newRow("another line") << QByteArray("frame=12") << -1.0;
    }
    void ffmpegProgressLinesGiveTheShareDone()
    {
        QFETCH(QByteArray, line);
        QFETCH(double, share);
        const std::optional<double> got = FfmpegTrimEngine::progressOf(line, 30'000);
        // A share lies between 0 and 1, so -1 can stand for "no value" in the table.
        QCOMPARE(got.value_or(-1.0), share);
    }

    // A 200 s clip cut at 10-40 s by the real encoder: "<base>_<ms>.mp4" of about 30 s at the
    // same frame size; file names that look like options or hold quotes come through unharmed.
    void theRealEncoderCutsTheRange_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "harbour.mp4";
        QTest::newRow("looks like an option, with quotes") << "-y \"night\" 'harbour'.mp4";
    }
    void theRealEncoderCutsTheRange()
    {
        QFETCH(QString, name);
        if (!MediaTool::find(QStringLiteral("ffmpeg")) || !MediaTool::find(QStringLiteral("ffprobe")))
            QSKIP("ffmpeg and ffprobe are not on PATH");
        QTemporaryDir folder;
        const QString clip = makeClip(folder.path(), name, 200, QSize(320, 240));
        QVERIFY(!clip.isEmpty());
        // Real processes take real time, so these tests use the system clock and not the
        // sandbox's.
        SystemClock clock;
        FfprobeMediaProber prober(clock);
        FfmpegTrimEngine engine(clock);
        const VideoProbe source = await(prober.probe(clip));
        QVERIFY(qAbs(source.durationMs - 200'000) < 500);
        QCOMPARE(source.frameSize, QSize(320, 240));

        const QList<QImage> frames = await(engine.thumbnails(clip, source.durationMs, 10, 60));
        QCOMPARE(frames.size(), 10);
        QCOMPARE(frames.first().height(), 60);

        QList<double> progress;
        // Taken before the export starts, so the millisecond stamp in the file name must be at
        // least this large.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QString cut = await(engine.exportRange(clip, 10'000, 40'000, [&progress](double share) { progress.append(share); }));
        const QString base = QFileInfo(clip).completeBaseName();
        // The first group is greedy, so a base name with underscores of its own is still split at
        // the last one before the digits.
        const QRegularExpressionMatch named = QRegularExpression(QStringLiteral("^(.*)_(\\d+)\\.mp4$")).match(QFileInfo(cut).fileName());
        QVERIFY2(named.hasMatch(), qPrintable(cut));
        QCOMPARE(named.captured(1), base);
        QVERIFY(named.captured(2).toLongLong() >= before);
        QVERIFY(QFileInfo(clip).exists());
        const VideoProbe result = await(prober.probe(cut));
        // A cut rarely comes out at exactly 30 s because of frame and audio packet lengths, hence
        // the half second of slack.
        QVERIFY2(qAbs(result.durationMs - 30'000) < 500, qPrintable(QString::number(result.durationMs)));
        QCOMPARE(result.frameSize, source.frameSize);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 1.0);
        // The results' folder is private to this user.
        QCOMPARE(QFileInfo(QFileInfo(cut).path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QFile::remove(cut);
    }

    void theRealProberRefusesAFileWithoutVideo()
    {
        if (!MediaTool::find(QStringLiteral("ffprobe")))
            QSKIP("ffprobe is not on PATH");
        QTemporaryDir folder;
        // The name ends in .mp4 on purpose, so the refusal has to come from the content and not
        // from the suffix.
        const QString text = folder.filePath(QStringLiteral("notes.mp4"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a video at all");
        // Closing flushes the text to disk before another process reads it.
        file.close();
        SystemClock clock;
        FfprobeMediaProber prober(clock);
        QVERIFY(!failureTextOf(prober.probe(text)).isEmpty());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated .moc must be included after it, as
// the last line does.
CORVESSA_TEST(VideoTrimmerTest)
#include "tst_video_trimmer.moc"
