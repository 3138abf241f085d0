/*
 * Clicks the rows of the file share dialog and checks what reaches the clipboard, the address
 * opener, the file manager and a fake portal. The tests share one window, one portal client and
 * one set of fakes, and they depend on running in the order they are declared: the fallbacks are
 * tried while no portal is on the bus, and the last test then publishes one. The lists kept by the
 * fakes are not cleared between tests, so later counts build on earlier ones.
 */
#include "fake_bus_services.h"
#include "platform/files/fake_file_manager.h"
#include "platform/files/fake_url_opener.h"
#include "platform/share/xdg_desktop_portal.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/share_file_dialog.h"
#include "widgets/snackbar_helper.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMutex>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <unistd.h>

// org.freedesktop.portal.OpenURI for tests, on its own bus connection in a worker thread: records
// the options of each OpenFile and the first bytes of the file it was handed.
class FakeOpenUriPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")
public:
    // One OpenFile call as it arrived; head holds at most four bytes and is empty when the read
    // failed.
    struct Call {
        QVariantMap options;
        QByteArray head;
    };
    // Hands out a copy made under the lock, since the test polls from its own thread while calls
    // are added from the worker.
    QList<Call> calls() const
    {
        QMutexLocker lock(&_mutex);
        return _calls;
    }

public Q_SLOTS:
    // The slot's name and argument types form the D-Bus method that clients call, so renaming it
    // or changing a type would break the match.
    QDBusObjectPath OpenFile(const QString &, const QDBusUnixFileDescriptor &fd, const QVariantMap &options)
    {
        char head[4] = {};
        // Reading at offset 0 gets the start of the file wherever the descriptor stands, and does
        // not move the position it shares with the sender. It happens during the call because the
        // descriptor need not stay open afterwards.
        const ssize_t read = ::pread(fd.fileDescriptor(), head, sizeof head, 0);
        QMutexLocker lock(&_mutex);
        _calls.append({options, QByteArray(head, read > 0 ? static_cast<int>(read) : 0)});
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1"));
    }

private:
    mutable QMutex _mutex;
    QList<Call> _calls;
};

// The file share dialog against the real portal client on a private session bus: first with no
// portal there, then with a fake one.
class FileShareDialogTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    XdgDesktopPortal _portal;
    FakeUrlOpener _opener;
    FakeFileManager _fileManager;
    QWidget _window;
    FakeBusServices _bus;
    // Stays null until registerFake has run, so just the portal test may use it.
    FakeOpenUriPortal *_fake = nullptr;
    QString _photo;

    // An empty link stands for a file without an address, and the dialog then leaves out its copy
    // row.
    CentredModal *openDialog(const QString &link = QStringLiteral("https://h.example/storage/chat/p.png"))
    {
        return openFileShareDialog(&_window, SharedFile{_photo, QStringLiteral("image/png"), QStringLiteral("Holiday"), link},
                                   {_portal, _opener, _fileManager});
    }

    // The text must match the button exactly, including the single ellipsis character in "Open
    // with…".
    void choose(CentredModal *modal, const QString &row)
    {
        for (QPushButton *b : modal->findChildren<QPushButton *>(QStringLiteral("shareRow")))
            if (b->text() == row) {
                // The click can close the dialog that owns these buttons, so the loop is left at
                // once.
                b->click();
                return;
            }
        QFAIL(qPrintable(QStringLiteral("no row ") + row));
    }

    bool registerFake()
    {
        _fake = new FakeOpenUriPortal;
        return _bus.publish(_fake, QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Desktop"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Skipping here skips the whole class, because Qt Test runs no test function after a
        // skipped initTestCase.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a private session bus");
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        _photo = _dir.filePath(QStringLiteral("p.png"));
        // The format follows from the .png suffix. It has to be a real picture, since later tests
        // look for image data on the clipboard and for the PNG signature.
        QVERIFY(picture.save(_photo));
        _window.resize(900, 600);
        _window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&_window));
    }

    void cleanupTestCase()
    {
        SnackbarHelper::removeCurrent();
    }

    void copiesTheFileAndTheLink()
    {
        CentredModal *modal = openDialog();
        QStringList rows;
        for (QPushButton *b : modal->findChildren<QPushButton *>(QStringLiteral("shareRow")))
            rows.append(b->text());
        QCOMPARE(rows, (QStringList{"Copy file", "Copy link", "Open with…", "Send by e-mail", "Show in folder"}));
        saveScreenshot(modal, QStringLiteral("share_file_dialog_light"));
        useClassicTheme(true);
        CentredModal *darkModal = openDialog();
        saveScreenshot(darkModal, QStringLiteral("share_file_dialog_dark"));
        darkModal->dismiss();
        // The theme is shared by the whole program, so it is set back before other tests draw
        // anything.
        useClassicTheme(false);
        choose(modal, QStringLiteral("Copy file"));
        QVERIFY(modal->isClosed());
        const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(copied->urls(), QList<QUrl>{QUrl::fromLocalFile(_photo)});
        // The clipboard carries the file's address and its pixels together, so both a file manager
        // and an image editor can paste it.
        QVERIFY(copied->hasImage());

        choose(openDialog(), QStringLiteral("Copy link"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://h.example/storage/chat/p.png"));
        // Without a link there is nothing to copy.
        CentredModal *noLink = openDialog(QString());
        for (QPushButton *b : noLink->findChildren<QPushButton *>(QStringLiteral("shareRow")))
            QVERIFY(b->text() != u"Copy link");
        // No row was chosen, so nothing else closes this dialog.
        noLink->dismiss();
    }

    void withoutAPortalTheDefaultProgramsTakeOver()
    {
        choose(openDialog(), QStringLiteral("Open with…"));
        QTRY_COMPARE(_opener.opened().size(), 1);
        QCOMPARE(_opener.opened().last(), QUrl::fromLocalFile(_photo));

        choose(openDialog(), QStringLiteral("Send by e-mail"));
        // The opener still holds the photo from the step before, so the mail address is entry 2.
        QTRY_COMPARE(_opener.opened().size(), 2);
        const QUrl mail = _opener.opened().last();
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        const QUrlQuery mailFields(mail);
        QCOMPARE(mailFields.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), QStringLiteral("https://h.example/storage/chat/p.png"));
        QCOMPARE(mailFields.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Holiday"));

        choose(openDialog(), QStringLiteral("Show in folder"));
        QTRY_COMPARE(_fileManager.shown().size(), 1);
        QCOMPARE(_fileManager.shown().first(), QUrl::fromLocalFile(_photo));
        // With no file manager to answer, the opener gets the folder rather than the photo, as its
        // third entry.
        _fileManager.setAbsent(true);
        choose(openDialog(), QStringLiteral("Show in folder"));
        QTRY_COMPARE(_opener.opened().size(), 3);
        QCOMPARE(_opener.opened().last(), QUrl::fromLocalFile(_dir.path()));
    }

    void aPortalLetsTheUserChooseTheProgram()
    {
        QVERIFY(registerFake());
        // Earlier tests left entries in the opener, so the check below compares with this count
        // instead of zero.
        const int opened = static_cast<int>(_opener.opened().size());
        choose(openDialog(), QStringLiteral("Open with…"));
        QTRY_COMPARE(_fake->calls().size(), 1);
        QCOMPARE(_fake->calls().first().options.value(QStringLiteral("ask")), QVariant(true));
        // The portal got the file itself, as an open descriptor.
        QCOMPARE(_fake->calls().first().head, QByteArray("\x89PNG"));
        // A wrongly started fallback would arrive late, so it gets 50 ms to show up before its
        // absence is checked.
        QTest::qWait(50);
        QCOMPARE(_opener.opened().size(), opened);
    }
};

CORVESSA_TEST(FileShareDialogTest)

#include "tst_file_share_dialog.moc"
