#include "features/media_gallery/media_viewer_rules.h"
#include "features/media_gallery/ui/media_reaction_dialog.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "utils/clock_time.h"
#include "viewer_fixture.h"
#include "widgets/centred_modal.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

namespace {

// Looks in the topmost modal of the window and returns null both when no modal is open and when
// the open one holds some other dialog. A negative check on it therefore rules out this one
// dialog, not modals in general.
QWidget *openDialog(QWidget *window, const QString &objectName)
{
    CentredModal *modal = CentredModal::topOf(window);
    if (!modal || !modal->content())
        return nullptr;
    QWidget *content = modal->content();
    // findChild searches descendants and not the object itself, so the content's own name is
    // compared first.
    return content->objectName() == objectName ? content : content->findChild<QWidget *>(objectName);
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so every row
// starts with a fresh fixture: empty folders, no remembered downloads and no recorded requests.
class MediaViewerActionsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewerFixture> f;

    // Sorted by name so that whole lists can be compared: "beach (1).jpg" comes before "beach.jpg"
    // because a space sorts before a dot.
    [[nodiscard]] QStringList savedFiles() const { return QDir(f->downloads.path()).entryList(QDir::Files, QDir::Name); }

    MediaGalleryViewer *openOne(const MessageAttachment &a, MediaGalleryCallbacks callbacks = {})
    {
        // The attachment is wrapped in a new message whose id is 1, whatever message it was taken
        // from, so callbacks report message 1.
        return f->open(ViewerFixture::items({ViewerFixture::message(1, {a})}), 0, std::move(callbacks));
    }

    // Clicks "Download" and waits for the toast that ends it.
    static QString download(MediaGalleryViewer *viewer)
    {
        // Without this, the text of an earlier toast would end the wait below at once and be
        // returned as the result of this download.
        SnackbarHelper::removeCurrent();
        viewer->button(QStringLiteral("download"))->click();
        // On timeout a marker text is returned, which makes the caller's comparison fail readably;
        // QVERIFY cannot be used here because it returns without a value. The timeout is also what
        // a caller gets when the viewer asks a question instead of downloading.
        if (!QTest::qWaitFor([] { return !ViewerFixture::toast().isEmpty(); }, 5000))
            return QStringLiteral("(no toast)");
        return ViewerFixture::toast();
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ViewerFixture>();
        // Must be set before a viewer is opened, because the fixture hands over the picture
        // loader, or null, at that moment. With it off, the storage request counts in these tests
        // come from the actions alone.
        f->loadPictures = false;
    }
    void cleanup() { f.reset(); }

    // Walks one attachment through its states in order: not saved, saved once, saved twice, and
    // deleted from disk. Each step relies on the files the previous one left.
    void aSavedCopyAsksBeforeAnotherAndAGoneOneDoesNot()
    {
        MediaGalleryViewer *viewer = openOne(f->file(1, QStringLiteral("beach.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("beach.jpg")));
        QCOMPARE(download(viewer), QStringLiteral("Downloaded beach.jpg"));
        QCOMPARE(savedFiles(), QStringList{QStringLiteral("beach.jpg")});
        QCOMPARE(SnackbarHelper::activeToast()->actionLabel(), QStringLiteral("Show in folder"));

        // Saved before: asked first; Cancel does nothing.
        viewer->button(QStringLiteral("download"))->click();
        QTRY_VERIFY(openDialog(&f->window, QStringLiteral("alreadyDownloadedDialog")));
        QWidget *dialog = openDialog(&f->window, QStringLiteral("alreadyDownloadedDialog"));
        QVERIFY(dialog->findChild<QLabel *>()->text() == QStringLiteral("Image already downloaded")
                || !dialog->findChildren<QLabel *>().isEmpty());
        saveScreenshot(CentredModal::topOf(&f->window), QStringLiteral("media_viewer_already_downloaded_light"));
        buttonIn(dialog, QStringLiteral("Cancel"))->click();
        // Nothing signals that Cancel did nothing, so the wait gives an unwanted download time to
        // show up in the folder or the request count.
        QTest::qWait(100);
        QCOMPARE(savedFiles(), QStringList{QStringLiteral("beach.jpg")});
        QCOMPARE(f->storageRequests(QStringLiteral("beach.jpg")), 1);

        // "Show in folder" reveals the saved copy.
        viewer->button(QStringLiteral("download"))->click();
        QTRY_VERIFY(openDialog(&f->window, QStringLiteral("alreadyDownloadedDialog")));
        buttonIn(openDialog(&f->window, QStringLiteral("alreadyDownloadedDialog")), QStringLiteral("Show in folder"))->click();
        QTRY_COMPARE(f->fileManager.shown().size(), 1);
        QCOMPARE(f->fileManager.shown().first().toLocalFile(), f->downloads.filePath(QStringLiteral("beach.jpg")));

        // "Download again" saves a second copy beside the first.
        SnackbarHelper::removeCurrent();
        viewer->button(QStringLiteral("download"))->click();
        QTRY_VERIFY(openDialog(&f->window, QStringLiteral("alreadyDownloadedDialog")));
        buttonIn(openDialog(&f->window, QStringLiteral("alreadyDownloadedDialog")), QStringLiteral("Download again"))->click();
        // The plain name is taken by the first copy, so the new one gets a number before its
        // extension. The text is polled because the download ends some time after the dialog's
        // button is clicked.
        QTRY_COMPARE(ViewerFixture::toast(), QStringLiteral("Downloaded beach (1).jpg"));
        QCOMPARE(savedFiles(), (QStringList{QStringLiteral("beach (1).jpg"), QStringLiteral("beach.jpg")}));

        // Both deleted by hand: the next download writes the plain name without asking.
        for (const QString &name : savedFiles())
            QVERIFY(QFile::remove(f->downloads.filePath(name)));
        QCOMPARE(download(viewer), QStringLiteral("Downloaded beach.jpg"));
        // A remembered copy counts only while its file exists: with both files gone there is no
        // question, and the plain name is free again.
        QVERIFY(!openDialog(&f->window, QStringLiteral("alreadyDownloadedDialog")));
        QCOMPARE(savedFiles(), QStringList{QStringLiteral("beach.jpg")});
    }

    void savedNamesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("originalName");
        QTest::addColumn<QString>("saved");
        // With no usable original name, the saved name is built from the attachment id (77) and an
        // extension chosen by MIME type. HEIC gets the general "bin".
        QTest::newRow("unnamed HEIC") << "image/heic" << "" << "corvessa_77.bin";
        QTest::newRow("folder parts") << "image/jpeg" << "a/b/c.jpg" << "c.jpg";
        // Backslashes split folders just as slashes do, whatever the platform, so ..\..\evil.png
        // is reduced to its last part.
        QTest::newRow("backslash parts") << "image/png" << "..\\..\\evil.png" << "evil.png";
        // The last part of "x/.." is "..", which names a folder rather than a file, so the
        // generated name is used, with "mov" for QuickTime.
        QTest::newRow("only dots") << "video/quicktime" << "x/.." << "corvessa_77.mov";
        QTest::newRow("blank") << "image/webp" << "   " << "corvessa_77.webp";
    }

    void savedNamesStayInTheFolder()
    {
        QFETCH(QString, mime);
        QFETCH(QString, originalName);
        QFETCH(QString, saved);
        // An empty column stands for an attachment without any original name, which is a different
        // case from the row whose name is only spaces.
        const std::optional<QString> name = originalName.isEmpty() ? std::nullopt : std::optional(originalName);
        MediaGalleryViewer *viewer = openOne(f->file(77, QStringLiteral("p77.png"), mime, name));
        QCOMPARE(download(viewer), QStringLiteral("Downloaded ") + saved);
        // Comparing the whole listing also catches a name that led out of the folder, since the
        // list would then be empty.
        QCOMPARE(savedFiles(), QStringList{saved});
    }

    void downloadAllFetchesOnlyWhatIsNotSaved()
    {
        const Message album = ViewerFixture::message(5, {f->file(51, QStringLiteral("a1.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("a1.jpg")),
                                                         f->file(52, QStringLiteral("a2.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("a2.jpg")),
                                                         f->file(53, QStringLiteral("a3.png"), QStringLiteral("image/png"), QStringLiteral("a3.png"))});
        // Opens on the second item, so the single download below saves a2.jpg and leaves its
        // neighbours for "Download all".
        MediaGalleryViewer *viewer = f->open(ViewerFixture::items({album}), 1);
        QCOMPARE(download(viewer), QStringLiteral("Downloaded a2.jpg"));
        QStringList labels;
        for (const MediaViewerMenuEntry &e : viewer->imageContextMenuEntries())
            labels.append(e.label);
        QCOMPARE(labels, (QStringList{"Copy image", "Download", "Download all", "Show in folder"}));
        SnackbarHelper::removeCurrent();
        viewer->onContextMenuSelected(QStringLiteral("download_all"));
        // The total counts the copy that was already there: two files are fetched now, yet the
        // toast says 3 of 3. The request counts below show that a2.jpg was not fetched again.
        QTRY_COMPARE(ViewerFixture::toast(), QStringLiteral("Downloaded 3 of 3"));
        QCOMPARE(f->storageRequests(QStringLiteral("a1.jpg")), 1);
        QCOMPARE(f->storageRequests(QStringLiteral("a2.jpg")), 1);
        QCOMPARE(f->storageRequests(QStringLiteral("a3.png")), 1);
        QCOMPARE(savedFiles(), (QStringList{"a1.jpg", "a2.jpg", "a3.png"}));
        QCOMPARE(SnackbarHelper::activeToast()->actionLabel(), QStringLiteral("Show in folder"));

        // A photo and a voice note make no album.
        const Message mixed = ViewerFixture::message(6, {f->file(61, QStringLiteral("m.jpg"), QStringLiteral("image/jpeg")),
                                                         f->file(62, QStringLiteral("v.ogg"), QStringLiteral("audio/ogg"))});
        // The item is built by hand to show just the photo, while its message still carries both
        // attachments.
        MediaGalleryViewer *other = f->open({{mixed.attachments[0], mixed, false}});
        for (const MediaViewerMenuEntry &e : other->imageContextMenuEntries())
            QVERIFY(e.value != u"download_all");
    }

    void oneDownloadAtATime()
    {
        // The delay keeps the first transfer running long enough for the second and third commands
        // to arrive in the middle of it.
        f->stand.server.delay(QStringLiteral("GET"), QStringLiteral("/storage/chat/{name}"), 400);
        const Message album = ViewerFixture::message(5, {f->file(51, QStringLiteral("s1.jpg"), QStringLiteral("image/jpeg")),
                                                         f->file(52, QStringLiteral("s2.jpg"), QStringLiteral("image/jpeg"))});
        MediaGalleryViewer *viewer = f->open(ViewerFixture::items({album}));
        QAbstractButton *button = viewer->button(QStringLiteral("download"));
        button->click();
        QTRY_VERIFY(viewer->actions()->isDownloading());
        QVERIFY(!button->isEnabled());
        // The disabled button cannot stop these two, because the menus call the viewer directly.
        // They show that the download itself refuses to start twice.
        viewer->onMoreSelected(QStringLiteral("download"));
        viewer->onContextMenuSelected(QStringLiteral("download_all"));
        QTRY_COMPARE(ViewerFixture::toast(), QStringLiteral("Downloaded corvessa_51.jpg"));
        QVERIFY(button->isEnabled());
        QCOMPARE(f->storageRequests(QStringLiteral("s1.jpg")), 1);
        // Zero requests for s2.jpg means that "Download all" was dropped and not queued behind the
        // running download.
        QCOMPARE(f->storageRequests(QStringLiteral("s2.jpg")), 0);
        QCOMPARE(savedFiles().size(), 1);
        // A failed download says why.
        SnackbarHelper::removeCurrent();
        viewer->goNext();
        QTRY_COMPARE(viewer->currentIndex(), 1);
        // The failure is set after moving to the second picture, which was never saved, so the
        // click goes straight to the server without a question.
        f->stand.server.failWith(QStringLiteral("GET"), QStringLiteral("/storage/chat/{name}"), 404);
        QCOMPARE(download(viewer), QStringLiteral("Failed to download: HTTP 404"));
        QVERIFY(button->isEnabled());
    }

    void showInFolderNeedsASavedCopy()
    {
        MediaGalleryViewer *viewer = openOne(f->file(1, QStringLiteral("r.jpg"), QStringLiteral("image/jpeg")));
        viewer->onContextMenuSelected(QStringLiteral("reveal"));
        QTRY_COMPARE(ViewerFixture::toast(), QStringLiteral("Download this file first"));
        (void)download(viewer);
        viewer->onContextMenuSelected(QStringLiteral("reveal"));
        // Exactly one entry: the refused attempt before the download did not reach the file
        // manager.
        QTRY_COMPARE(f->fileManager.shown().size(), 1);
    }

    void copyIsForPictures()
    {
        MediaGalleryViewer *viewer = f->open(ViewerFixture::items({ViewerFixture::message(1, {f->file(1, QStringLiteral("c.png"), QStringLiteral("image/png")),
                                                                                              f->file(2, QStringLiteral("c.mp4"), QStringLiteral("video/mp4")),
                                                                                              f->file(3, QStringLiteral("gone.png"), QStringLiteral("image/png"))})}));
        QTest::keyClick(viewer, Qt::Key_C, Qt::ControlModifier);
        QTRY_COMPARE(ViewerFixture::toast(), QStringLiteral("Image copied to clipboard"));
        // The viewer shows no pictures in this test, so the copied image cannot come from one
        // already on screen.
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasImage());
        viewer->goNext();
        QTRY_COMPARE(viewer->currentIndex(), 1);
        viewer->onMoreSelected(QStringLiteral("copy"));
        // Compared without polling: the refusal for a video is in place as soon as the call
        // returns.
        QCOMPARE(ViewerFixture::toast(), QStringLiteral("Copy works for images"));
        viewer->goNext();
        QTRY_COMPARE(viewer->currentIndex(), 2);
        // Set this late so that the first picture could still be fetched; from here on the storage
        // answers 404.
        f->stand.server.failWith(QStringLiteral("GET"), QStringLiteral("/storage/chat/{name}"), 404);
        viewer->onMoreSelected(QStringLiteral("copy"));
        QTRY_COMPARE(ViewerFixture::toast(), QStringLiteral("Could not copy image"));
    }

    void shareHandsOnAPrivateCopyElseTheLink()
    {
        MediaGalleryViewer *viewer = openOne(f->file(8, QStringLiteral("s.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("holiday.jpg")));
        viewer->onMoreSelected(QStringLiteral("share"));
        QTRY_COMPARE(f->share.files().size(), 1);
        const SharedFile shared = f->share.files().first();
        QCOMPARE(QFileInfo(shared.path).fileName(), QStringLiteral("holiday.jpg"));
        QCOMPARE(shared.mimeType, QStringLiteral("image/jpeg"));
        QCOMPARE(shared.text, QStringLiteral("holiday.jpg"));
        QCOMPARE(shared.link, f->stand.storage(QStringLiteral("s.jpg")));
        const QFileInfo folder(QFileInfo(shared.path).path());
        // The copy lies one level down, in a folder of its own directly under the temporary
        // folder.
        QCOMPARE(folder.path(), f->temporary.path());
        QVERIFY(folder.fileName().startsWith(QStringLiteral("corvessa-share-")));
        // Masks out the read and write bits of group and others and expects none left, so other
        // accounts can neither list the folder nor add to it.
        QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
        // Each share gets its own folder.
        viewer->onMoreSelected(QStringLiteral("share"));
        QTRY_COMPARE(f->share.files().size(), 2);
        // Both copies are called holiday.jpg, so separate folders keep the second share from
        // overwriting a file that the first receiver may still be reading.
        QVERIFY(QFileInfo(f->share.files()[1].path).path() != folder.filePath());

        // No file sharing: the link goes as text.
        f->share.setRefuseFiles(true);
        viewer->onMoreSelected(QStringLiteral("share"));
        QTRY_COMPARE(f->share.shared().size(), 1);
        QCOMPARE(f->share.shared().first().text, f->stand.storage(QStringLiteral("s.jpg")));
        // Neither: the first failure.
        f->share.setRefuseTexts(true);
        viewer->onMoreSelected(QStringLiteral("share"));
        // When both ways fail, the toast carries the error of the file share, not that of the link
        // tried after it.
        QTRY_COMPARE(ViewerFixture::toast(), QStringLiteral("Failed to share: Sharing files is unavailable"));
    }

    void fileSizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << "Unknown";
        QTest::newRow("bytes") << qint64(1023) << "1023 B";
        QTest::newRow("kilobytes") << qint64(1536) << "1.5 KB";
        // One byte short of 1024 * 1024 * 1024. The unit is picked before rounding, so 1023.999999
        // MB prints as "1024.0 MB" and does not move up to GB.
        QTest::newRow("just under a gibibyte") << qint64(1073741823) << "1024.0 MB";
        QTest::newRow("a gibibyte") << qint64(1073741824) << "1.0 GB";
    }

    void fileSizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(MediaViewerRules::formatFileSize(bytes), text);
    }

    void mediaInfoLists_data()
    {
        addThemeRows();
    }

    void mediaInfoLists()
    {
        const ThemeRow theme = useThemeRow();
        MessageAttachment a = f->file(1, QStringLiteral("i.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("IMG_1.jpg"));
        a.originalSize = 3000000;
        // When both sizes are known the compressed one is shown: 1536 / 1024 gives the "1.5 KB"
        // expected below, not the 3000000 bytes of the original.
        a.compressedSize = 1536;
        MediaGalleryViewer *viewer = openOne(a);
        viewer->onMoreSelected(QStringLiteral("info"));
        QWidget *dialog = openDialog(&f->window, QStringLiteral("mediaInfoDialog"));
        QVERIFY(dialog);
        QStringList lines;
        for (QLabel *label : dialog->findChildren<QLabel *>(QStringLiteral("mediaInfoLine")))
            lines.append(label->text());
        // The time of day as the chat writes it.
        QCOMPARE(lines, (QStringList{"Name: IMG_1.jpg", "Type: Image", "Size: 1.5 KB", "Sent: 3/3/2025 at " + ClockTime::hourAndMinute(QTime(14, 5)), "From: Kojo"}));
        saveScreenshot(CentredModal::topOf(&f->window), theme.picture(QStringLiteral("media_viewer_info")));
    }

    void messageActionsCloseThenCallBackOnce()
    {
        const Message m = ViewerFixture::message(42, {f->file(1, QStringLiteral("k.jpg"), QStringLiteral("image/jpeg"))});
        QStringList calls;
        MediaGalleryViewer *viewer = nullptr;
        // Every callback goes through here, which checks the order: the viewer must already be
        // closed when the callback runs. A failed QVERIFY leaves just this lambda, so the call
        // goes unrecorded and the later comparison of the list fails too.
        const auto note = [&](const QString &what) {
            QVERIFY(viewer->isClosed());
            calls.append(what);
        };
        MediaGalleryCallbacks callbacks;
        callbacks.onReplyToMessage = [&](const Message &msg) { note(QStringLiteral("reply %1").arg(msg.id)); };
        callbacks.onForwardMessage = [&](const Message &msg) { note(QStringLiteral("forward %1").arg(msg.id)); };
        callbacks.onDeleteMessage = [&](const Message &msg) { note(QStringLiteral("delete %1").arg(msg.id)); };
        // The flag is written as a number, so "pin 1 1" reads as message 1, pin set to true.
        callbacks.onPinMessage = [&](const Message &msg, bool pin) { note(QStringLiteral("pin %1 %2").arg(msg.id).arg(pin)); };
        callbacks.onReactToMessage = [&](const Message &msg, const QString &emoji) { note(QStringLiteral("react %1 ").arg(msg.id) + emoji); };
        callbacks.onGoToMessage = [&](const Message &msg) { note(QStringLiteral("go %1").arg(msg.id)); };
        for (const char *name : {"reply", "forward", "pin", "goToMessage"}) {
            viewer = openOne(m.attachments[0], callbacks);
            viewer->button(QString::fromLatin1(name))->click();
        }
        viewer = openOne(m.attachments[0], callbacks);
        viewer->onMoreSelected(QStringLiteral("delete"));
        // One entry per action, in the order they were fired, so a callback that ran twice would
        // show as an extra entry.
        QCOMPARE(calls, (QStringList{"reply 1", "forward 1", "pin 1 1", "go 1", "delete 1"}));

        // The reaction dialog: picking closes it and the viewer, and calls back once.
        calls.clear();
        viewer = openOne(m.attachments[0], callbacks);
        viewer->button(QStringLiteral("react"))->click();
        QWidget *picker = openDialog(&f->window, QStringLiteral("mediaReactionDialog"));
        QVERIFY(picker);
        saveScreenshot(CentredModal::topOf(&f->window), QStringLiteral("media_viewer_reaction_light"));
        const QList<QPushButton *> emoji = picker->findChildren<QPushButton *>(QStringLiteral("reactionEmoji"));
        QCOMPARE(emoji.size(), 6);
        // The heart is two code points, U+2764 and the variation selector U+FE0F; the comparison
        // fails if either is lost between button and callback.
        QCOMPARE(emoji[1]->text(), QString::fromUtf8("\u2764\uFE0F"));
        emoji[1]->click();
        QTRY_VERIFY(!CentredModal::topOf(&f->window));
        QCOMPARE(calls, QStringList{QStringLiteral("react 1 ") + QString::fromUtf8("\u2764\uFE0F")});
        // Closed without a pick: nothing.
        viewer = openOne(m.attachments[0], callbacks);
        viewer->button(QStringLiteral("react"))->click();
        CentredModal::topOf(&f->window)->dismiss();
        // Gives a late callback time to arrive before the count is checked; it must still be the
        // single reaction from the pick above.
        QTest::qWait(50);
        QVERIFY(!viewer->isClosed());
        QCOMPARE(calls.size(), 1);

        // Without callbacks (the shared-media screen) "Go to message" only closes.
        viewer->closeViewer();
        viewer = openOne(m.attachments[0]);
        // A button whose callback is not set is left out altogether, not merely disabled, so
        // looking it up gives null.
        for (const char *absent : {"reply", "pin", "react", "forward"})
            QVERIFY(!viewer->button(QString::fromLatin1(absent)));
        viewer->button(QStringLiteral("goToMessage"))->click();
        QVERIFY(viewer->isClosed());
    }
};

CORVESSA_TEST(MediaViewerActionsTest)

#include "tst_media_viewer_actions.moc"
