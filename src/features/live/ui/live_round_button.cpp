/*
 * Draws a round translucent button whose symbol is a function handed in by its owner, plus two
 * symbols for such buttons. The disc is painted first and the same painter then goes to the stored
 * function, so the symbol lies on top.
 */
#include "features/live/ui/live_round_button.h"

#include "widgets/shell_glyphs.h"

#include <QPainter>

LiveRoundButton::LiveRoundButton(int size, Glyph glyph, QWidget *parent) : QAbstractButton(parent), _glyph(std::move(glyph))
{
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
}

void LiveRoundButton::setGlyph(Glyph glyph)
{
    _glyph = std::move(glyph);
    update();
}

void LiveRoundButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Alpha 115 of 255 is about 45 %; under the mouse it rises to 150, about 59 %.
    p.setBrush(QColor(0, 0, 0, underMouse() ? 150 : 115));
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const qreal side = width() / 2.0;
    // Calling an empty std::function would throw, so a button without a glyph shows just its disc.
    if (_glyph)
        _glyph(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side), Qt::white);
}

void paintLiveBackGlyph(QPainter &p, const QRectF &box, const QColor &color)
{
    ShellGlyphs::paint(p, ShellGlyph::chevronRight, box, color, true);
}

void paintLiveFullScreenGlyph(QPainter &p, const QRectF &box, const QColor &color, bool exit)
{
    p.save();
    p.setPen(QPen(color, box.width() / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal arm = box.width() * 0.3;
    // Four corners; pointing out to enter full screen, in to leave it.
    const QPointF corners[] = {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
    const QPointF centre = box.center();
    for (const QPointF &corner : corners) {
        // The signs point from the corner towards the centre: (1, 1) at the top left, (-1, -1) at
        // the bottom right.
        const qreal dx = corner.x() < centre.x() ? 1 : -1;
        const qreal dy = corner.y() < centre.y() ? 1 : -1;
        // To leave full screen the elbow moves inwards and its arms run back to the edges: in a
        // box 20 wide at the origin, the top left elbow is (6, 6) with arms to (0, 6) and (6, 0).
        const QPointF elbow = exit ? corner + QPointF(dx * arm, dy * arm) : corner;
        const qreal sx = exit ? -dx : dx;
        const qreal sy = exit ? -dy : dy;
        p.drawLine(elbow, elbow + QPointF(sx * arm, 0));
        p.drawLine(elbow, elbow + QPointF(0, sy * arm));
    }
    p.restore();
}
