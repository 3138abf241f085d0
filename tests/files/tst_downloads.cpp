#include "log_capture.h"
#include "services/download_path_service.h"
#include "test_registry.h"
#include "test_support.h"
#include "utils/desktop_file_actions.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class DownloadsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void uniqueDownloadPath_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("given");
        QTest::newRow("free name kept") << QStringList{} << "report.pdf" << "report.pdf";
        QTest::newRow("first alternative taken") << QStringList{"report.pdf", "report (1).pdf"} << "report.pdf" << "report (2).pdf";
        QTest::newRow("leading dot is part of the base") << QStringList{".env"} << ".env" << ".env (1)";
        QTest::newRow("last dot starts the extension") << QStringList{"a.tar.gz"} << "a.tar.gz" << "a.tar (1).gz";
        QTest::newRow("no extension") << QStringList{"README"} << "README" << "README (1)";
    }

    void uniqueDownloadPath()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, asked);
        QFETCH(QString, given);
        QTemporaryDir dir;
        for (const QString &name : existing)
            touch(dir.filePath(name));
        QCOMPARE(DesktopFileActions::uniqueDownloadPath(dir.path() + u'/' + asked), dir.path() + u'/' + given);
    }

    void uniqueDownloadPathAfter999TakenUsesTheTime()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("report.pdf")));
        for (int n = 1; n <= 999; ++n)
            touch(dir.filePath(QStringLiteral("report (%1).pdf").arg(n)));
        const QString given = DesktopFileActions::uniqueDownloadPath(dir.filePath(QStringLiteral("report.pdf")));
        static const QRegularExpression stamped(QStringLiteral("/report \\((\\d{13,})\\)\\.pdf$"));
        QVERIFY2(stamped.match(given).hasMatch(), qPrintable(given));
        QVERIFY(given.startsWith(dir.path() + u'/'));
    }

    void guessImageExtension_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("extension");
        QTest::newRow("jpeg type") << "https://x/a" << "image/jpeg" << ".jpg";
        QTest::newRow("type beats the URL") << "https://x/a.gif" << "image/PNG" << ".png";
        QTest::newRow("webp type") << "https://x/a" << "image/webp" << ".webp";
        QTest::newRow("no type, JPEG ending before a query") << "https://x/A.JPEG?size=large" << "" << ".jpg";
        QTest::newRow("no type, bmp") << "https://x/a.bmp" << "" << ".bmp";
        QTest::newRow("nothing matches") << "https://x/a" << "application/octet-stream" << ".png";
    }

    void guessImageExtension()
    {
        QFETCH(QString, url);
        QFETCH(QString, contentType);
        QFETCH(QString, extension);
        const std::optional<QString> type = contentType.isEmpty() ? std::nullopt : std::optional(contentType);
        QCOMPARE(DesktopFileActions::guessImageExtension(url, type), extension);
    }

    void downloadPathsRoundTrip()
    {
        TestSandbox sandbox;
        DownloadPathService paths(sandbox.prefs());
        const QString url = QStringLiteral("https://cdn.test/a.pdf");
        QCOMPARE(await(paths.getDownloadPath(url)), std::optional<QString>());
        await(paths.saveDownloadPath(url, QStringLiteral("/home/u/Documents/Downloads/Corvessa/a.pdf")));
        await(paths.saveDownloadPath(url, QStringLiteral("/home/u/Documents/Downloads/Corvessa/a (1).pdf")));
        QCOMPARE(await(paths.getDownloadPath(url)), std::optional<QString>(QStringLiteral("/home/u/Documents/Downloads/Corvessa/a (1).pdf")));
        await(paths.removeDownloadPath(url));
        QCOMPARE(await(paths.getDownloadPath(url)), std::optional<QString>());
        QCOMPARE(sandbox.prefs().getString(QStringLiteral("download_paths")), std::optional<QString>(QStringLiteral("{}")));
    }

    void damagedStoredPaths_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("readLine");
        QTest::newRow("not JSON") << "{broken" << "Error parsing download paths: ";
        QTest::newRow("JSON but not an object") << "[\"a\"]" << "Error parsing download paths: not a JSON object";
    }

    void damagedStoredPaths()
    {
        QFETCH(QString, stored);
        QFETCH(QString, readLine);
        TestSandbox sandbox;
        sandbox.prefs().setString(QStringLiteral("download_paths"), stored);
        DownloadPathService paths(sandbox.prefs());
        const QString url = QStringLiteral("https://cdn.test/a.pdf");

        LogCapture log;
        QCOMPARE(await(paths.getDownloadPath(url)), std::optional<QString>());
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith(readLine));

        log.clear();
        await(paths.removeDownloadPath(url));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.anyStartsWith(QStringLiteral("Error removing download path: ")));
        QCOMPARE(sandbox.prefs().getString(QStringLiteral("download_paths")), std::optional<QString>(stored));

        // A file that was written is never reported failed: the damaged list gives way.
        log.clear();
        await(paths.saveDownloadPath(url, QStringLiteral("/tmp/a.pdf")));
        QCOMPARE(log.lines().size(), 2);
        QVERIFY(log.anyStartsWith(QStringLiteral("💾 [DOWNLOAD PATH] Stored paths unreadable")));
        QCOMPARE(await(paths.getDownloadPath(url)), std::optional<QString>(QStringLiteral("/tmp/a.pdf")));
    }

    void signedLinksStayOutOfTheLog()
    {
        TestSandbox sandbox;
        DownloadPathService paths(sandbox.prefs());
        const QString url = QStringLiteral("https://user:pa55@cdn.test/files/a.pdf?X-Signature=s3cr3t&expires=1");
        LogCapture log;
        await(paths.saveDownloadPath(url, QStringLiteral("/tmp/a.pdf")));
        await(paths.removeDownloadPath(url));
        QVERIFY(log.has(QStringLiteral("💾 [DOWNLOAD PATH] Saved path for https://cdn.test/files/a.pdf: /tmp/a.pdf")));
        QVERIFY(log.has(QStringLiteral("💾 [DOWNLOAD PATH] Removed path for https://cdn.test/files/a.pdf")));
        QVERIFY(!log.mentions(QStringLiteral("s3cr3t")));
        QVERIFY(!log.mentions(QStringLiteral("pa55")));
        // The key itself is the whole URL: a later lookup must find it.
        await(paths.saveDownloadPath(url, QStringLiteral("/tmp/a.pdf")));
        QCOMPARE(await(paths.getDownloadPath(url)), std::optional<QString>(QStringLiteral("/tmp/a.pdf")));
    }
};

CORVESSA_TEST(DownloadsTest)
#include "tst_downloads.moc"
