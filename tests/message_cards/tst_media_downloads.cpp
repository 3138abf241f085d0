/*
 * Downloads message attachments from the stand server into a temporary folder and checks the
 * files, the requests and the toast. Each test calls run(), which waits for the whole batch, so
 * results can be read straight afterwards. The download service remembers the path for each
 * address in the preferences, and a file is fetched again only if that memory or the file is
 * missing; init() therefore clears both, along with the request log. The server, the sign-in and
 * the file actions last for the whole class.
 */
#include "features/chats/media/message_media_downloads.h"
#include "features/chats/ui/history_actions/message_media_download_action.h"
#include "platform/files/fake_file_manager.h"
#include "platform/files/fake_url_opener.h"
#include "services/download_path_service.h"
#include "stand_api_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "utils/desktop_file_actions.h"
#include "widgets/snackbar_helper.h"
#include "widgets/toast_pill.h"

#include <QDir>
#include <QTest>

namespace {

// A null name means the service sent none, which is different from a blank one. With neither flag
// set the attachment is a document.
MessageAttachment attachment(qint64 id, const QString &url, std::optional<QString> name, bool image, bool video = false)
{
    MessageAttachment a;
    a.id = id;
    a.url = url;
    a.originalName = std::move(name);
    a.isImage = image;
    a.isVideo = video;
    a.isDocument = !image && !video;
    return a;
}

} // namespace

class MediaDownloadsTest : public QObject {
    Q_OBJECT

    StandApiFixture _stand;
    QTemporaryDir _home;
    // The downloads object is given a reference to this service, so the service has to be created
    // first.
    std::unique_ptr<DownloadPathService> _paths;
    std::unique_ptr<MessageMediaDownloads> _downloads;
    FakeFileManager _fileManager;
    FakeUrlOpener _opener;
    std::unique_ptr<DesktopFileActions> _files;
    std::unique_ptr<QWidget> _window;

    // Lies under the temporary home and is passed to the downloads object, so the tests write
    // nowhere else.
    [[nodiscard]] QString folder() const { return _home.filePath(QStringLiteral("Documents/Downloads/Corvessa")); }
    [[nodiscard]] QString chatFile(const QString &name) const { return _stand.server.origin() + QStringLiteral("/storage/chat/") + name; }
    // Sorted by name, so expected lists are in that order and not in the order of download.
    [[nodiscard]] QStringList saved() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
    // Counts file fetches alone; other calls to the api are in the same log and are left out.
    [[nodiscard]] int storageRequests() const
    {
        int n = 0;
        for (const StandRequest &r : _stand.server.requests())
            n += r.path.startsWith(QStringLiteral("/storage/")) ? 1 : 0;
        return n;
    }

    void run(const QList<MessageAttachment> &attachments)
    {
        await(downloadMessageMedia(_downloads.get(), _files.get(), _window.get(), attachments));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_stand.start());
        const QString token = signInToken();
        await(_stand.api->saveToken(token));
        _files = std::make_unique<DesktopFileActions>(_fileManager, _opener);
    }

    void init()
    {
        _stand.server.clearOverrides();
        _stand.server.clearRequests();
        // Remembered paths and saved files have to go together: a leftover file would push a new
        // one to a numbered name, and a leftover path could stand for a file of an earlier test.
        _stand.sandbox.prefs().clear();
        QDir(folder()).removeRecursively();
        _paths = std::make_unique<DownloadPathService>(_stand.sandbox.prefs());
        _downloads = std::make_unique<MessageMediaDownloads>(*_paths, folder());
        _window = std::make_unique<QWidget>();
        _window->resize(600, 400);
        _window->show();
    }

    void cleanup()
    {
        // The toast is removed while the window it was shown for still exists.
        SnackbarHelper::removeCurrent();
        _window.reset();
    }

    void names_data()
    {
        QTest::addColumn<MessageAttachment>("a");
        QTest::addColumn<QString>("name");
        QTest::newRow("named") << attachment(1, "x", QStringLiteral("scan.jpg"), true) << "scan.jpg";
        // Both kinds of slash separate folders, whatever the platform, and just the last part is
        // kept.
        QTest::newRow("path cut") << attachment(1, "x", QStringLiteral("C:\\Users\\a/b\\report.pdf"), false) << "report.pdf";
        // Without a usable name it is made from the id and the kind: 57 and a video give
        // "corvessa_57.mp4", a photo gets ".jpg" and a document no ending.
        QTest::newRow("unnamed video") << attachment(57, "x", std::nullopt, false, true) << "corvessa_57.mp4";
        // A name of spaces counts as none.
        QTest::newRow("blank photo") << attachment(812, "x", QStringLiteral("  "), true) << "corvessa_812.jpg";
        // The last part would be "..", which points to the parent folder, so the made-up name is
        // used; in the next row the last part is empty.
        QTest::newRow("dot dot") << attachment(9, "x", QStringLiteral("../.."), false) << "corvessa_9";
        QTest::newRow("trailing slash") << attachment(9, "x", QStringLiteral("docs/"), false) << "corvessa_9";
    }
    void names()
    {
        QFETCH(MessageAttachment, a);
        QFETCH(QString, name);
        QCOMPARE(messageMediaFileName(a), name);
    }

    void downloadAllThenAgain()
    {
        const QList<MessageAttachment> all{attachment(1, chatFile("one.jpg"), std::nullopt, true),
                                           attachment(2, chatFile("two.png"), QStringLiteral("two.png"), true),
                                           attachment(3, chatFile("report.pdf"), QStringLiteral("report.pdf"), false)};
        run(all);
        QCOMPARE(saved(), (QStringList{"corvessa_1.jpg", "report.pdf", "two.png"}));
        QCOMPARE(shownToast(), QStringLiteral("Downloaded 3 of 3"));
        QCOMPARE(SnackbarHelper::activeToast()->actionLabel(), QStringLiteral("Show in folder"));
        // The files are public storage links: no bearer token goes with them.
        for (const StandRequest &r : _stand.server.requests())
            QVERIFY(r.header("authorization").isEmpty());
        // One fetch per file, which the zero after the second run is measured against.
        QCOMPARE(storageRequests(), 3);
        ToastPill *toast = SnackbarHelper::activeToast();
        QTest::mouseClick(toast, Qt::LeftButton, {}, toast->actionRect().center());
        // The batch ends with report.pdf, and that last file is the one shown in its folder.
        QTRY_COMPARE(_fileManager.shown(), (QList<QUrl>{QUrl::fromLocalFile(folder() + "/report.pdf")}));

        // Everything is remembered and on disk: nothing is fetched again.
        _stand.server.clearRequests();
        run(all);
        QCOMPARE(storageRequests(), 0);
        // Files already on disk count as downloaded, so the text is the same with no request made.
        QCOMPARE(shownToast(), QStringLiteral("Downloaded 3 of 3"));

        // A copy deleted by hand is fetched again under a free name.
        QVERIFY(QFile::remove(folder() + "/two.png"));
        run(all);
        // The path of two.png is still remembered, but its file is gone, so this one is fetched
        // and the other two are not. Its old name is free again and is reused.
        QCOMPARE(storageRequests(), 1);
        QVERIFY(saved().contains(QStringLiteral("two.png")));
    }

    void sameNameTakesANumber()
    {
        run({attachment(1, chatFile("a.jpg"), QStringLiteral("scan.jpg"), true), attachment(2, chatFile("b.jpg"), QStringLiteral("scan.jpg"), true)});
        // The first file keeps the plain name and the second gets the number; "scan (1).jpg" is
        // listed first because a space sorts before a dot.
        QCOMPARE(saved(), (QStringList{"scan (1).jpg", "scan.jpg"}));
        run({attachment(3, chatFile("c.jpg"), QStringLiteral("scan.jpg"), true)});
        // The count goes on from files of earlier batches, and a batch of one names its file
        // instead of saying "1 of 1".
        QCOMPARE(shownToast(), QStringLiteral("Downloaded scan (2).jpg"));
    }

    void aFailureKeepsWhatArrived()
    {
        const QString missing = _stand.server.origin() + QStringLiteral("/storage/nowhere/two.jpg");
        run({attachment(1, chatFile("first.jpg"), QStringLiteral("first.jpg"), true), attachment(2, missing, QStringLiteral("two.jpg"), true),
             attachment(3, chatFile("third.jpg"), QStringLiteral("third.jpg"), true)});
        // The batch stops at the first failure: the third file exists on the server but is not
        // saved, and the two requests counted below show it was not tried.
        QCOMPARE(saved(), QStringList{"first.jpg"});
        QCOMPARE(shownToast(), QStringLiteral("Failed to download: HTTP 404"));
        // The file that arrived before the failure is remembered too, so a retry need not fetch it
        // again.
        QCOMPARE(await(_paths->getDownloadPath(chatFile("first.jpg"))), std::optional<QString>(folder() + "/first.jpg"));
        QCOMPARE(storageRequests(), 2);
    }

    void nothingShowsOnceTheBubbleWentAway()
    {
        // A null pointer is what the caller holds once the bubble's widget has been destroyed.
        QPointer<QWidget> gone;
        // An empty list shows nothing even with a live window.
        run({});
        QVERIFY(shownToast().isEmpty());
        await(downloadMessageMedia(_downloads.get(), _files.get(), gone, {attachment(1, chatFile("x.jpg"), std::nullopt, true)}));
        QVERIFY(shownToast().isEmpty());
        // Losing the widget silences the toast but does not cancel the download.
        QCOMPARE(saved(), QStringList{"corvessa_1.jpg"});
    }

private:
    QString signInToken();
};

#include "stand_sign_in.h"

QString MediaDownloadsTest::signInToken()
{
    return signInOnDevice(_stand.server.world(), 1, QStringLiteral("dev-1"), QStringLiteral("desktop"));
}

CORVESSA_TEST(MediaDownloadsTest)
#include "tst_media_downloads.moc"
