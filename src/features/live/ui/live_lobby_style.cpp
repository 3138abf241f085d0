/*
 * Supplies the live lobby's colours for the dark or light theme and draws its television mark. The
 * two halves don't depend on each other: the colours come back as a plain value, and the glyph
 * takes its colour from the caller and restores the painter when done.
 */
#include "features/live/ui/live_lobby_style.h"

#include <QPainter>
#include <QPainterPath>

LiveLobbyStyle LiveLobbyStyle::of(bool dark)
{
    LiveLobbyStyle style;
    style.page = dark ? QColor(0x12, 0x14, 0x18) : QColor(0xF4, 0xF5, 0xF7);
    style.card = dark ? QColor(0x1E, 0x21, 0x27) : QColor(Qt::white);
    style.cardBorder = dark ? QColor(0x2C, 0x30, 0x38) : QColor(0xE3, 0xE5, 0xE9);
    style.text = dark ? QColor(0xF2, 0xF3, 0xF5) : QColor(0x16, 0x18, 0x1D);
    style.secondaryText = dark ? QColor(0x9A, 0xA0, 0xAB) : QColor(0x6B, 0x71, 0x7C);
    // The red and the white drawn on it are the same in both themes.
    style.live = QColor(0xE5, 0x39, 0x35);
    style.onLive = QColor(Qt::white);
    return style;
}

void paintLiveTvGlyph(QPainter &painter, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawing uses a 24-unit grid scaled by the width alone: a box 48 wide makes a unit 2 and
    // the stroke 4. The height is never read, so the box should be square.
    const double unit = box.width() / 24.0;
    QPen pen(color, 2 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF screen(box.left() + 2 * unit, box.top() + 7 * unit, 20 * unit, 14 * unit);
    painter.drawRoundedRect(screen, 2 * unit, 2 * unit);
    const QPointF top(box.left() + 12 * unit, box.top() + 7 * unit);
    painter.drawLine(top, QPointF(box.left() + 7 * unit, box.top() + 2 * unit));
    painter.drawLine(top, QPointF(box.left() + 17 * unit, box.top() + 2 * unit));
    // The play mark inside the screen says "broadcast", not just "television".
    QPainterPath play;
    play.moveTo(box.left() + 10 * unit, box.top() + 11 * unit);
    play.lineTo(box.left() + 15.5 * unit, box.top() + 14 * unit);
    play.lineTo(box.left() + 10 * unit, box.top() + 17 * unit);
    play.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(play);
    painter.restore();
}
