#include "widgets/corvessa_doodle_background.h"

#include "core/config/packaged_assets.h"

#include <QFileInfo>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {
constexpr int kOrigin = -20;

QImage proceduralTile(bool dark, double ratio)
{
    const int step = CorvessaDoodleBackground::kPatternStep;
    const int pixels = static_cast<int>(std::lround(step * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(dark ? 0x0EFFFFFF : 0x0B000000), 1.2));
    p.setBrush(Qt::NoBrush);
    // The tile starts on a grid point; circles that cross its edges come in from the neighbours.
    for (int gy = -1; gy <= 1; ++gy) {
        for (int gx = -1; gx <= 1; ++gx) {
            const QPointF grid(gx * step, gy * step);
            p.drawEllipse(grid + QPointF(16, 16), 22, 22);
            p.drawEllipse(grid + QPointF(56, 8), 10, 10);
        }
    }
    return image;
}

QImage loadTile(bool dark, double ratio)
{
    // Read as the PNG it is: a plain load asks every image format plugin about the file (and
    // about names with their suffixes when it is missing), loading them all.
    const QString path = CorvessaDoodleBackground::imagePath();
    QImage image = QFileInfo::exists(path) ? readPackagedPng(path) : QImage();
    if (image.isNull()) {
        image = proceduralTile(dark, ratio);
        image.setText(QStringLiteral("procedural"), QStringLiteral("1"));
    } else
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (dark) {
        // Black at 31 % in the darken mode, as a filter over the whole picture.
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Darken);
        p.fillRect(QRect(QPoint(0, 0), image.size() / image.devicePixelRatio()), QColor(0, 0, 0, 79));
    }
    return image;
}

bool isProcedural(const QImage &tile)
{
    return !tile.text(QStringLiteral("procedural")).isEmpty();
}

// Where the pattern starts for `area`: the procedural circles are laid from a point off the area.
QPointF patternOrigin(const QRect &area, const QImage &tile)
{
    return isProcedural(tile) ? QPointF(area.left() + kOrigin, area.top() + kOrigin) : QPointF(area.topLeft());
}
} // namespace

CorvessaDoodleBackground::CorvessaDoodleBackground(bool dark, QWidget *parent) : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("corvessaDoodleBackground"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
}

QString CorvessaDoodleBackground::imagePath()
{
    return packagedAssetPath(QStringLiteral("images/corvessa_doodle_bg.png"));
}

QImage CorvessaDoodleBackground::tile(bool dark, double devicePixelRatio)
{
    // At most a few entries: two brightnesses times the screens' pixel ratios.
    static QHash<QString, QImage> cache;
    const QString key = QStringLiteral("%1/%2").arg(dark).arg(devicePixelRatio);
    if (auto it = cache.constFind(key); it != cache.cend())
        return *it;
    const QImage made = loadTile(dark, devicePixelRatio);
    cache.insert(key, made);
    return made;
}

void CorvessaDoodleBackground::paintArea(QPainter &painter, const QRect &area, bool dark)
{
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage pattern = tile(dark, ratio);
    painter.save();
    painter.setOpacity(painter.opacity() * (dark ? kDarkOpacity : kLightOpacity));
    painter.setBrushOrigin(patternOrigin(area, pattern));
    painter.fillRect(area, QBrush(pattern));
    painter.restore();
}

QImage CorvessaDoodleBackground::composedTile(bool dark, double devicePixelRatio, const QColor &under, const QColor &over)
{
    const QImage pattern = tile(dark, devicePixelRatio);
    // Opaque when what lies under is: the area is then copied from the tile, not blended.
    const bool opaque = under.alpha() == 255;
    QImage composed(pattern.size(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    composed.setDevicePixelRatio(pattern.devicePixelRatio());
    composed.fill(under);
    {
        QPainter p(&composed);
        p.setOpacity(dark ? kDarkOpacity : kLightOpacity);
        p.drawImage(QPoint(0, 0), pattern);
        p.setOpacity(1.0);
        p.fillRect(QRectF(QPointF(0, 0), composed.deviceIndependentSize()), over);
    }
    if (isProcedural(pattern))
        composed.setText(QStringLiteral("procedural"), QStringLiteral("1"));
    return composed;
}

void CorvessaDoodleBackground::paintComposed(QPainter &painter, const QRect &area, const QImage &composed)
{
    painter.save();
    painter.setBrushOrigin(patternOrigin(area, composed));
    painter.fillRect(area, QBrush(composed));
    painter.restore();
}

void CorvessaDoodleBackground::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setClipRegion(event->region());
    paintArea(p, rect(), _dark);
}

bool CorvessaDoodleBackground::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

QColor CorvessaDoodleBackground::chatMessageAreaOverlay(const QColor &surface, const QColor &scaffold, bool dark, bool dragging)
{
    QColor color = surface;
    if (!dark) {
        auto mix = [](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * 0.42)); };
        color = QColor(mix(surface.red(), scaffold.red()), mix(surface.green(), scaffold.green()), mix(surface.blue(), scaffold.blue()),
                       mix(surface.alpha(), scaffold.alpha()));
    }
    const double opacity = dark ? (dragging ? 0.70 : 0.30) : (dragging ? 0.36 : 0.28);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}
