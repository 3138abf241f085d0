/*
 * Paints an avatar in one of three states and fetches its picture when needed. The constructor
 * takes the picture from the shared cache or starts load(), which updates the progress fields,
 * then stores the result and asks for a repaint. paintEvent() takes the first that applies:
 * picture, progress ring, initials. A failed load leaves the picture null and so ends at the
 * initials.
 */
#include "widgets/colored_avatar.h"

#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "utils/avatar_utils.h"
#include "widgets/desktop_typography.h"

#include <QCache>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QCoroNetworkReply>

#include <cmath>

namespace {
// Compared with what getInitials() returns; paintEvent() then draws shapes instead of text.
const QString kPersonGlyph = QStringLiteral("👤");

// Decoded pictures by address, shared by every avatar of the process.
QCache<QUrl, QImage> &pictureCache()
{
    // Each picture is inserted at the default cost of 1, so the limit is 200 pictures, whatever
    // their size.
    static QCache<QUrl, QImage> cache(200);
    return cache;
}

QNetworkAccessManager &network()
{
    static QNetworkAccessManager manager;
    return manager;
}

void paintPersonGlyph(QPainter &p, const QPointF &centre, double size)
{
    // Head and shoulders in white, sized like a glyph of `size` pixels.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const double head = size * 0.42;
    p.drawEllipse(QRectF(centre.x() - head / 2, centre.y() - size * 0.4, head, head));
    QPainterPath body;
    const QRectF shoulders(centre.x() - size * 0.38, centre.y() + size * 0.08, size * 0.76, size * 0.6);
    body.moveTo(shoulders.left(), shoulders.bottom() - size * 0.25);
    // Half an ellipse, clockwise from its left end over the top to its right end; arcTo() first
    // joins the start point to it with a short straight side.
    body.arcTo(shoulders, 180, -180);
    body.lineTo(shoulders.right(), shoulders.bottom() - size * 0.25);
    body.closeSubpath();
    p.drawPath(body);
}
} // namespace

ColoredAvatar::ColoredAvatar(QString name, double radius, QUrl imageUrl, QWidget *parent)
    : QWidget(parent), _name(std::move(name)), _radius(radius), _url(std::move(imageUrl))
{
    setFixedSize(sizeHint());
    setAccessibleName(_name);
    if (_url.isEmpty())
        return;
    // The cache owns this object and may delete it on a later insert, so the widget keeps its own
    // copy, which shares the pixels.
    if (const QImage *cached = pictureCache().object(_url)) {
        _picture = *cached;
        return;
    }
    _loading = true;
    launchGuarded(load(_url), QStringLiteral("ColoredAvatar load"));
}

QSize ColoredAvatar::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(2 * _radius));
    return {side, side};
}

QCoro::Task<> ColoredAvatar::load(QUrl url)
{
    // The widget can be destroyed while the reply is awaited; after the wait, no member may be
    // touched before this pointer is checked.
    QPointer<ColoredAvatar> self(this);
    QNetworkReply *reply = network().get(QNetworkRequest(url));
    // `total` is -1 while the size is unknown, which makes paintEvent() choose the spinning arc.
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        _received = received;
        _expected = total;
        update();
    });
    // The ring spins while the size is unknown; an animation frame like the skeleton's sweep,
    // so it runs on the widget's own timer.
    auto spinner = std::make_unique<QTimer>();
    // A step of 30° every 80 ms makes a full turn in 960 ms. With `this` as context, the
    // connection ends with the widget even if the timer outlives it.
    connect(spinner.get(), &QTimer::timeout, this, [this] {
        _spin = (_spin + 30) % 360;
        update();
    });
    spinner->start(80);
    co_await qCoro(reply).waitForFinished();
    // Placed before the check so the reply is freed on both paths. Deletion waits for the event
    // loop, so the reply can still be read below.
    reply->deleteLater();
    if (!stillAlive(self))
        co_return;
    spinner.reset();
    _loading = false;
    QImage image;
    if (reply->error() == QNetworkReply::NoError)
        image.loadFromData(reply->readAll());
    // Covers both a network error and data that does not decode.
    if (image.isNull()) {
        qCDebug(lcShell).noquote() << QStringLiteral("Avatar image failed to load: ") + url.toString();
    } else {
        // The cache takes ownership of the new object; evicting it later leaves _picture intact.
        pictureCache().insert(url, new QImage(image));
        _picture = image;
    }
    update();
}

void ColoredAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, 2 * _radius, 2 * _radius);
    p.setPen(Qt::NoPen);
    // The disc is painted in every state, so it shows through the transparent parts of a picture.
    p.setBrush(AvatarUtils::getColorForName(_name));
    p.drawEllipse(circle);

    if (!_picture.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        p.setClipPath(clip);
        // Cover the box: scale the short side to the diameter, crop the rest around the centre.
        const QSizeF scaled = QSizeF(_picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        p.drawImage(target, _picture);
        return;
    }
    if (_loading) {
        QPen ring(QColor::fromRgba(0xB3FFFFFF), 2);
        ring.setCapStyle(Qt::RoundCap);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        // The ring's box is as wide as the radius, up to 18: radius 12 gives 12, radius 24 gives
        // 18.
        const double side = std::min(_radius, 18.0);
        const QRectF box(circle.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        // Angles are in sixteenths of a degree, 90° is the top and negative spans run clockwise:
        // half the bytes received gives -2880, a half turn. Without a known size, a 100° arc is
        // turned by _spin.
        if (_expected > 0)
            p.drawArc(box, 90 * 16, -static_cast<int>(360.0 * 16 * _received / _expected));
        else
            p.drawArc(box, (90 - _spin) * 16, -100 * 16);
        return;
    }
    const QString initials = AvatarUtils::getInitials(_name);
    if (initials == kPersonGlyph) {
        paintPersonGlyph(p, circle.center(), 1.2 * _radius);
        return;
    }
    const TextStyle style = DesktopTypography::_sans(Qt::white, 600, 0.6 * _radius);
    p.setFont(style.font);
    p.setPen(style.color);
    p.drawText(circle, Qt::AlignCenter, initials);
}
