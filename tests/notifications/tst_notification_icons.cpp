/*
 * Checks the picture made for a notification and the way a message's avatar address is found. The
 * icon tests let the composer write a PNG file and then read single pixels back, which tells the
 * drawing with a photo from the one with an initial. Photos come from a local test server started
 * once for the class, so the composer makes real requests. The address tests need no server: they
 * load a base address into a configuration and compare the resolved text.
 */
#include "core/config/env_config.h"
#include "features/notifications/notification_avatar_helper.h"
#include "features/notifications/notification_large_icon_composer.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"
#include "utils/avatar_utils.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {

// The buffer writes straight into bytes, so the image is encoded in memory without a temporary
// file.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each channel must lie within the tolerance on its own, alpha included, so transparent white does
// not pass for opaque white.
bool near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Keeps a copy of a composed icon in the screenshot folder so a person can look at it.
void keepForViewing(const QString &path, const QString &name)
{
    QString dir = qEnvironmentVariable("CORVESSA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath();
    // QFile::copy refuses to overwrite, so the copy of an earlier run has to go first or the
    // folder would keep showing the old icon.
    QFile::remove(dir + u'/' + name + QStringLiteral(".png"));
    QFile::copy(path, dir + u'/' + name + QStringLiteral(".png"));
}

} // namespace

class NotificationIconsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StandServer> _stand;

private Q_SLOTS:
    void initTestCase()
    {
        _stand = std::make_unique<StandServer>();
        // A result of 0 means the server did not start, and the photo tests could not work without
        // it.
        QVERIFY(_stand->start() != 0);
        // The photo is twice as wide as it is high, so covering the round icon with it takes more
        // than a plain copy.
        QImage blue(64, 32, QImage::Format_ARGB32);
        blue.fill(QColor(0xFF1E88E5));
        const QByteArray photo = pngOf(blue);
        // The route answers long after this function has returned, so the handler keeps its own
        // copy of the photo.
        _stand->route(QStringLiteral("GET"), QStringLiteral("/storage/avatars/{file}"), [photo](const StandRequest &r) {
            // A successful answer without any bytes is a case of its own: the status says yes, yet
            // there is no image to draw.
            if (r.params.value(QStringLiteral("file")) == QStringLiteral("empty.png"))
                return StandResponse{200, QByteArray(), "image/png", {}};
            return StandResponse{200, photo, "image/png", {}};
        });
    }
    void cleanupTestCase() { _stand.reset(); }

    // The initial is the first letter after trimming, in upper case, accents included. A name with
    // nothing left after trimming gives a question mark.
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("padded") << "  ada " << "A";
        QTest::newRow("blank") << "   " << "?";
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("accented") << "émile" << "É";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(NotificationLargeIconComposer::initialOf(name), initial);
    }

    void initialsIconPixels()
    {
        // Without an address the composer goes straight to the initial. The padded name is passed
        // as it is, and the same padded text is used for the expected gradient below.
        const auto path = await(NotificationLargeIconComposer::compose(&_network, std::nullopt, QStringLiteral("  ada ")));
        QVERIFY(path);
        QVERIFY(QFileInfo(*path).fileName().startsWith(QStringLiteral("large_icon_")));
        QVERIFY(QFileInfo(*path).fileName().endsWith(QStringLiteral("_0.png")));
        // The folder is private to this user.
        QCOMPARE(QFileInfo(QFileInfo(*path).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        keepForViewing(*path, QStringLiteral("notification_icon_initials"));

        const QImage icon(*path);
        QCOMPARE(icon.size(), QSize(128, 128));
        const auto [from, to] = AvatarUtils::getGradientForName(QStringLiteral("  ada "));
        // At the pixel (100, 28) the coordinates add up to 128, half of the 256 at the far corner
        // of a 128 pixel square, so the diagonal gradient shows the average of its two colours
        // there.
        const QColor middle((from.red() + to.red()) / 2, (from.green() + to.green()) / 2, (from.blue() + to.blue()) / 2);
        // Half-way along the diagonal gradient, away from the letter.
        QVERIFY2(near(icon.pixelColor(100, 28), middle), qPrintable(icon.pixelColor(100, 28).name()));
        QVERIFY(near(icon.pixelColor(1, 1), from, 20));
        // The letter is white, near the centre.
        bool white = false;
        // The exact strokes depend on the font, so the row is searched from x 54 to 73 for one
        // white pixel instead of testing a fixed one.
        for (int x = 54; x < 74 && !white; ++x)
            white = near(icon.pixelColor(x, 70), Qt::white, 30);
        QVERIFY(white);
        // White ring around the badge, the badge inside it.
        QVERIFY(near(icon.pixelColor(106, 87), Qt::white, 30));
        // This point and the one before it both lie 19 pixels from (106, 106), one to the right
        // and one above, so together they show a ring and not a stray line.
        QVERIFY(near(icon.pixelColor(125, 106), Qt::white, 30));
        // The wide tolerance makes this check stricter, because it is negated: the badge must be
        // clearly different from white.
        QVERIFY(!near(icon.pixelColor(106, 100), Qt::white, 60));
    }

    void photoIconPixels()
    {
        const QString url = _stand->origin() + QStringLiteral("/storage/avatars/7.png");
        const auto path = await(NotificationLargeIconComposer::compose(&_network, url, QStringLiteral("Ada")));
        QVERIFY(path);
        keepForViewing(*path, QStringLiteral("notification_icon_photo"));
        const QImage icon(*path);
        // Transparent corners show that the photo was clipped to a circle; the drawing with an
        // initial fills them.
        QCOMPARE(icon.pixelColor(1, 1).alpha(), 0);     // outside the circle
        QCOMPARE(icon.pixelColor(126, 2).alpha(), 0);
        QVERIFY(near(icon.pixelColor(64, 64), QColor(0xFF1E88E5), 4)); // the photo covers the circle
        // This point is two pixels from the edge of the icon, where blending can shift the colour,
        // hence the wider tolerance.
        QVERIFY(near(icon.pixelColor(64, 2), QColor(0xFF1E88E5), 40));
        QVERIFY(near(icon.pixelColor(106, 87), Qt::white, 30));

        // The same sender again: the same file, rewritten.
        QCOMPARE(await(NotificationLargeIconComposer::compose(&_network, url, QStringLiteral("Ada"))), path);
    }

    // Both rows fail after a request was made, one with an empty 200 answer and one with a path
    // that no route serves, and the caller must still get an icon.
    void emptyOrFailingPhotoFallsBackToInitials_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty body") << "/storage/avatars/empty.png";
        QTest::newRow("not found") << "/nothing/here.png";
    }
    void emptyOrFailingPhotoFallsBackToInitials()
    {
        QFETCH(QString, url);
        const auto path = await(NotificationLargeIconComposer::compose(&_network, _stand->origin() + url, QStringLiteral("Bo")));
        QVERIFY(path);
        const QImage icon(*path);
        QCOMPARE(icon.pixelColor(1, 1).alpha(), 255); // the gradient square fills the corners
    }

    void resolveAvatarUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<std::optional<QString>>("raw");
        QTest::addColumn<std::optional<QString>>("expected");
        using O = std::optional<QString>;
        // The base address includes the API path, which must be dropped: avatars lie under
        // /storage at the origin, not below /api/v1.
        const QString base = QStringLiteral("https://chat.example.test/api/v1/");
        QTest::newRow("storage path") << base << O("/storage/avatars/7.png") << O("https://chat.example.test/storage/avatars/7.png");
        QTest::newRow("bare path") << base << O("avatars/7.png") << O("https://chat.example.test/storage/avatars/7.png");
        QTest::newRow("absolute") << base << O(" https://cdn.test/a.png ") << O("https://cdn.test/a.png");
        // Text with another scheme is not treated as a complete address, so it is appended to the
        // storage path like any file name.
        QTest::newRow("other scheme is a path") << base << O("ftp://x/a.png") << O("https://chat.example.test/storage/ftp://x/a.png");
        QTest::newRow("upper-case API") << QStringLiteral("https://h.test/API") << O("a.png") << O("https://h.test/storage/a.png");
        QTest::newRow("blank") << base << O("  ") << O();
        QTest::newRow("none") << base << O() << O();
        // Without a base address a relative path cannot be completed, so the result is empty and
        // not half an address.
        QTest::newRow("no origin") << QString() << O("a.png") << O();
    }
    void resolveAvatarUrl()
    {
        QFETCH(QString, base);
        QFETCH(std::optional<QString>, raw);
        QFETCH(std::optional<QString>, expected);
        EnvConfig env;
        env.loadFromText(QStringLiteral("API_BASE_URL=") + base);
        QCOMPARE(NotificationAvatarHelper::resolveAvatarUrl(env, raw), expected);
    }

    void avatarFromMessage_data()
    {
        QTest::addColumn<QVariantMap>("message");
        QTest::addColumn<std::optional<QString>>("expected");
        using O = std::optional<QString>;
        // The blank avatar_url inside sender is passed over for photo, and what is inside sender
        // goes before the avatar_url at the top level.
        QTest::newRow("sender photo") << QVariantMap{{"sender", QVariantMap{{"avatar_url", " "}, {"photo", "p.png"}}}, {"avatar_url", "x.png"}}
                                      << O("https://h.test/storage/p.png");
        // Here sender is plain text, not a map, so the search has to go on to the flat field.
        QTest::newRow("flat") << QVariantMap{{"sender", "Ada"}, {"sender_avatar", "s.png"}} << O("https://h.test/storage/s.png");
        QTest::newRow("other user") << QVariantMap{{"other_user", QVariantMap{{"avatar", "o.png"}}}} << O("https://h.test/storage/o.png");
        QTest::newRow("nothing") << QVariantMap{{"body", "x"}} << O();
    }
    void avatarFromMessage()
    {
        QFETCH(QVariantMap, message);
        QFETCH(std::optional<QString>, expected);
        EnvConfig env;
        env.loadFromText(QStringLiteral("API_BASE_URL=https://h.test/api/v1"));
        QCOMPARE(NotificationAvatarHelper::avatarFromMessage(env, QJsonObject::fromVariantMap(message)), expected);
    }

private:
    // One network manager is shared by the tests of the class and outlives each awaited request.
    QNetworkAccessManager _network;
};

CORVESSA_TEST(NotificationIconsTest)
#include "tst_notification_icons.moc"
