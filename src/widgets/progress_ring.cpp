#include "widgets/progress_ring.h"

#include "widgets/desktop_theme.h"

#include <QPainter>

#include <algorithm>

ProgressRing::ProgressRing(int size, QWidget *parent) : QWidget(parent)
{
    setFixedSize(size, size);
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max(2.0, width() / 12.0);
    QColor track = DesktopTheme::current().primary;
    track.setAlphaF(0.2f);
    const QRectF r = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    p.setPen(QPen(track, stroke));
    p.drawEllipse(r);
    p.setPen(QPen(DesktopTheme::current().primary, stroke, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(r, 90 * 16, -270 * 16);
}
