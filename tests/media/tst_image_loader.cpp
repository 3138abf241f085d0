/*
 * Checks ImageLoader, which turns a file path or URL and a target size into a decoded picture and
 * remembers the outcome, good or bad, under source and size together. request() starts a load that
 * reports through the ready signal, while load() gives a result to await; cached(), failed() and
 * loading() are then asked how it went. Local pictures are written into a temporary directory, and
 * network ones come from a StandServer that also records requests, so downloads can be counted.
 * Both are shared by the tests, so init clears the server's overrides and recorded requests each
 * time.
 */
#include "core/media/image_loader.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A square, so a picture twice as wide as high is expected back at 120 by 60: the height fits and
// the width overhangs.
const QSize kThumb(60, 60);

// A 400 × 200 picture, left half green and right half yellow, written as a PNG.
QString writeWidePicture(const QTemporaryDir &dir, const QString &name)
{
    // Four bytes a pixel and no alpha, the size that cacheKeepsToItsBudget reckons with.
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(Qt::green);
    for (int y = 0; y < 200; ++y)
        for (int x = 200; x < 400; ++x)
            picture.setPixel(x, y, qRgb(255, 255, 0));
    const QString path = dir.filePath(name);
    picture.save(path, "PNG");
    return path;
}

} // namespace

class ImageLoaderTest : public QObject {
    Q_OBJECT

    StandServer _server;
    // Lives as long as the test object, so a file written by one test is still there for the later
    // ones.
    QTemporaryDir _dir;

    [[nodiscard]] QString stored(const QString &name) const { return _server.origin() + QStringLiteral("/storage/pictures/") + name; }
    // The stand-in is the service here: its pictures load without a click.
    [[nodiscard]] MediaOriginPolicy standOrigin() const { return MediaOriginPolicy({QUrl(_server.origin())}); }

private Q_SLOTS:
    // When initTestCase fails, Qt Test runs none of the tests, so they can count on a server with
    // a valid origin.
    void initTestCase() { QVERIFY(_server.start() != 0); }
    void init()
    {
        _server.clearOverrides();
        _server.clearRequests();
    }

    void decodeSize_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("decoded");
        // The result covers the target and keeps the proportions, so the larger of the two side
        // ratios decides. Here they are 100/400 = 0.25 and 100/200 = 0.5, and 0.5 gives 200 by
        // 100. The tall row has 0.4 and 0.13, and 0.4 gives 120 by 360.
        QTest::newRow("wide picture covers a square") << QSize(400, 200) << QSize(100, 100) << QSize(200, 100);
        QTest::newRow("tall picture covers a square") << QSize(300, 900) << QSize(120, 120) << QSize(120, 360);
        QTest::newRow("never enlarged") << QSize(50, 50) << QSize(100, 100) << QSize(50, 50);
        // Covering the height would take a factor of 10, and factors above 1 are not used, so the
        // picture stays 1000 by 10 and does not fill the target.
        QTest::newRow("covering would enlarge one side") << QSize(1000, 10) << QSize(100, 100) << QSize(1000, 10);
        QTest::newRow("no target keeps the picture's size") << QSize(400, 200) << QSize() << QSize(400, 200);
        // A QSize is empty as soon as one side is not above zero, so 0 by 40 is treated like the
        // unset QSize() in the row before.
        QTest::newRow("empty target keeps the picture's size") << QSize(400, 200) << QSize(0, 40) << QSize(400, 200);
    }

    void decodeSize()
    {
        QFETCH(QSize, original);
        QFETCH(QSize, target);
        QFETCH(QSize, decoded);
        QCOMPARE(ImageLoader::decodeSize(original, target), decoded);
    }

    void localFileIsDecodedAtTheTargetSizeAndCachedBySourceAndSize()
    {
        // The file stays in the directory afterwards, and the file: URL row of the next test names
        // it. That row points at an existing file because this test runs first.
        const QString path = writeWidePicture(_dir, QStringLiteral("wide.png"));
        ImageLoader loader;
        QSignalSpy ready(&loader, &ImageLoader::ready);
        QVERIFY(loader.cached(path, QSize(100, 100)).isNull());

        const QImage small = await(loader.load(path, QSize(100, 100)));
        QCOMPARE(small.size(), QSize(200, 100));
        // At half size the colours meet at x = 100, so 20 and 180 lie well inside their halves.
        // Finding both shows that the whole picture was scaled and not cropped to the square.
        QCOMPARE(QColor(small.pixel(20, 50)), QColor(Qt::green));
        QCOMPARE(QColor(small.pixel(180, 50)), QColor(Qt::yellow));
        QCOMPARE(ready.count(), 1);
        QCOMPARE(loader.cached(path, QSize(100, 100)).size(), QSize(200, 100));

        // Another size of the same source is its own entry.
        QVERIFY(loader.cached(path, QSize(40, 40)).isNull());
        // Covering 40 by 40 takes a factor of 0.2, hence 80 by 40. The load without a target after
        // it keeps 400 by 200, and the first entry must outlast both.
        QCOMPARE(await(loader.load(path, QSize(40, 40))).size(), QSize(80, 40));
        QCOMPARE(await(loader.load(path, QSize())).size(), QSize(400, 200));
        QCOMPARE(loader.cached(path, QSize(100, 100)).size(), QSize(200, 100));
    }

    void unusableSourcesFailOnceAndAreNotAskedAgain_data()
    {
        QTest::addColumn<QString>("source");
        // True for sources refused before any work begins: they count as failed at once, are never
        // loading and send no ready signal. The others start a load and send ready once, even
        // though it ends in failure.
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("missing file") << _dir.filePath(QStringLiteral("gone.png")) << false;
        // An empty source tells the test body to write a text file named notes.png and use that
        // path.
        QTest::newRow("not a picture") << QString() << false;
        QTest::newRow("relative path") << QStringLiteral("pictures/wide.png") << true;
        QTest::newRow("other scheme") << QStringLiteral("data:image/png;base64,iVBORw0KGgo=") << true;
        // What a message names is never read from this machine, even a file that exists.
        QTest::newRow("file: URL") << QUrl::fromLocalFile(_dir.filePath(QStringLiteral("wide.png"))).toString() << true;
    }

    void unusableSourcesFailOnceAndAreNotAskedAgain()
    {
        QFETCH(QString, source);
        QFETCH(bool, atOnce);
        if (source.isEmpty()) {
            source = _dir.filePath(QStringLiteral("notes.png"));
            QFile text(source);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("not a picture");
        }
        ImageLoader loader;
        QSignalSpy ready(&loader, &ImageLoader::ready);
        loader.request(source, kThumb);
        // Asked before the event loop turns, while a load that was started cannot yet have
        // reported back.
        QCOMPARE(loader.loading(source, kThumb), !atOnce);
        QTRY_COMPARE(ready.count(), atOnce ? 0 : 1);
        QVERIFY(loader.failed(source, kThumb));
        QVERIFY(!loader.loading(source, kThumb));
        QVERIFY(loader.cached(source, kThumb).isNull());

        // A painter that asks again on every frame starts nothing more.
        loader.request(source, kThumb);
        QVERIFY(!loader.loading(source, kThumb));
        // Leaves time for a stray second load to report. It also covers the refused sources, for
        // which the wait for a count of 0 above passes immediately.
        QTest::qWait(50);
        QCOMPARE(ready.count(), atOnce ? 0 : 1);

        // clear() forgets failures as well as pictures, which opens the way for a fresh attempt.
        loader.clear();
        QVERIFY(!loader.failed(source, kThumb));
    }

    void networkPictureIsFetchedOnceWithoutTheToken()
    {
        ImageLoader loader(standOrigin());
        QSignalSpy ready(&loader, &ImageLoader::ready);
        const QString source = stored(QStringLiteral("wide.png"));
        loader.request(source, kThumb);
        // Asked again before the first answer is in: the two requests must share one download and
        // one ready signal.
        loader.request(source, kThumb);
        QTRY_COMPARE(ready.count(), 1);
        QCOMPARE(ready.first().at(0).toString(), source);
        // The signal carries the size that was asked for, not the 120 by 60 that was decoded, so a
        // listener can match it to its own request.
        QCOMPARE(ready.first().at(1).toSize(), kThumb);

        const QImage picture = loader.cached(source, kThumb);
        QCOMPARE(picture.size(), QSize(120, 60));
        QCOMPARE(QColor(picture.pixel(10, 30)), QColor(Qt::red));
        QCOMPARE(QColor(picture.pixel(110, 30)), QColor(Qt::blue));

        const QList<StandRequest> requests = _server.requestsTo(QStringLiteral("GET"), QStringLiteral("/storage/pictures/wide.png"));
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests.first().header("authorization").isEmpty());

        // Awaiting a cached picture asks nobody.
        QCOMPARE(await(loader.load(source, kThumb)).size(), QSize(120, 60));
        QCOMPARE(_server.requestsTo(QStringLiteral("GET"), QStringLiteral("/storage/pictures/wide.png")).size(), 1);
    }

    void failedNetworkAnswersAreRemembered_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("HTTP 404") << QStringLiteral("missing.png");
        QTest::newRow("empty body") << QStringLiteral("empty.png");
        QTest::newRow("not a picture") << QStringLiteral("notes.txt");
    }

    void failedNetworkAnswersAreRemembered()
    {
        QFETCH(QString, name);
        ImageLoader loader(standOrigin());
        // A load that fails still completes and hands back a null picture, so the caller tests the
        // result with isNull().
        QVERIFY(await(loader.load(stored(name), kThumb)).isNull());
        QVERIFY(loader.failed(stored(name), kThumb));
    }

    void answersArrivingAfterClearAreDropped()
    {
        // Holds the answers back for 300 ms, so that the clear() below falls between request and
        // answer.
        _server.delay(QStringLiteral("GET"), QStringLiteral("/storage/pictures/{name}"), 300);
        ImageLoader loader(standOrigin());
        QSignalSpy ready(&loader, &ImageLoader::ready);
        const QString source = stored(QStringLiteral("wide.png"));
        loader.request(source, kThumb);
        const auto awaited = startPending(loader.load(stored(QStringLiteral("avatar.png")), kThumb));
        // Both requests must have reached the server first, otherwise clear() would meet loads
        // that had not gone out yet.
        QTRY_COMPARE(_server.requests().size(), 2);
        loader.clear();

        // The awaited load has to finish although its answer is dropped, or whoever awaits it
        // would hang.
        QTRY_VERIFY(awaited->done);
        // Longer than the 300 ms delay, so late answers have had time to arrive and be ignored.
        QTest::qWait(400);
        QCOMPARE(ready.count(), 0);
        QVERIFY(loader.cached(source, kThumb).isNull());
        QVERIFY(loader.cached(stored(QStringLiteral("avatar.png")), kThumb).isNull());
        // A dropped load is not a failed one. Were it remembered as failed, the request below
        // would start nothing.
        QVERIFY(!loader.failed(source, kThumb));

        // Asked again after the clear, the picture loads afresh.
        _server.clearOverrides();
        loader.request(source, kThumb);
        QTRY_COMPARE(ready.count(), 1);
        QVERIFY(!loader.cached(source, kThumb).isNull());
    }

    void loaderGoingAwayMidDownloadEndsItsLoads()
    {
        _server.delay(QStringLiteral("GET"), QStringLiteral("/storage/pictures/{name}"), 300);
        auto loader = std::make_unique<ImageLoader>(standOrigin());
        loader->request(stored(QStringLiteral("wide.png")), kThumb);
        const auto awaited = startPending(loader->load(stored(QStringLiteral("avatar.png")), kThumb));
        QTRY_COMPARE(_server.requests().size(), 2);
        // Destroys the loader with one request() and one load() still under way. The awaited one
        // must end, and end without an error.
        loader.reset();
        QTRY_VERIFY(awaited->done);
        QVERIFY(!awaited->failure);
    }

    void cacheKeepsToItsBudget()
    {
        const QString path = writeWidePicture(_dir, QStringLiteral("budget.png"));
        // 400 × 200 × 4 bytes is 312.5 KiB: a 500 KiB budget holds one full-size copy, not two.
        ImageLoader loader(500 * 1024);
        QVERIFY(!await(loader.load(path, QSize())).isNull());
        // Nearly the same picture under another key, again close to 320,000 bytes. The two
        // together would pass the 512,000 allowed, so the older full-size entry has to go and the
        // newer one stays.
        QVERIFY(!await(loader.load(path, QSize(399, 199))).isNull());
        QVERIFY(loader.cached(path, QSize()).isNull());
        QVERIFY(!loader.cached(path, QSize(399, 199)).isNull());
    }
};

CORVESSA_TEST(ImageLoaderTest)
#include "tst_image_loader.moc"
