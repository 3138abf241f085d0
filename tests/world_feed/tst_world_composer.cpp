#include "features/world_feed/ui/create_world_post_dialog.h"
#include "features/world_feed/ui/world_pick_sheet.h"
#include "features/world_feed/world_post_uploader.h"
#include "platform/files/fake_file_picker.h"
#include "test_registry.h"
#include "widgets/snackbar_helper.h"
#include "world_feed_pager_fixture.h"

#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The composer over the feed's window, publishing to the stand-in; the file dialog, the players,
// the trimmer, the sound picker and the compressor are scripted.
struct ComposerRun {
    // The initialiser list calls windowDeps while later members do not exist yet, which works
    // because it touches nothing but f. The dialog is made in the body, once the members its
    // callbacks read are built. The callbacks capture this, so a run must stay where it was
    // constructed.
    explicit ComposerRun(WorldFeedPagerFixture &fixture, bool dark = false)
        : f(fixture), uploader({.createPost = [this](WorldFeedPostDraft draft, ProgressCallback onSent) -> QCoro::Task<> {
                                    // The uploader reports through the fixture's cells, so the
                                    // tests follow an upload there and not through the dialog,
                                    // which may already be closed.
                                    co_await f.api->createWorldFeedPost(std::move(draft), std::move(onSent));
                                },
                                .pending = &f.uploading,
                                .refreshNonce = &f.nonce,
                                .percent = &f.uploadPercent}),
          window(fixture, windowDeps())
    {
        // Set before the dialog exists, so that a toast raised while it opens already has a window
        // to appear in.
        SnackbarHelper::setRootWindow(window.screen.get());
        dialog = new CreateWorldPostDialog(composerDeps(), dark);
        showCreateWorldPostDialog(window.screen.get(), dialog);
    }
    // The helper's root window is static state that would outlast the run. It is reset here
    // because a destructor's body runs before the members go, while the window is still alive.
    ~ComposerRun() { SnackbarHelper::setRootWindow(nullptr); }

    WorldFeedScreen::Deps windowDeps()
    {
        // The feed must not open a composer of its own: the run makes the dialog itself, to keep a
        // pointer to it and to give it the scripted dependencies.
        WorldFeedScreen::Deps deps = f.screenDeps();
        deps.openComposer = [](QWidget *) {};
        return deps;
    }
    CreateWorldPostDialog::Deps composerDeps()
    {
        // The callbacks read the run's fields when they are called, so sound, trimmedTo and
        // holdCompression may still be set after the dialog is open. Called a second time by the
        // test that reopens the composer.
        CreateWorldPostDialog::Deps deps;
        deps.uploadLimits = [this]() -> QCoro::Task<QJsonValue> {
            if (limits)
                co_return *limits;
            co_return (co_await f.api->getUploadLimits()).data;
        };
        deps.files = &files;
        deps.videos = &f.videos;
        deps.trimVideo = [this](QWidget *, QString path, int maxSeconds) -> QCoro::Task<std::optional<QString>> {
            // Logs the file's name without its folder, because the temporary folder has a
            // different path on each run and the tests compare the whole text, as in "clip.mp4 at
            // most 180 s".
            trims.append(QStringLiteral("%1 at most %2 s").arg(QFileInfo(path).fileName()).arg(maxSeconds));
            co_return trimmedTo;
        };
        deps.pickAudio = [this](QWidget *) -> QCoro::Task<std::optional<QVariantMap>> { co_return sound; };
        // The path is taken by value because a coroutine copies its parameters into its frame; a
        // reference could dangle once the sleep below suspends. The request is logged before that
        // sleep, so a test can wait for the log entry and know that compression has begun.
        deps.compressVideo = [this](QString path, qint64 maxBytes) -> QCoro::Task<QString> {
            compressions.append(QStringLiteral("%1 within %2").arg(QFileInfo(path).fileName()).arg(maxBytes));
            // Keeps the composer in its compressing state until a test advances the virtual clock
            // by kCompressionMs, which leaves room to press Escape or take a screenshot in
            // between.
            if (holdCompression)
                co_await f.sandbox.clock().sleep(kCompressionMs);
            // A file at or under the threshold is handed back under its own path, so no copy comes
            // into being. A larger one gives a separate 4096-byte file, whose deletion can then be
            // checked.
            if (QFileInfo(path).size() <= WorldPostDraftRules::kCompressionThresholdBytes)
                co_return path;
            co_return writeFile(QStringLiteral("compressed.mp4"), 4096);
        };
        deps.uploader = &uploader;
        deps.images = &f.images;
        deps.clock = &f.sandbox.clock();
        return deps;
    }
    // A file of `bytes` in the run's folder (a real JPEG for a photo).
    QString writeFile(const QString &name, qint64 bytes)
    {
        const QString path = folder.filePath(name);
        // A photo ignores `bytes` and takes whatever size the JPEG encoder gives, which is why the
        // tests pass 0 for one. It has to be a real picture because the composer's image loader
        // decodes it.
        if (name.endsWith(QLatin1String(".jpg"))) {
            QImage picture(640, 800, QImage::Format_RGB32);
            picture.fill(QColor(0x1e, 0x88, 0xe5));
            picture.save(path, "JPEG");
            return path;
        }
        QFile file(path);
        // Setting the length is enough for videos and text: the players are scripted, so the
        // content is not decoded, and the size is what the compressor looks at.
        if (file.open(QIODevice::WriteOnly))
            file.resize(bytes);
        return path;
    }
    // Takes a video of `seconds`: the length check's player answers.
    void takeVideo(const QString &path, double seconds)
    {
        // The fixture's list may already hold players, so the one made for this check is found by
        // the count from before the call: with two in the list, it is the one at index 2.
        const int before = static_cast<int>(f.videos.made.size());
        // Started and not awaited, because applyMediaFile cannot finish until the player below has
        // reported a length; awaiting it here would block before that report is sent. The task is
        // kept in a field so that its done flag can be polled.
        pending = startPending(dialog->applyMediaFile(path));
        if (!QTest::qWaitFor([&] { return f.videos.made.size() > before; }, 5000))
            qWarning("no length check");
        // Players report milliseconds: 20 seconds goes in as 20000.
        f.videos.made.at(before)->reportOpened(static_cast<qint64>(seconds * 1000));
        if (!QTest::qWaitFor([this] { return pending->done; }, 5000))
            qWarning("the video was not taken");
    }
    // True for whichever modal is on top of the feed's screen, so a pick sheet over the composer
    // counts as well.
    [[nodiscard]] bool open() const { return CentredModal::topOf(window.screen.get()) != nullptr; }
    // Counts what reached the server, so a post that fails there is included.
    [[nodiscard]] QList<StandRequest> uploads() const { return f.requests("POST", QStringLiteral("/world-feed/posts")); }
    // The composer waits this long before it compresses a video. The wait is on the virtual clock,
    // so the video goes no further until a test calls this.
    void advanceToCompression() { f.sandbox.clock().advance(CreateWorldPostDialog::kCompressDelayMs); }

    WorldFeedPagerFixture &f;
    // Deleted with its files at the end of the run. Members are destroyed in reverse order, so the
    // folder outlives the uploader and the window declared below it.
    QTemporaryDir folder;
    FakeFilePicker files;
    WorldPostUploader uploader;
    // Read when a dialog loads its limits, so a value set later takes effect in the next dialog
    // and not in the one already open.
    std::optional<QJsonValue> limits;
    QStringList trims;
    // Unset stands for a cancelled trimmer; otherwise the path of the trimmed copy, which the test
    // has to write beforehand.
    std::optional<QString> trimmedTo;
    // What the sound picker answers; unset means that no sound was picked.
    std::optional<QVariantMap> sound;
    QStringList compressions;
    bool holdCompression = false;
    // How long a held compression takes on the virtual clock.
    static constexpr qint64 kCompressionMs = 60000;
    std::shared_ptr<PendingTask> pending;
    // Declared after the uploader, the picker and the folder, so it is torn down while they still
    // exist.
    FeedWindow window;
    // Points to the latest dialog. A test that reopens the composer must assign the new one,
    // because the helpers above act through this pointer; the run itself does not delete it.
    CreateWorldPostDialog *dialog = nullptr;
};

} // namespace

// The world post composer: the kind and field rules, the limits, picking and dropping, the
// trimmer threshold, and posting a photo and a video to the stand-in in the background.
class WorldComposerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Upper-case extensions count as well. A false answer means "not a photo" and no more: the
    // text file gets the same answer as the clip, so turning it away is left to a separate check.
    void mediaKinds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("image");
        QTest::newRow("HEIC") << "/tmp/IMG_1.HEIC" << true;
        QTest::newRow("jpeg") << "/tmp/a.jpeg" << true;
        QTest::newRow("MOV") << "/tmp/clip.MOV" << false;
        QTest::newRow("text") << "/tmp/notes.txt" << false;
    }
    void mediaKinds()
    {
        QFETCH(QString, path);
        QTEST(WorldPostDraftRules::isImagePath(path), "image");
    }

    // A caption is trimmed, and one with nothing left is absent rather than empty: " Hello " is
    // sent as "Hello", three spaces as no caption. Volume and loop follow from a sound being
    // chosen, not from its id being readable: "drums" gives no audioId, yet both are still set.
    void draftFields_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<std::optional<QVariantMap>>("sound");
        QTest::addColumn<std::optional<QString>>("sentCaption");
        QTest::addColumn<std::optional<qint64>>("audioId");
        QTest::addColumn<bool>("audioSent");
        QTest::newRow("blank caption, no sound") << "   " << std::optional<QVariantMap>() << std::optional<QString>() << std::optional<qint64>() << false;
        QTest::newRow("id as text 42") << " Hello " << std::optional<QVariantMap>(QVariantMap{{"id", "42"}}) << std::optional<QString>("Hello")
                                       << std::optional<qint64>(42) << true;
        QTest::newRow("id as number") << "" << std::optional<QVariantMap>(QVariantMap{{"id", 7}}) << std::optional<QString>() << std::optional<qint64>(7)
                                      << true;
        QTest::newRow("id a word") << "" << std::optional<QVariantMap>(QVariantMap{{"id", "drums"}}) << std::optional<QString>() << std::optional<qint64>()
                                   << true;
    }
    void draftFields()
    {
        QFETCH(QString, caption);
        QFETCH(std::optional<QVariantMap>, sound);
        QFETCH(bool, audioSent);
        // 65 is the volume, and it must reach the draft unscaled, as 65.0.
        const WorldFeedPostDraft draft = WorldPostDraftRules::draft(QStringLiteral("/tmp/v.mp4"), caption, sound, 65);
        QTEST(draft.caption, "sentCaption");
        QTEST(draft.audioId, "audioId");
        QCOMPARE(draft.audioVolume.has_value(), audioSent);
        // An absent loop flag reads as false here, so without a sound the check accepts both an
        // unset flag and one set to false.
        QCOMPARE(draft.audioLoop.value_or(false), audioSent);
        if (audioSent)
            QCOMPARE(*draft.audioVolume, 65.0);
    }

    // The limit is cut to whole seconds, so 90.7 becomes 90. A clip goes to the trimmer once it is
    // a whole second over: 180.9 s passes a limit of 180, while 181 s does not.
    void limitsAndTheTrimmerThreshold_data()
    {
        QTest::addColumn<QJsonValue>("limits");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("trimmed");
        // A default QJsonValue is null, which the test body takes to mean "keep the limits of the
        // dialog the run opened with".
        const QJsonValue none;
        const QJsonValue ninety(QJsonObject{{"data", QJsonObject{{"world_feed", QJsonObject{{"max_duration", 90.7}, {"max_size", 52428800}}}}}});
        QTest::newRow("180.9 s under the default") << none << 180.9 << "";
        QTest::newRow("181 s over the default") << none << 181.0 << "clip.mp4 at most 180 s";
        QTest::newRow("91 s over 90.7") << ninety << 91.0 << "clip.mp4 at most 90 s";
    }
    void limitsAndTheTrimmerThreshold()
    {
        QFETCH(QJsonValue, limits);
        QFETCH(double, seconds);
        QFETCH(QString, trimmed);
        WorldFeedPagerFixture f;
        ComposerRun run(f);
        if (!limits.isNull()) {
            run.limits = limits;
            // Reopened, so that the limits load from the scripted answer.
            CentredModal::topOf(run.window.screen.get())->dismiss();
            run.dialog = new CreateWorldPostDialog(run.composerDeps(), false);
            showCreateWorldPostDialog(run.window.screen.get(), run.dialog);
            // The limits arrive asynchronously. The clip may be taken only after they are in, or
            // it would be measured against the default of 180 seconds and the 91-second row would
            // never reach the trimmer.
            QTRY_COMPARE(run.dialog->maxDurationSeconds(), 90);
            QCOMPARE(run.dialog->maxVideoBytes(), qint64(52428800));
        }
        // trimmedTo stays unset in this test, so a clip that does reach the trimmer comes back as
        // cancelled.
        run.takeVideo(run.writeFile(QStringLiteral("clip.mp4"), 2048), seconds);
        QCOMPARE(run.trims, trimmed.isEmpty() ? QStringList() : QStringList{trimmed});
        // Over the limit and the trimmer cancelled: nothing was chosen.
        QCOMPARE(run.dialog->mediaFile().has_value(), trimmed.isEmpty());
    }

    void dropsAndPicksChooseOneFile()
    {
        WorldFeedPagerFixture f;
        ComposerRun run(f);
        const QString notes = run.writeFile(QStringLiteral("notes.txt"), 10);
        // The first file decides for the whole drop: a text file in front is refused although a
        // photo follows it. The second drop below has the photo in front and is accepted with the
        // text file behind it.
        run.dialog->filesDropped({notes, run.writeFile(QStringLiteral("a.jpg"), 0)});
        QTRY_COMPARE(shownToast(), QStringLiteral("Please use a photo or video file"));
        QVERIFY(!run.dialog->mediaFile());

        const QString photo = run.writeFile(QStringLiteral("first.jpg"), 0);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(photo), QUrl::fromLocalFile(notes), QUrl::fromLocalFile(run.writeFile(QStringLiteral("third.jpg"), 0))});
        // The drag events are built by hand and sent straight to the dialog. sendEvent delivers
        // them before it returns, so isDragging can be checked without waiting.
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(run.dialog, &enter);
        QVERIFY(run.dialog->isDragging());
        saveScreenshot(run.window.screen.get(), QStringLiteral("world_composer_dragging"));
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(run.dialog, &drop);
        QVERIFY(!run.dialog->isDragging());
        QTRY_COMPARE(run.dialog->mediaFile(), std::optional<QString>(photo));
        QVERIFY(!run.dialog->mediaIsVideo());

        // The "Video" button's file dialog offers videos; a sound chosen for a video survives
        // another video and goes with a photo.
        run.files.addChoice({run.writeFile(QStringLiteral("clip.mp4"), 1024)});
        // Taken before the click, so that the player made for the length check can be told from
        // those already in the list.
        const int players = static_cast<int>(f.videos.made.size());
        run.dialog->pickMedia(true);
        QTRY_VERIFY(f.videos.made.size() > players);
        f.videos.made.at(players)->reportOpened(12000);
        QTRY_VERIFY(run.dialog->mediaIsVideo());
        run.sound = QVariantMap{{"id", 42}, {"name", "Harbour waves"}, {"freesound_username", "ada"}};
        run.dialog->chooseAudio();
        QTRY_VERIFY(run.dialog->selectedAudio());
        // 20 seconds is under the default limit, so the video is taken without the trimmer, and
        // the sound chosen for the clip before it must still be there.
        run.takeVideo(run.writeFile(QStringLiteral("other.mp4"), 1024), 20);
        QVERIFY(run.dialog->selectedAudio());
        // A photo needs no length check, so it can be awaited directly where a video has to go
        // through takeVideo.
        await(run.dialog->applyMediaFile(photo));
        QVERIFY(!run.dialog->selectedAudio());
    }

    // "Replace" opens the pick sheet, which offers two rows, "Photo" and "Video": a row opens the
    // file dialog for its kind and the file chosen there replaces the media (a video longer than
    // the service allows goes through the trimmer first, and the trimmed copy is what the
    // stand-in receives); a cancelled file dialog, or a sheet closed otherwise, changes nothing.
    void replaceAsksPhotoOrVideoInASheet_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("row");       // empty: the sheet is closed with Escape
        QTest::addColumn<QString>("chosen");    // what the file dialog gives; empty: cancelled
        QTest::addColumn<double>("seconds");    // the chosen video's length
        QTest::addColumn<QString>("trimmed");   // what the trimmer was asked, if anything
        QTest::addColumn<QString>("media");     // the composer's media afterwards
        QTest::newRow("light, video") << false << "Video" << "clip.mp4" << 20.0 << "" << "clip.mp4";
        // 200 seconds is over the default limit of 180, so the trimmer steps in and its copy, not
        // long.mp4, must become the media.
        QTest::newRow("light, long video") << false << "Video" << "long.mp4" << 200.0 << "long.mp4 at most 180 s" << "long_10000.mp4";
        QTest::newRow("dark, photo") << true << "Photo" << "other.jpg" << 0.0 << "" << "other.jpg";
        QTest::newRow("light, file dialog cancelled") << false << "Photo" << "" << 0.0 << "" << "first.jpg";
        QTest::newRow("light, dismissed") << false << "" << "" << 0.0 << "" << "first.jpg";
    }
    void replaceAsksPhotoOrVideoInASheet()
    {
        QFETCH(bool, dark);
        QFETCH(QString, row);
        QFETCH(QString, chosen);
        QFETCH(double, seconds);
        QFETCH(QString, trimmed);
        QFETCH(QString, media);
        WorldFeedPagerFixture f;
        ComposerRun run(f, dark);
        const QString photo = run.writeFile(QStringLiteral("first.jpg"), 0);
        await(run.dialog->applyMediaFile(photo));
        // The trimmer's answer is written under the expected media name before the sheet opens,
        // since the scripted trimmer hands back a path to a finished file.
        if (!trimmed.isEmpty())
            run.trimmedTo = run.writeFile(media, 2048);
        auto *replace = buttonIn(run.dialog, QStringLiteral("Replace"));
        QVERIFY(replace);
        replace->click();
        QTRY_VERIFY(run.window.screen->findChild<WorldPickSheet *>());
        auto *sheet = run.window.screen->findChild<WorldPickSheet *>();
        // Collects the text of the sheet's push buttons in child order, so an extra button or a
        // swapped pair fails the comparison as much as a missing row does.
        QStringList rows;
        for (const QPushButton *button : sheet->findChildren<QPushButton *>())
            rows.append(button->text());
        QCOMPARE(rows, (QStringList{QStringLiteral("Photo"), QStringLiteral("Video")}));
        saveScreenshot(run.window.screen.get(), QStringLiteral("world_composer_pick_sheet_") + (dark ? "dark" : "light"));
        const int players = static_cast<int>(f.videos.made.size());
        if (row.isEmpty()) {
            // The key goes to the topmost modal, which is the sheet, so the composer under it
            // stays open.
            QTest::keyClick(CentredModal::topOf(run.window.screen.get()), Qt::Key_Escape);
        } else {
            // Queued before the row is clicked, because the scripted file dialog needs its answer
            // ready when it is asked. An empty list stands for a cancelled dialog.
            run.files.addChoice(chosen.isEmpty() ? QStringList() : QStringList{run.writeFile(chosen, 2048)});
            (row == QLatin1String("Video") ? sheet->videoRow() : sheet->photoRow())->click();
        }
        QTRY_VERIFY(!run.window.screen->findChild<WorldPickSheet *>());
        if (row.isEmpty()) {
            // Something that should not happen cannot be polled for, so the event loop runs for a
            // moment to let a wrongly opened file dialog show itself.
            QTest::qWait(50);
            QVERIFY(run.files.requests().isEmpty());
        } else {
            QTRY_COMPARE(run.files.requests().size(), 1);
            // The extensions offered tell which kind was asked for: mp4 must be there for "Video"
            // alone and heic for "Photo" alone.
            QCOMPARE(run.files.requests().first().extensions.contains(QStringLiteral("mp4")), row == QLatin1String("Video"));
            QCOMPARE(run.files.requests().first().extensions.contains(QStringLiteral("heic")), row == QLatin1String("Photo"));
        }
        if (chosen.endsWith(QLatin1String(".mp4"))) {
            // The length check's player answers with the clip's length.
            QTRY_VERIFY(f.videos.made.size() > players);
            f.videos.made.at(players)->reportOpened(static_cast<qint64>(seconds * 1000));
        }
        QTRY_COMPARE(run.dialog->mediaFile(), std::optional<QString>(run.folder.filePath(media)));
        QCOMPARE(run.trims, trimmed.isEmpty() ? QStringList() : QStringList{trimmed});
        QCOMPARE(run.dialog->mediaIsVideo(), media.endsWith(QLatin1String(".mp4")));
        // With nothing chosen the media is still first.jpg, so there is no replacement whose
        // upload could be checked.
        if (chosen.isEmpty())
            return;

        // What the stand-in receives is the file the sheet led to.
        run.dialog->createPost();
        // A video is held back until this delay has passed; a photo does not depend on it, as
        // aPhotoIsPublishedInTheBackground posts one without touching the clock.
        run.advanceToCompression();
        QTRY_COMPARE(run.uploads().size(), 1);
        // The multipart body names the uploaded file, which tells the trimmed long_10000.mp4 from
        // the original long.mp4.
        QVERIFY2(run.uploads().first().body.contains(QStringLiteral("filename=\"%1\"").arg(media).toUtf8()), qPrintable(media));
        // Also sees the upload through to its end, so that it is not still using the run and the
        // fixture when they are destroyed.
        QTRY_COMPARE(f.nonce.value(), 1);
    }

    void aPhotoIsPublishedInTheBackground()
    {
        WorldFeedPagerFixture f;
        ComposerRun run(f);
        const QString photo = run.writeFile(QStringLiteral("harbour.jpg"), 0);
        await(run.dialog->applyMediaFile(photo));
        run.dialog->captionField()->setPlainText(QStringLiteral("  Harbour at dawn  "));
        QList<int> percents;
        // Connected before posting, or the first steps of the percentage would be missed.
        connect(&f.uploadPercent, &StateCellBase::changed, this, [&] { percents.append(f.uploadPercent.value()); });
        run.dialog->createPost();
        QTRY_VERIFY(!run.open());
        QTRY_COMPARE(f.nonce.value(), 1);
        QVERIFY(!f.uploading.value());
        // The header's share went up to the whole file, and is unknown again once it is done.
        QVERIFY2(percents.contains(100), qPrintable(QString::number(percents.size())));
        // The last value is left out because it is the reset to -1: 40, 100, -1 is in order up to
        // its last entry. Stepping back from the end needs a non-empty list, which the check for
        // 100 above ensures.
        QVERIFY(std::is_sorted(percents.cbegin(), percents.cend() - 1));
        QCOMPARE(f.uploadPercent.value(), -1);
        QCOMPARE(shownToast(), QStringLiteral("Post published"));
        QCOMPARE(run.uploads().size(), 1);
        QVERIFY(QFile::exists(photo)); // the user's own file stays
        const StandWorldFeed::Post &made = f.server.world().worldFeed.posts.first();
        // The spaces around the typed caption are gone by the time the server stores it.
        QCOMPARE(made.caption, QStringLiteral("Harbour at dawn"));
        QCOMPARE(made.type, QStringLiteral("image"));
        // The feed reloads on the nonce and shows it first.
        const WorldFeedPager &pager = run.window.screen->pager();
        // The empty check has to come first: the list may be empty while the feed reloads, and
        // first() must not be called on an empty list.
        QTRY_VERIFY(!pager.posts().isEmpty() && WorldPost::id(pager.posts().first()) == made.id);
    }

    void aLargeVideoIsCompressedAndItsCopyDeleted_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("posted") << false;
        QTest::newRow("Escape while compressing") << true;
    }
    // Both rows share the expectations at the end: Escape closes the composer but does not cancel
    // the post, so the video is still compressed, uploaded once and its copy deleted.
    void aLargeVideoIsCompressedAndItsCopyDeleted()
    {
        QFETCH(bool, escape);
        WorldFeedPagerFixture f;
        ComposerRun run(f);
        // 52428800 bytes, which is over the compression threshold, so the scripted compressor
        // makes a copy.
        const QString big = run.writeFile(QStringLiteral("big.mp4"), 50LL * 1024 * 1024);
        run.takeVideo(big, 30);
        run.holdCompression = true;
        run.dialog->createPost();
        QVERIFY(run.dialog->isPosting());
        run.advanceToCompression();
        // The clock may be advanced further only once the compressor is asleep on it. Advanced
        // earlier, the time would pass before the sleep begins, and the sleep would then not end.
        QTRY_COMPARE(run.compressions.size(), 1);
        QCOMPARE(shownToast(), QStringLiteral("Compressing video so it can upload. 4K clips can take a minute."));
        saveScreenshot(run.window.screen.get(), QStringLiteral("world_composer_posting"));
        if (escape) {
            QTest::keyClick(CentredModal::topOf(run.window.screen.get()), Qt::Key_Escape);
            QTRY_VERIFY(!run.open());
        }
        // The name the scripted compressor gives its copy; the two must match, or the deletion
        // check below would look at a file that never existed.
        const QString copy = run.folder.filePath(QStringLiteral("compressed.mp4"));
        f.sandbox.clock().advance(ComposerRun::kCompressionMs);
        QTRY_VERIFY(!run.open());
        QTRY_COMPARE(f.nonce.value(), 1);
        // Waiting for the nonce first means the upload is over, so the count is final and the copy
        // has had its chance to be removed. The original belongs to the user and must stay.
        QCOMPARE(run.uploads().size(), 1);
        QCOMPARE(f.server.world().worldFeed.posts.first().type, QStringLiteral("video"));
        QVERIFY(!QFile::exists(copy));
        QVERIFY(QFile::exists(big));
        QVERIFY(!f.uploading.value());
    }

    void aFailedUploadSaysSoAndClearsThePendingFlag()
    {
        WorldFeedPagerFixture f;
        // Replaces the posting route alone, so the feed and the limits are still answered as
        // usual.
        f.server.overrideRoute("POST", "/api/v1/world-feed/posts", [](const StandRequest &) { return StandResponse::error(500, QStringLiteral("Server error")); });
        ComposerRun run(f);
        await(run.dialog->applyMediaFile(run.writeFile(QStringLiteral("a.jpg"), 0)));
        run.dialog->createPost();
        // The composer closes although the upload fails, so the toast is what tells the user about
        // it.
        QTRY_VERIFY(!run.open());
        QTRY_VERIFY(!f.uploading.value());
        // The wording of the error is left open: there must be a message, and it must not be the
        // one for success.
        QVERIFY(!shownToast().isEmpty());
        QVERIFY(shownToast() != QStringLiteral("Post published"));
        // An unchanged nonce means that the feed is not told to reload for a post that was not
        // made.
        QCOMPARE(f.nonce.value(), 0);
    }

    void theComposerInBothLayouts_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("withVideo");
        QTest::newRow("light, wide, empty") << false << QSize(1100, 800) << false;
        QTest::newRow("dark, wide, video with sound") << true << QSize(1100, 800) << true;
        QTest::newRow("light, narrow, photo") << false << QSize(640, 900) << false;
        QTest::newRow("dark, narrow, empty") << true << QSize(640, 900) << false;
    }
    void theComposerInBothLayouts()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, window);
        QFETCH(bool, withVideo);
        WorldFeedPagerFixture f;
        ComposerRun run(f, dark);
        run.window.screen->resize(window);
        // The tested widths, 640 and 1100, lie on either side of 900, so this settles which layout
        // each gets and not the exact width where it switches. The resize may reach the dialog
        // later, hence the wait.
        QTRY_COMPARE(run.dialog->isWide(), window.width() > 900);
        // Makes a file name of the row's name. The comma pairs go first: "dark, wide, video with
        // sound" becomes dark_wide_video_with_sound, while replacing the spaces first would leave
        // the commas in.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QStringLiteral(", "), QStringLiteral("_")).replace(u' ', u'_');
        if (withVideo) {
            run.takeVideo(run.writeFile(QStringLiteral("clip.mp4"), 1024), 24);
            QImage frame(360, 640, QImage::Format_RGB32);
            frame.fill(QColor(0x8e, 0x24, 0xaa));
            // A scripted player decodes nothing, so the newest one is given a picture, opened at
            // the same 24 seconds and made to signal the new frame by hand; otherwise the
            // screenshot would have no video frame to show.
            f.videos.made.last()->frame = frame;
            f.videos.made.last()->reportOpened(24000);
            Q_EMIT f.videos.made.last()->frameChanged();
            run.sound = QVariantMap{{"id", 42}, {"name", "Harbour waves"}, {"freesound_username", "ada"}, {"attribution_required", true},
                                    {"attribution_text", "Waves by ada (CC BY 4.0)"}};
            run.dialog->chooseAudio();
            QTRY_VERIFY(run.dialog->selectedAudio());
            run.dialog->captionField()->setPlainText(QStringLiteral("Evening at the harbour #sunset"));
        } else if (tag.contains(QLatin1String("photo"))) {
            // The spy starts before the photo is chosen, so that a quick decode is not missed.
            QSignalSpy decoded(&f.images, &ImageLoader::ready);
            const QString photo = run.writeFile(QStringLiteral("p.jpg"), 0);
            await(run.dialog->applyMediaFile(photo));
            // The loader is shared through the fixture and may announce other pictures too, so the
            // wait looks for this photo's path among the signals and does not stop at the first
            // one.
            QTRY_VERIFY(std::ranges::any_of(decoded, [&photo](const QList<QVariant> &ready) { return ready.first().toString() == photo; }));
        }
        saveScreenshot(run.window.screen.get(), QStringLiteral("world_composer_") + tag);
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is declared in a .cpp file
// here and not in a header.
CORVESSA_TEST(WorldComposerTest)
#include "tst_world_composer.moc"
