/*
 * Checks how DesktopFileActions reveals a file, using the real FreedesktopFileManager and a fake
 * URL opener that records what it is given. Qt Test runs the slots in declaration order and they
 * depend on it, since all share one opener and one bus. The missing-file test needs an empty
 * record, the folder fallback needs the bus name unclaimed, and only the last test publishes the
 * fake.
 */
#include "fake_bus_services.h"
#include "fake_file_manager1.h"
#include "log_capture.h"
#include "one_byte_file.h"
#include "platform/files/fake_url_opener.h"
#include "platform/files/freedesktop_file_manager.h"
#include "test_registry.h"
#include "test_support.h"
#include "utils/desktop_file_actions.h"

#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Revealing a saved file through the real D-Bus client, first with no file manager on the bus,
// then with a fake one.
class RevealTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    FreedesktopFileManager _fileManager;
    FakeUrlOpener _opener;
    std::unique_ptr<DesktopFileActions> _actions;
    FakeBusServices _bus;
    FakeFileManager1 *_fake = nullptr;

    bool registerFake()
    {
        _fake = new FakeFileManager1;
        return _bus.publish(_fake, QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip here makes Qt Test skip the other tests too, so none runs with _actions still
        // null.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a private session bus");
        _actions = std::make_unique<DesktopFileActions>(_fileManager, _opener);
    }

    void missingFileStartsNothing()
    {
        QVERIFY(!await(_actions->revealInFileManager(_dir.filePath(QStringLiteral("gone.pdf")))));
        QVERIFY(_opener.opened().isEmpty());
    }

    void withoutAFileManagerTheFolderOpens()
    {
        const QString file = makeFile(_dir, QStringLiteral("report.pdf"));
        LogCapture log;
        QVERIFY(await(_actions->revealInFileManager(file)));
        QCOMPARE(_opener.opened(), QList<QUrl>{QUrl::fromLocalFile(_dir.path())});
        QVERIFY(log.anyStartsWith(QStringLiteral("revealInFileManager failed: ")));

        // With the opener refusing as well, the reveal must report false.
        _opener.setRefuse(true);
        QVERIFY(!await(_actions->revealInFileManager(file)));
        _opener.setRefuse(false);
    }

    void theFileManagerGetsOneExactUri()
    {
        QVERIFY(registerFake());
        const QString file = makeFile(_dir, QStringLiteral("Q&A \"final\" 'v2' notes #1.pdf"));
        QVERIFY(!file.isEmpty());
        // A baseline, because the fallback test already left its folder in the shared record.
        const qsizetype openedBefore = _opener.opened().size();
        QVERIFY(await(_actions->revealInFileManager(file)));
        QTRY_COMPARE(_fake->shownItems().size(), 1);
        const QStringList uris = _fake->shownItems().first();
        QCOMPARE(uris.size(), 1);
        QVERIFY(uris.first().startsWith(QStringLiteral("file:///")));
        // Proves the name was percent-encoded: a raw # would start a fragment, and the path would
        // end at "notes " without "1.pdf".
        QCOMPARE(QUrl(uris.first()).toLocalFile(), QFileInfo(file).absoluteFilePath());
        QCOMPARE(_opener.opened().size(), openedBefore);
    }
};

CORVESSA_TEST(RevealTest)
#include "tst_reveal.moc"
