/*
 * Paints a checkable button as a switch from its checked, enabled and focus state, while
 * QAbstractButton does the toggling. Colours are read from DesktopTheme at each paint, so a
 * repaint is enough to follow a new theme.
 */
#include "widgets/desktop_switch.h"

#include "widgets/desktop_theme.h"

#include <QPainter>

DesktopSwitch::DesktopSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(kWidth, kHeight);
}

void DesktopSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = DesktopTheme::isDark();
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = isChecked() ? DesktopTheme::current().primary : (dark ? QColor(0xFF3B4A54) : QColor(0xFFCFD5D9));
    if (!isEnabled())
        fill.setAlphaF(0.4f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);

    const qreal inset = 3;
    const qreal diameter = track.height() - 2 * inset;
    // At 44 x 24 the track spans 1 to 43 across and is 22 high, so the thumb is 16 wide: its left
    // edge is at 4 when off and at 43 - 3 - 16 = 24 when on.
    const qreal x = isChecked() ? track.right() - inset - diameter : track.left() + inset;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + inset, diameter, diameter));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(DesktopTheme::current().primary, 1));
        // The half-pixel inset centres the 1 px pen on whole pixels and keeps the ring inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    }
}
