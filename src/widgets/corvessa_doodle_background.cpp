#include "widgets/corvessa_doodle_background.h"

#include <QCoreApplication>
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
    QImage image(CorvessaDoodleBackground::imagePath());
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
    return QCoreApplication::applicationDirPath() + QStringLiteral("/assets/images/corvessa_doodle_bg.png");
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
    const bool procedural = !pattern.text(QStringLiteral("procedural")).isEmpty();
    const QPointF origin = procedural ? QPointF(area.left() + kOrigin, area.top() + kOrigin) : QPointF(area.topLeft());
    painter.setBrushOrigin(origin);
    painter.fillRect(area, QBrush(pattern));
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
