#pragma once

#include <QAbstractButton>
#include <QImage>

#include <functional>

class QPainter;

// Frosted glass over video: what lies behind a shape, blurred, darkened and outlined. The
// backdrop is the picture under the whole host window (a grab of the video), in that window's
// coordinates; a null backdrop leaves the dark fill alone.
namespace LiveGlass {
// `source` blurred with a Gaussian of `sigma` (three box passes on a quarter-size copy, which
// is what makes it cheap enough for every frame).
[[nodiscard]] QImage blurred(const QImage &source, double sigma);
// Paints `shape` (in the painter's coordinates, which are `origin` within the backdrop) with the
// blurred backdrop, a black fill of `fillAlpha` and a 1-px white border of `borderAlpha`.
void paintPane(QPainter &p, const QPainterPath &shape, const QImage &backdrop, const QPoint &origin, double sigma, int fillAlpha, int borderAlpha);
// A capsule (rounded rectangle of `radius`): sigma 14, black at 38 %, border white at 12 %.
void paintCapsule(QPainter &p, const QRectF &box, double radius, const QImage &backdrop, const QPoint &origin);
} // namespace LiveGlass

// A 48-px glass circle with a centred 24-px glyph: white when active, white at 38 % when not.
// Dimmed, it still answers clicks. UI thread.
class LiveGlassIconButton : public QAbstractButton {
    Q_OBJECT
public:
    using Glyph = std::function<void(QPainter &, const QRectF &box, const QColor &color)>;
    using Backdrop = std::function<QImage()>;
    static constexpr int kSize = 48;
    static constexpr int kIconSize = 24;

    LiveGlassIconButton(Glyph glyph, Backdrop backdrop, QWidget *parent = nullptr);
    void setGlyph(Glyph glyph);
    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return _active; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph _glyph;
    Backdrop _backdrop;
    bool _active = true;
};
