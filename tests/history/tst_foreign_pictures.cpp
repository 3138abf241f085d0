// A picture a message names on a host that is not the service's is never fetched by itself: it
// would tell that host who read the message and when. It shows its host and "Click to load", and
// a click fetches it once. The foreign host is a second loopback port that counts its requests.
#include "core/config/env_config.h"
#include "core/media/image_loader.h"
#include "core/media/media_origin_policy.h"
#include "history_fixture.h"
#include "stand_foreign_host.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/history/message_bubble.h"

#include <QSignalSpy>
#include <QTest>

using namespace HistoryFixture;

namespace {

Message photoFrom(qint64 id, const QString &url)
{
    MessageAttachment a;
    a.id = id;
    a.url = url;
    a.originalName = QStringLiteral("photo.png");
    a.mimeType = QStringLiteral("image/png");
    a.isImage = true;
    Message m = message(id, kPeer, localAt(QDate(2026, 3, 2), 10, static_cast<int>(id)), QString());
    m.attachments = {a};
    return m;
}

} // namespace

class ForeignPicturesTest : public QObject {
    Q_OBJECT

    StandServer _service;
    StandForeignHost _foreign;

    [[nodiscard]] MediaOriginPolicy policy() const { return MediaOriginPolicy({QUrl(_service.origin())}); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_service.start() != 0);
        QVERIFY(_foreign.start() != 0);
    }

    // Which addresses load by themselves, which wait for a click and which are never read.
    void verdicts_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("verdict");
        const auto automatic = static_cast<int>(MediaOriginPolicy::Verdict::Automatic);
        const auto onClick = static_cast<int>(MediaOriginPolicy::Verdict::OnClick);
        const auto never = static_cast<int>(MediaOriginPolicy::Verdict::Never);
        QTest::newRow("the API's origin") << QStringLiteral("%service/storage/chat/a.png") << automatic;
        QTest::newRow("a configured CDN") << QStringLiteral("https://cdn.corvessa.example/a.png") << automatic;
        QTest::newRow("same host, another port") << QStringLiteral("%foreign/pictures/a.png") << onClick;
        QTest::newRow("another host") << QStringLiteral("https://tracker.example/pixel.png") << onClick;
        QTest::newRow("the CDN over http") << QStringLiteral("http://cdn.corvessa.example/a.png") << onClick;
        QTest::newRow("a file: URL") << QStringLiteral("file:///etc/hostname") << never;
        QTest::newRow("a remote file: URL") << QStringLiteral("file://server/share/a.png") << never;
        QTest::newRow("ftp") << QStringLiteral("ftp://files.example/a.png") << never;
        QTest::newRow("data") << QStringLiteral("data:image/png;base64,iVBORw0KGgo=") << never;
        QTest::newRow("relative path") << QStringLiteral("storage/a.png") << never;
        QTest::newRow("our own file") << QStringLiteral("/tmp/picked.png") << automatic;
    }
    void verdicts()
    {
        QFETCH(QString, source);
        QFETCH(int, verdict);
        source.replace(QStringLiteral("%service"), _service.origin()).replace(QStringLiteral("%foreign"), _foreign.origin());
        EnvConfig env;
        env.loadFromText(QStringLiteral("API_BASE_URL=%1/api/v1\nMEDIA_ORIGINS=https://cdn.corvessa.example, not-an-origin\n").arg(_service.origin()));
        QCOMPARE(static_cast<int>(MediaOriginPolicy::fromConfig(env).judge(source)), verdict);
    }

    // The tile shows the host and asks nothing of it until it is clicked; the click fetches the
    // picture once and draws it; the next click opens the album as before.
    void foreignPictureWaitsForAClick_data() { addThemeRows(); }
    void foreignPictureWaitsForAClick()
    {
        const ThemeRow theme = themeRow();
        ImageLoader images(policy());
        const QString foreign = _foreign.pictureUrl(QStringLiteral("p%1.png").arg(theme.dark));
        const QString own = _service.origin() + QStringLiteral("/storage/pictures/wide.png");
        const int before = _foreign.requestCount();
        int galleryOpened = 0;
        MessageBubbleCallbacks callbacks;
        callbacks.onOpenMediaGallery = [&galleryOpened](const QList<GalleryMediaItem> &, int, const MediaGalleryCallbacks &) { ++galleryOpened; };
        std::vector<std::unique_ptr<HistoryItem>> rows;
        for (const Message &m : {photoFrom(1, foreign), photoFrom(2, own)}) {
            MessageBubbleInputs in;
            in.message = m;
            in.currentUserId = kMe;
            in.callbacks = callbacks;
            rows.push_back(std::make_unique<MessageBubble>(std::move(in)));
        }
        ShownList shown(&images, QSize(820, 900), theme.dark);
        shown.list->setItems(std::move(rows));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));

        // The service's own picture loads by itself; by the time it has, the foreign one has
        // been painted many times over and was never asked for.
        QTRY_VERIFY(!images.cached(own, QSize(512, 320)).isNull());
        QCoreApplication::processEvents();
        QVERIFY(images.awaitsClick(foreign));
        QVERIFY(!images.loading(foreign, QSize(512, 320)));
        QCOMPARE(_foreign.requestCount(), before);
        saveScreenshot(&shown.window, theme.picture(QStringLiteral("history_foreign_picture_held")));

        auto *bubble = dynamic_cast<MessageBubble *>(shown.list->itemAt(0));
        const QRectF tile = bubble->attachmentSection()->tileRect(0);
        const QPoint centre(qRound(tile.center().x()), qRound(tile.center().y()) + shown.list->rowRect(0)->top());
        QTest::mouseClick(shown.list->viewport(), Qt::LeftButton, {}, centre);
        QTRY_VERIFY(!images.cached(foreign, QSize(512, 320)).isNull());
        QCOMPARE(_foreign.requestCount(), before + 1);
        QCOMPARE(galleryOpened, 0);
        QTest::qWait(50);
        saveScreenshot(&shown.window, theme.picture(QStringLiteral("history_foreign_picture_loaded")));

        QTest::mouseClick(shown.list->viewport(), Qt::LeftButton, {}, centre);
        QTRY_COMPARE(galleryOpened, 1);
        QCOMPARE(_foreign.requestCount(), before + 1);
    }

    // A service picture that redirects to another host is not followed there.
    void redirectOffTheServiceIsNotFollowed()
    {
        _service.overrideRoute(QStringLiteral("GET"), QStringLiteral("/storage/pictures/moved.png"), [this](const StandRequest &) {
            StandResponse r = StandResponse::empty(302);
            r.headers.insert("Location", _foreign.pictureUrl().toUtf8());
            return r;
        });
        ImageLoader images(policy());
        const int before = _foreign.requestCount();
        QVERIFY(await(images.load(_service.origin() + QStringLiteral("/storage/pictures/moved.png"), QSize(64, 64))).isNull());
        QCOMPARE(_foreign.requestCount(), before);
        _service.clearOverrides();
    }
};

CORVESSA_TEST(ForeignPicturesTest)
#include "tst_foreign_pictures.moc"
