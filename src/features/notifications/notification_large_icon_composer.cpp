/*
 * Produces the picture file for a message toast. compose() fetches the photo if there is a web
 * address, lets render() paint photo or initial plus badge in memory, encodes the result as PNG
 * and saves it under a name derived from sender name and address. A failed fetch travels as a null
 * image, which render() takes as the sign to draw the initial. Other failures end in compose() as
 * an empty result, so its caller needs no exception handling for them.
 */
#include "features/notifications/notification_large_icon_composer.h"

#include "core/async/delete_later.h"
#include "core/async/reply_end.h"
#include "core/async/exceptions.h"
#include "core/config/packaged_assets.h"
#include "core/logging/log_categories.h"
#include "utils/avatar_utils.h"

#include <QCoroNetwork>
#include <QDebug>
#include <QDir>
#include <QLinearGradient>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QBuffer>

namespace {

// Qt measures this as time without any bytes arriving, so a slow but steady download may take
// longer in total.
constexpr int kFetchTimeoutMs = 8000;
// The badge spans 88 to 124 on both axes, so its centre is 106 and its radius 18. The white disc
// of radius 20 behind it leaves a 2 pixel ring and ends at 126, inside the 128 pixel canvas.
// Change these three values together.
const QRectF kBadgeArea(88, 88, 36, 36);
const QPointF kBadgeCentre(106, 106);
constexpr qreal kBadgeRingRadius = 20;
constexpr int kInitialPixelSize = 52;

// A stable hash of the UTF-16 text (FNV-1a, 32 bits), so a sender keeps one file name across runs.
quint32 stableHash(const QString &text)
{
    quint32 h = 2166136261u;
    for (const QChar c : text) {
        // Mixes in a whole UTF-16 unit per step, not single bytes; the unsigned product wraps at
        // 32 bits by design of the hash.
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

void drawCovering(QPainter &painter, const QImage &image, const QRectF &target)
{
    // Crops the centre of the image so it fills the target without distortion. A 200 x 100 photo
    // for a 128 x 128 target scales to 256 x 128; mapped back to photo pixels, the source starts
    // at x = (256 - 128) / 2 * 200 / 256 = 50, y = 0 and measures 100 x 100.
    const QSizeF scaled = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF source((scaled.width() - target.width()) / 2 * image.width() / scaled.width(),
                        (scaled.height() - target.height()) / 2 * image.height() / scaled.height(),
                        target.width() * image.width() / scaled.width(), target.height() * image.height() / scaled.height());
    painter.drawImage(target, image, source);
}

} // namespace

QString NotificationLargeIconComposer::initialOf(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : QString(trimmed.front()).toUpper();
}

QString NotificationLargeIconComposer::badgeAssetPath()
{
    return packagedAssetPath(QStringLiteral("icons/gold_no_text/256x256.png"));
}

QString NotificationLargeIconComposer::iconFolder()
{
    // Private to this user and unpredictable, so no other account can plant or read icons.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/notif_large_icons-XXXXXX"));
    // The static folder object is built once per process, so a failed creation is reported again
    // on later calls, not retried.
    if (!dir.isValid())
        throw CorvessaException(QStringLiteral("cannot create the icon folder: %1").arg(dir.errorString()));
    return dir.path();
}

QImage NotificationLargeIconComposer::render(const QImage &photo, const QString &name)
{
    const QImage badge(badgeAssetPath());
    if (badge.isNull())
        throw CorvessaException(QStringLiteral("cannot load the badge icon %1").arg(badgeAssetPath()));

    QImage canvas(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const QRectF whole(0, 0, kSize, kSize);

    if (!photo.isNull()) {
        QPainterPath circle;
        circle.addEllipse(whole);
        // The circular clip must be undone before the badge is drawn: the badge sits at the lower
        // right, where part of it lies outside the photo's circle and would be cut off.
        painter.save();
        painter.setClipPath(circle);
        drawCovering(painter, photo, whole);
        painter.restore();
    } else {
        const auto [from, to] = AvatarUtils::getGradientForName(name);
        QLinearGradient gradient(whole.topLeft(), whole.bottomRight());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        painter.fillRect(whole, gradient);
        QFont font = painter.font();
        font.setPixelSize(kInitialPixelSize);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(whole, Qt::AlignCenter, initialOf(name));
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(kBadgeCentre, kBadgeRingRadius, kBadgeRingRadius);
    QPainterPath badgeCircle;
    badgeCircle.addEllipse(kBadgeArea);
    painter.setClipPath(badgeCircle);
    drawCovering(painter, badge, kBadgeArea);
    // The return value is formed before the painter's destructor would run, so painting on the
    // canvas is ended explicitly first.
    painter.end();
    return canvas;
}

QCoro::Task<QImage> NotificationLargeIconComposer::loadImageFromUrl(QNetworkAccessManager *network, QString url)
{
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(kFetchTimeoutMs);
    const DeleteLater<QNetworkReply> reply(network->get(request));
    const ReplyEnd end(reply.get());
    if (!co_await end || reply->error() != QNetworkReply::NoError)
        co_return QImage();
    const QByteArray body = reply->readAll();
    // Data that is no readable picture also gives a null image, the same result as a failed
    // request.
    co_return body.isEmpty() ? QImage() : QImage::fromData(body);
}

QCoro::Task<std::optional<QString>> NotificationLargeIconComposer::compose(QNetworkAccessManager *network, std::optional<QString> avatarUrl,
                                                                           QString name)
{
    try {
        QImage photo;
        // Text that does not start with "http" is not fetched and leads to the initial, yet it
        // still counts in the file name below.
        if (avatarUrl && avatarUrl->startsWith(QStringLiteral("http")))
            photo = co_await loadImageFromUrl(network, *avatarUrl);
        const QImage icon = render(photo, name);

        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!icon.save(&buffer, "PNG") || png.isEmpty())
            co_return std::nullopt;

        // The address is part of the name, so a sender whose avatar address changes gets a new
        // file; 0 stands for no address.
        const quint32 avatarHash = avatarUrl && !avatarUrl->isEmpty() ? stableHash(*avatarUrl) : 0;
        const QString path = iconFolder() + QStringLiteral("/large_icon_%1_%2.png").arg(stableHash(name)).arg(avatarHash);
        // QSaveFile writes to a temporary file and replaces the target at commit(), so a toast
        // reading the same path does not meet a half-written PNG. Without a commit the earlier
        // file stays.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
            throw CorvessaException(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        co_return path;
    } catch (...) {
        qCDebug(lcNotifications).noquote() << QStringLiteral("NotificationLargeIconComposer: ") + describeException(std::current_exception());
        co_return std::nullopt;
    }
}
