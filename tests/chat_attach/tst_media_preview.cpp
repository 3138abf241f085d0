/*
 * Tests the dialog that previews chosen files before they are sent, along with its pages and the
 * video preview. Most dialog tests start show() through a small coroutine, wait until the dialog
 * is the content of the topmost modal, work its controls and then read the request it ended with.
 * The stored album choice ties the tests together: it is set before opening, decides the starting
 * mode for several files, and is expected to change only through Send. Files are written to the
 * sandbox, and many are pictures in name alone.
 */
#include "chat_attach_fixture.h"
#include "features/chats/ui/media_preview/desktop_media_preview_dialog.h"
#include "features/chats/ui/media_preview/media_preview_pager.h"
#include "features/chats/ui/media_preview/media_preview_strip.h"
#include "features/chats/ui/media_preview/video_preview_widget.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_switch.h"

#include <QAbstractButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace {

// What a preview opened through show() ended with, once it has.
struct PreviewRun {
    // Kept apart from result, because a dialog closed without Send also ends with an empty result.
    bool done = false;
    std::optional<MediaSendRequest> result;
};

// Starts show() and returns at its first suspension; the coroutine goes on by itself, and the
// shared pointer keeps the outcome alive for both sides. The fixture is taken by reference and
// must outlive the dialog.
std::shared_ptr<PreviewRun> startPreview(ChatAttachFixture &fixture, QStringList files)
{
    auto run = std::make_shared<PreviewRun>();
    // Everything goes in as parameters, which are kept in the coroutine's frame. Captures would be
    // lost, since the lambda object is gone once this statement ends.
    [](ChatAttachFixture &f, QStringList list, std::shared_ptr<PreviewRun> end) -> QCoro::Task<> {
        // The result is stored before done is set, so a test that sees done may read it.
        end->result = co_await DesktopMediaPreviewDialog::show(&f.window, f.sandbox.prefs(), f.images.get(), list);
        end->done = true;
    }(fixture, std::move(files), run);
    return run;
}

// Returns null when there is no modal or its content is something else, which lets tests poll it
// while the dialog is opening.
DesktopMediaPreviewDialog *openDialog(QWidget &window)
{
    CentredModal *modal = CentredModal::topOf(&window);
    return modal ? qobject_cast<DesktopMediaPreviewDialog *>(modal->content()) : nullptr;
}

void typeCaption(DesktopMediaPreviewDialog *dialog, const QString &text)
{
    // Replaces the page's whole text, surrounding blanks included, which the tests use to see
    // where trimming happens.
    dialog->captionField()->setPlainText(text);
}

} // namespace

class TestMediaPreview : public QObject {
    Q_OBJECT

    QString picture(const QString &name, QColor color = QColor(0xFF4CAF50))
    {
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(color);
        const QString path = _fixture->sandbox.path(name);
        // The format is fixed, so "one.jpg" holds PNG data under a jpg name.
        image.save(path, "PNG");
        return path;
    }

    QString plainFile(const QString &name, const QByteArray &bytes = QByteArrayLiteral("not a picture"))
    {
        const QString path = _fixture->sandbox.path(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // The file is flushed and closed when it goes out of scope on return, before a caller can
        // use the path.
        file.write(bytes);
        return path;
    }

    std::unique_ptr<ChatAttachFixture> _fixture;

private Q_SLOTS:
    // A new fixture for each test or row matters here: the row that stores nothing relies on
    // finding no album choice left behind.
    void init() { _fixture = std::make_unique<ChatAttachFixture>(); }
    void cleanup() { _fixture.reset(); }

    void noFilesOpensNothing()
    {
        auto run = startPreview(*_fixture, {});
        // Checked without waiting: with no files, show() must finish before startPreview()
        // returns.
        QVERIFY(run->done);
        QVERIFY(!run->result);
        QVERIFY(!CentredModal::topOf(&_fixture->window));
    }

    void titleIsChosenByTheFilesAtOpening_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("title");
        // The extension's case does not matter. Several pictures get their own plural, but two
        // videos fall back to "Send media", as any mixture does.
        QTest::newRow("one picture") << QStringList{"a.JPG"} << "Send photo";
        QTest::newRow("one video") << QStringList{"clip.mov"} << "Send video";
        QTest::newRow("one document") << QStringList{"notes.pdf"} << "Send media";
        QTest::newRow("pictures") << QStringList{"a.png", "b.heic"} << "Send photos";
        QTest::newRow("pictures and a video") << QStringList{"a.png", "b.png", "c.mp4"} << "Send media";
        QTest::newRow("two videos") << QStringList{"a.mp4", "b.webm"} << "Send media";
    }
    void titleIsChosenByTheFilesAtOpening()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, title);
        // Works on the names alone, so these files need not exist.
        QCOMPARE(DesktopMediaPreviewDialog::defaultTitle(files), title);
    }

    // The stored choice applies to several files only; a single file always goes as an album.
    void initialAlbumFlagFollowsTheStoredChoice_data()
    {
        QTest::addColumn<int>("fileCount");
        QTest::addColumn<int>("stored"); // -1: nothing stored
        QTest::addColumn<bool>("album");
        QTest::newRow("several, nothing stored") << 3 << -1 << true;
        QTest::newRow("several, separate stored") << 3 << 0 << false;
        QTest::newRow("several, album stored") << 2 << 1 << true;
        // Separate is stored, yet the dialog opens as an album, because the choice has no meaning
        // for one file.
        QTest::newRow("one, separate stored") << 1 << 0 << true;
    }
    void initialAlbumFlagFollowsTheStoredChoice()
    {
        QFETCH(int, fileCount);
        QFETCH(int, stored);
        QFETCH(bool, album);
        // With -1 the preference is left unset, which is not the same as storing false: three
        // files then open as an album.
        if (stored >= 0)
            _fixture->sandbox.prefs().setBool(DesktopMediaPreviewDialog::kAlbumPreference, stored == 1);
        QStringList files;
        for (int i = 0; i < fileCount; ++i)
            files.append(picture(QStringLiteral("p%1.png").arg(i)));
        auto run = startPreview(*_fixture, files);
        QTRY_VERIFY(openDialog(_fixture->window));
        DesktopMediaPreviewDialog *dialog = openDialog(_fixture->window);
        QCOMPARE(dialog->sendAsAlbum(), album);
        QCOMPARE(dialog->showsModeChips(), fileCount > 1);
        QCOMPARE(dialog->showsStrip(), fileCount > 1);
        // Ends the coroutine while the fixture it refers to is still alive.
        dialog->cancelButton()->click();
        QTRY_VERIFY(run->done);
    }

    void threePicturesSentSeparately()
    {
        // Must be stored before the dialog opens, since the starting mode is taken from it.
        _fixture->sandbox.prefs().setBool(DesktopMediaPreviewDialog::kAlbumPreference, false);
        const QStringList files{picture("a.png"), picture("b.png", Qt::blue), picture("c.png", Qt::red)};
        auto run = startPreview(*_fixture, files);
        QTRY_VERIFY(openDialog(_fixture->window));
        DesktopMediaPreviewDialog *dialog = openDialog(_fixture->window);
        QCOMPARE(dialog->title(), QStringLiteral("Send photos"));
        QCOMPARE(dialog->positionText(), QStringLiteral("1/3"));
        QVERIFY(dialog->separateChip()->isChecked());
        QCOMPARE(dialog->modeHint(), QStringLiteral("Each item sent as its own message"));
        QCOMPARE(dialog->captionField()->placeholderText(), QStringLiteral("Caption for item 1…"));
        typeCaption(dialog, QStringLiteral("  first  "));

        // The strip turns the page; the field follows the page's own caption.
        QTest::mouseClick(dialog->strip(), Qt::LeftButton, {}, dialog->strip()->thumbRect(1).center());
        QCOMPARE(dialog->currentIndex(), 1);
        QCOMPARE(dialog->positionText(), QStringLiteral("2/3"));
        QCOMPARE(dialog->captionField()->placeholderText(), QStringLiteral("Caption for item 2…"));
        QCOMPARE(dialog->captionField()->toPlainText(), QString());
        // The line break stays in the field, as the check after the trip to the album caption
        // shows, and is trimmed only in the request.
        typeCaption(dialog, QStringLiteral("second\n"));

        // Per-file captions survive a trip to the album caption and back.
        dialog->albumChip()->click();
        QCOMPARE(dialog->modeHint(), QStringLiteral("All 3 items sent in one message"));
        QCOMPARE(dialog->captionField()->placeholderText(), QStringLiteral("Add a caption…"));
        // The album caption has its own storage: typing it must not touch the text of item 2.
        typeCaption(dialog, QStringLiteral(" album "));
        dialog->separateChip()->click();
        QCOMPARE(dialog->captionField()->toPlainText(), QStringLiteral("second\n"));

        saveScreenshot(dialog->window(), QStringLiteral("media_preview_separate_light"));
        dialog->sendButton()->click();
        QTRY_VERIFY(run->done);
        QVERIFY(run->result);
        QCOMPARE(run->result->files, files);
        // One entry for each file, in file order, so the third page, which was never visited,
        // still gives an empty string.
        QCOMPARE(run->result->captions, (QStringList{"first", "second", ""}));
        // The album caption is handed over even though the files go separately; sendAsAlbum tells
        // which of the two applies.
        QCOMPARE(run->result->albumCaption, QStringLiteral("album"));
        QVERIFY(!run->result->sendAsAlbum);
        QVERIFY(!run->result->isViewOnce);
        QCOMPARE(_fixture->sandbox.prefs().getBool(DesktopMediaPreviewDialog::kAlbumPreference), std::optional<bool>(false));
    }

    void singleFileSendStoresAlbumWithViewOnce()
    {
        // Stored as separate on purpose: the checks at the end show that sending a single file
        // turns the stored choice into album.
        _fixture->sandbox.prefs().setBool(DesktopMediaPreviewDialog::kAlbumPreference, false);
        auto run = startPreview(*_fixture, {picture("one.jpg")});
        QTRY_VERIFY(openDialog(_fixture->window));
        DesktopMediaPreviewDialog *dialog = openDialog(_fixture->window);
        QCOMPARE(dialog->title(), QStringLiteral("Send photo"));
        QCOMPARE(dialog->positionText(), QString());
        QCOMPARE(dialog->captionField()->placeholderText(), QStringLiteral("Add a caption…"));
        typeCaption(dialog, QStringLiteral("\t hello "));
        dialog->viewOnceSwitch()->click();
        saveScreenshot(dialog->window(), QStringLiteral("media_preview_single_light"));
        dialog->sendButton()->click();
        QTRY_VERIFY(run->done);
        QVERIFY(run->result);
        QVERIFY(run->result->sendAsAlbum);
        QVERIFY(run->result->isViewOnce);
        QCOMPARE(run->result->albumCaption, QStringLiteral("hello"));
        // In album mode the typed text goes into albumCaption, and the per-file list keeps one
        // empty entry.
        QCOMPARE(run->result->captions, QStringList{QString()});
        QCOMPARE(_fixture->sandbox.prefs().getBool(DesktopMediaPreviewDialog::kAlbumPreference), std::optional<bool>(true));
    }

    // Every way out without Send returns none and leaves the stored choice alone.
    void closingWithoutSendReturnsNone_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("escape") << "escape";
        QTest::newRow("click outside") << "outside";
        QTest::newRow("remove the last file") << "remove";
    }
    void closingWithoutSendReturnsNone()
    {
        QFETCH(QString, how);
        _fixture->sandbox.prefs().setBool(DesktopMediaPreviewDialog::kAlbumPreference, false);
        auto run = startPreview(*_fixture, {picture("x.png"), picture("y.png")});
        QTRY_VERIFY(openDialog(_fixture->window));
        DesktopMediaPreviewDialog *dialog = openDialog(_fixture->window);
        // The mode now differs from the stored one, so a dialog that saved its choice on closing
        // would be caught by the last check.
        dialog->albumChip()->click();
        CentredModal *modal = CentredModal::topOf(&_fixture->window);
        if (how == QStringLiteral("cancel")) {
            dialog->cancelButton()->click();
        } else if (how == QStringLiteral("escape")) {
            QTest::keyClick(modal, Qt::Key_Escape);
        } else if (how == QStringLiteral("outside")) {
            // A corner of the modal, away from the dialog centred in it.
            QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            // There are two files, so the second click removes the last one and the dialog ends by
            // itself.
            dialog->removeButton()->click();
            dialog->removeButton()->click();
        }
        QTRY_VERIFY(run->done);
        QVERIFY(!run->result);
        QCOMPARE(_fixture->sandbox.prefs().getBool(DesktopMediaPreviewDialog::kAlbumPreference), std::optional<bool>(false));
    }

    void removingClampsTheIndexAndEndsTheChoice()
    {
        _fixture->sandbox.prefs().setBool(DesktopMediaPreviewDialog::kAlbumPreference, false);
        const QStringList files{picture("a.png"), plainFile("b.pdf"), picture("c.png")};
        auto run = startPreview(*_fixture, files);
        QTRY_VERIFY(openDialog(_fixture->window));
        DesktopMediaPreviewDialog *dialog = openDialog(_fixture->window);
        // Captions are typed out of page order, so that removing a file shows whether each text
        // stays with its own file.
        dialog->goToPage(2, false);
        typeCaption(dialog, QStringLiteral("third"));
        dialog->goToPage(0, false);
        typeCaption(dialog, QStringLiteral("first"));
        dialog->goToPage(2, false);
        dialog->removeCurrent();
        // Page 2 was the last of three. With two files left the index moves back to 1, the new
        // last page.
        QCOMPARE(dialog->currentIndex(), 1);
        QCOMPARE(dialog->files(), (QStringList{files[0], files[1]}));
        // With the pdf among the files the title was "Send media", and removing files does not
        // work it out again.
        QCOMPARE(dialog->title(), QStringLiteral("Send media")); // chosen at opening
        QVERIFY(!dialog->sendAsAlbum());
        dialog->removeCurrent();
        QCOMPARE(dialog->files(), QStringList{files[0]});
        QCOMPARE(dialog->currentIndex(), 0);
        // One file left means album mode, even though separate was stored and in use until now.
        QVERIFY(dialog->sendAsAlbum());
        QVERIFY(!dialog->showsModeChips());
        QVERIFY(!dialog->showsStrip());
        QCOMPARE(dialog->positionText(), QString());
        QCOMPARE(dialog->captionField()->placeholderText(), QStringLiteral("Add a caption…"));
        dialog->sendButton()->click();
        QTRY_VERIFY(run->done);
        // The caption typed for the first file while in separate mode survives both removals and
        // the change to album mode.
        QCOMPARE(run->result->captions, QStringList{"first"});
    }

    void pagesShowPicturesDocumentsAndBrokenPictures()
    {
        const QStringList files{picture("ok.png"), plainFile("damaged.png"), plainFile("notes.pdf")};
        // Made directly instead of through show(), so there is no modal or pending result to
        // close.
        DesktopMediaPreviewDialog dialog(files, DesktopMediaPreviewDialog::defaultTitle(files), true, false, nullptr);
        // Asks for the current page anew on each call, since turning the page changes it, and
        // gives null if the page is not a still one.
        auto still = [&] { return qobject_cast<MediaPreviewStillPage *>(dialog.pager()->currentPage()); };
        QVERIFY(still() && still()->hasPicture());
        dialog.goToPage(1, false);
        // Read right after the page turn with no event loop in between, so a still page must know
        // its state at once.
        QVERIFY(still() && still()->isBroken());
        dialog.goToPage(2, false);
        QVERIFY(still() && still()->kind() == MediaPreviewStillPage::Kind::document);
    }

    void videoThatCannotOpenStaysNotReady()
    {
        VideoPreviewWidget video(plainFile("broken.mp4"));
        video.resize(300, 200);
        video.show();
        // A failure to open may arrive later through the event loop. Something that must not
        // happen cannot be polled for, so the test gives it a fixed 300 ms.
        QTest::qWait(300);
        QVERIFY(!video.isReady());
        QVERIFY(!video.playButton()->isVisible());
    }

    void looksInBothThemes_data()
    {
        addThemeRows();
    }
    void looksInBothThemes()
    {
        const ThemeRow theme = themeRow();
        // Set before the dialog is opened over the window, so it opens on the right palette.
        _fixture->setDark(theme.dark);
        {
            // The block ends the single-file run before the loop opens its first dialog; otherwise
            // openDialog() could find the old one.
            auto run = startPreview(*_fixture, {picture("solo.png", QColor(0xFF2196F3))});
            QTRY_VERIFY(openDialog(_fixture->window));
            saveScreenshot(&_fixture->window, theme.picture(QStringLiteral("media_preview_single")));
            openDialog(_fixture->window)->cancelButton()->click();
            QTRY_VERIFY(run->done);
        }
        // The stored choice selects the mode for each round, giving one picture named
        // "media_preview_album" and one named "media_preview_separate" per theme.
        for (bool album : {true, false}) {
            _fixture->sandbox.prefs().setBool(DesktopMediaPreviewDialog::kAlbumPreference, album);
            auto run = startPreview(*_fixture,
                                    {picture("one.png", QColor(0xFFFF7043)), picture("two.png", QColor(0xFF9C27B0)), plainFile("three.pdf")});
            QTRY_VERIFY(openDialog(_fixture->window));
            QTest::qWait(100);
            saveScreenshot(&_fixture->window, theme.picture(QStringLiteral("media_preview_%1").arg(album ? "album" : "separate")));
            // Cancel closes the dialog without storing anything, and waiting for done makes sure
            // it has ended before the next round.
            openDialog(_fixture->window)->cancelButton()->click();
            QTRY_VERIFY(run->done);
        }
    }
};

CORVESSA_TEST(TestMediaPreview)
#include "tst_media_preview.moc"
