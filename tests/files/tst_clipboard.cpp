#include "log_capture.h"
#include "one_byte_file.h"
#include "platform/files/fake_file_manager.h"
#include "platform/files/fake_url_opener.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"
#include "utils/clipboard_media_helper.h"
#include "utils/desktop_file_actions.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

namespace {

void putOnClipboard(const QImage &picture, const QStringList &files)
{
    auto *mime = new QMimeData;
    if (!picture.isNull())
        mime->setImageData(picture);
    QList<QUrl> urls;
    for (const QString &file : files)
        urls.append(QUrl::fromLocalFile(file));
    mime->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(mime);
}

} // namespace

class ClipboardTest : public QObject {
    Q_OBJECT

    QTemporaryDir _files;
    QTemporaryDir _cache;
    StandServer _server;

    [[nodiscard]] ClipboardPictureFolder pictures() const { return ClipboardPictureFolder(_cache.filePath(QStringLiteral("clipboard"))); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(_server.start() != 0); }
    void cleanup() { QGuiApplication::clipboard()->clear(); }

    void pictureBeatsFiles()
    {
        QImage picture(4, 3, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        putOnClipboard(picture, {makeFile(_files, QStringLiteral("a.png"))});
        const QStringList pasted = ClipboardMediaHelper::readMediaFiles(pictures());
        QCOMPARE(pasted.size(), 1);
        const QFileInfo file(pasted.first());
        QCOMPARE(file.absolutePath(), pictures().path());
        QVERIFY(file.fileName().startsWith(QStringLiteral("corvessa_clipboard_")));
        QVERIFY(file.fileName().endsWith(QStringLiteral(".png")));
        QCOMPARE(QImage(file.filePath()).size(), QSize(4, 3));
        // Nobody else may look into the folder or read the picture.
        QCOMPARE(QFileInfo(pictures().path()).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(file.permissions() & 0x0077, QFileDevice::Permissions());
    }

    void picturesGetNamesNoOneCanGuess()
    {
        QImage picture(2, 2, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        putOnClipboard(picture, {});
        const QString first = ClipboardMediaHelper::readMediaFiles(pictures()).value(0);
        const QString second = ClipboardMediaHelper::readMediaFiles(pictures()).value(0);
        QVERIFY(!first.isEmpty());
        QVERIFY(first != second);
        QVERIFY(QFile::exists(first) && QFile::exists(second));
    }

    void onlyExistingMediaFilesInClipboardOrder()
    {
        const QString text = makeFile(_files, QStringLiteral("notes.txt"));
        const QString video = makeFile(_files, QStringLiteral("clip.MP4"));
        const QString png = makeFile(_files, QStringLiteral("photo.png"));
        putOnClipboard(QImage(), {text, video, _files.filePath(QStringLiteral("missing.jpg")), png});
        QCOMPARE(ClipboardMediaHelper::readMediaFiles(pictures()), (QStringList{video, png}));
        putOnClipboard(QImage(), {text, png});
        QCOMPARE(ClipboardMediaHelper::readMediaFiles(pictures()), QStringList{png});
        putOnClipboard(QImage(), {text});
        QCOMPARE(ClipboardMediaHelper::readMediaFiles(pictures()), QStringList());
    }

    void mediaEndings_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("video");
        QTest::newRow("heic") << "/a/IMG.HEIC" << true << false;
        QTest::newRow("jpeg") << "/a/b.jpeg" << true << false;
        QTest::newRow("m4v") << "/a/b.m4v" << false << true;
        QTest::newRow("hevc is no clipboard video") << "/a/b.hevc" << false << false;
        QTest::newRow("ending only") << "/a/png" << false << false;
    }

    void mediaEndings()
    {
        QFETCH(QString, path);
        QFETCH(bool, image);
        QFETCH(bool, video);
        QCOMPARE(ClipboardMediaHelper::isImagePath(path), image);
        QCOMPARE(ClipboardMediaHelper::isVideoPath(path), video);
    }

    void networkPictureReachesTheClipboardAsPictureAndFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("named png") << "avatar.png" << ".png";
        QTest::newRow("no ending: the content type decides") << "hash" << ".png";
    }

    void networkPictureReachesTheClipboardAsPictureAndFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        FakeFileManager fileManager;
        FakeUrlOpener opener;
        DesktopFileActions actions(fileManager, opener, pictures());
        _server.clearRequests();
        QVERIFY(await(actions.copyNetworkImageToClipboard(_server.origin() + QStringLiteral("/storage/pictures/") + name)));
        const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(mime->hasImage());
        QCOMPARE(qvariant_cast<QImage>(mime->imageData()).size(), QSize(1, 1));
        QCOMPARE(mime->urls().size(), 1);
        const QString file = mime->urls().first().toLocalFile();
        QVERIFY(file.endsWith(extension));
        QCOMPARE(QFileInfo(file).absolutePath(), pictures().path());
        const auto requests = _server.requestsTo(QStringLiteral("GET"), QStringLiteral("/storage/pictures/") + name);
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests.first().header("Authorization").isEmpty());
    }

    void failedPictureFetches_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("not found") << "nothing.png" << "copyNetworkImageToClipboard failed: HTTP 404";
        QTest::newRow("not a picture") << "notes.txt" << "copyNetworkImageToClipboard failed: the answer is not a picture";
        QTest::newRow("empty body") << "empty.png" << "";
    }

    void failedPictureFetches()
    {
        QFETCH(QString, name);
        QFETCH(QString, logLine);
        FakeFileManager fileManager;
        FakeUrlOpener opener;
        DesktopFileActions actions(fileManager, opener, pictures());
        LogCapture log;
        QVERIFY(!await(actions.copyNetworkImageToClipboard(_server.origin() + QStringLiteral("/storage/pictures/") + name + QStringLiteral("?sig=s3cr3t"))));
        QVERIFY(!await(actions.copyNetworkImageToClipboard(QString())));
        if (!logLine.isEmpty())
            QVERIFY2(log.has(logLine), qPrintable(log.lines().join(u'\n')));
        QVERIFY(!log.mentions(QStringLiteral("s3cr3t")));
        const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(!mime || !mime->hasImage());
    }
};

CORVESSA_TEST(ClipboardTest)
#include "tst_clipboard.moc"
