/*
 * Paints a rounded panel and the soft shadows around it. The shadow is a separate sibling widget
 * that the panel creates, keeps beneath itself and moves, shows and hides along with itself
 * through event(). The shadow image and the frosted backdrop are both made in software by the same
 * blur and then kept, so that ordinary repaints only draw finished images. A frosted panel must
 * have its backdrop captured separately; without one it paints just its see-through fill.
 */
#include "widgets/desktop_glass_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace {

struct ShadowSpec {
    QPointF offset;
    double blur;
    double spread;
    double opacity;
};

// Flat panels get one shadow, and raised ones a wide soft shadow plus a tight one near the edge.
// The lighter raised pair is only for solid panels in the light theme.
std::vector<ShadowSpec> shadowsFor(bool dark, bool elevated, bool solid)
{
    if (!elevated)
        return {{{0, 8}, 24, 0, dark ? 0.35 : 0.12}};
    if (!solid || dark)
        return {{{0, 12}, 36, 1, dark ? 0.48 : 0.20}, {{0, 3}, 10, 0, dark ? 0.22 : 0.08}};
    return {{{0, 6}, 20, 0, 0.16}, {{0, 2}, 6, 0, 0.08}};
}

// One horizontal box pass of radius `r` over every channel of a premultiplied image.
void boxPass(QImage &image, int r, bool horizontal)
{
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    // Each line is copied first because the pass writes back into the image while the sliding sum
    // still has to subtract the original values.
    std::vector<quint32> line(static_cast<size_t>(length));
    const int window = 2 * r + 1;
    for (int l = 0; l < lines; ++l) {
        auto px = [&](int i) -> QRgb & {
            return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(l))[i] : reinterpret_cast<QRgb *>(image.scanLine(i))[l];
        };
        for (int i = 0; i < length; ++i)
            line[static_cast<size_t>(i)] = px(i);
        int sums[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            // Pixels beyond the edge count as transparent, yet the divisor stays the full window,
            // so the image fades towards its borders.
            if (i < 0 || i >= length)
                return;
            const QRgb c = line[static_cast<size_t>(i)];
            sums[0] += sign * qAlpha(c);
            sums[1] += sign * qRed(c);
            sums[2] += sign * qGreen(c);
            sums[3] += sign * qBlue(c);
        };
        for (int i = -r; i <= r; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            // Every channel is divided alike and rounded down, so no colour can exceed its alpha
            // and the pixel stays validly premultiplied.
            px(i) = qRgba(sums[1] / window, sums[2] / window, sums[3] / window, sums[0] / window);
            // The sum moves one pixel on by adding the one that enters and removing the one that
            // leaves, so the cost per pixel does not grow with the radius.
            add(i + r + 1, 1);
            add(i - r, -1);
        }
    }
}

} // namespace

// Three boxes of width w have a combined variance of (w² - 1) / 4; solving for w and taking (w -
// 1) / 2 gives the radius. For sigma 7 that is about 6.52, rounded to 7, a window of 15 pixels.
void blurImage(QImage &image, double sigma)
{
    if (sigma <= 0 || image.isNull())
        return;
    // The passes read pixels as 32-bit values, and averaging premultiplied colours keeps
    // transparent pixels from tinting their neighbours.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of this radius give about the wanted standard deviation.
    const int r = std::max(1, static_cast<int>(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(image, r, true);
        boxPass(image, r, false);
    }
}

// The shadows of one panel, painted around it from an image made once per size.
class GlassShadow : public QWidget {
public:
    GlassShadow(QWidget *parent, bool dark, double radius, bool elevated, bool solid)
        : QWidget(parent), _dark(dark), _radius(radius), _elevated(elevated), _solid(solid)
    {
        // The widget extends 40 px past the panel, so without this it would catch presses meant
        // for whatever lies around the panel.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // The blur is costly, so it runs only when the size changes; a mere move reuses the image.
    void resizeEvent(QResizeEvent *) override
    {
        const QRectF body = QRectF(rect()).adjusted(DesktopGlassPanel::kShadowMargin, DesktopGlassPanel::kShadowMargin,
                                                    -DesktopGlassPanel::kShadowMargin, -DesktopGlassPanel::kShadowMargin);
        _image = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        _image.fill(Qt::transparent);
        for (const ShadowSpec &layerShadow : shadowsFor(_dark, _elevated, _solid)) {
            QImage layer(size(), QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            {
                // The inner scope ends this painter before the layer is blurred in place.
                QPainter p(&layer);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0, 0, 0, static_cast<int>(std::lround(layerShadow.opacity * 255))));
                p.drawRoundedRect(body.adjusted(-layerShadow.spread, -layerShadow.spread, layerShadow.spread, layerShadow.spread).translated(layerShadow.offset), _radius, _radius);
            }
            // The toolkit's blur radius is twice the Gaussian's sigma.
            blurImage(layer, layerShadow.blur / 2);
            QPainter(&_image).drawImage(0, 0, layer);
        }
        // Only what falls outside the panel shows, so a see-through fill is not darkened by it.
        QPainter p(&_image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(body, _radius, _radius);
    }
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(0, 0, _image); }

private:
    bool _dark;
    double _radius;
    bool _elevated;
    bool _solid;
    QImage _image;
};

DesktopGlassPanel::DesktopGlassPanel(bool dark, double radius, bool elevated, bool solid, QWidget *parent)
    : QWidget(parent), _dark(dark), _radius(radius), _elevated(elevated), _solid(solid)
{
    // The shadow has to be a sibling, as a child would be clipped to the panel. A panel without a
    // parent therefore has none.
    if (parent)
        _shadow = new GlassShadow(parent, dark, radius, elevated, solid);
}

DesktopGlassPanel::~DesktopGlassPanel()
{
    // The shared parent may have deleted the shadow already; the guarded pointer is null then, and
    // deleting null does nothing.
    delete _shadow.data();
}

QColor DesktopGlassPanel::fillColor() const
{
    if (_solid)
        return QColor::fromRgba(_dark ? 0xFF202C33 : 0xFFFFFFFF);
    // The leading byte is the alpha: 0x1A is about 10 percent white in the dark theme, 0xD1 about
    // 82 percent in the light one.
    return QColor::fromRgba(_dark ? 0x1AFFFFFF : 0xD1FFFFFF);
}

QColor DesktopGlassPanel::borderColor() const
{
    if (_solid)
        return QColor::fromRgba(_dark ? 0xFF2A3942 : 0xFFE9EDEF);
    return QColor::fromRgba(_dark ? 0x24FFFFFF : 0xA6FFFFFF);
}

void DesktopGlassPanel::captureBackdrop()
{
    if (_solid || !window())
        return;
    const QRect body(mapTo(window(), QPoint(0, 0)), size());
    const bool wasVisible = isVisible();
    // Panel and shadow must both be hidden during the grab, or they would end up in their own
    // backdrop.
    setVisible(false);
    if (_shadow)
        _shadow->setVisible(false);
    // Blurring a quarter-size copy is as good to the eye and sixteen times cheaper.
    constexpr int kScale = 4;
    QImage grabbed = window()->grab(body).toImage().scaled(body.size() / kScale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Showing the panel again also brings its shadow back, through the show event and
    // placeShadow().
    setVisible(wasVisible);
    // At a quarter of the size the blur shrinks alike: 28 / 4 = 7 pixels here look like 28 once
    // scaled up.
    blurImage(grabbed, 28.0 / kScale);
    _backdrop = grabbed.scaled(body.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    update();
}

void DesktopGlassPanel::placeShadow()
{
    if (!_shadow)
        return;
    // GlassShadow insets its body by the same margin, so the two outlines coincide.
    _shadow->setGeometry(geometry().adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin));
    // The shadow is created after the panel and would otherwise lie on top of it.
    _shadow->stackUnder(this);
    _shadow->setVisible(isVisible());
}

bool DesktopGlassPanel::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        placeShadow();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void DesktopGlassPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(body, _radius, _radius);
    if (!_backdrop.isNull()) {
        p.save();
        // Clipping gives the rectangular backdrop the panel's round corners; the translucent fill
        // then goes over it.
        p.setClipPath(shape);
        p.drawImage(body.topLeft(), _backdrop);
        p.restore();
    }
    p.fillPath(shape, fillColor());
    p.setPen(QPen(borderColor(), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the 1 px pen on whole pixels, so the border stays sharp and
    // inside the widget.
    p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
}

// An unaccepted press would travel up to the menu surface, which closes on any press it receives.
void DesktopGlassPanel::mousePressEvent(QMouseEvent *event)
{
    // A click on the panel that hits no row or button does nothing.
    event->accept();
}
