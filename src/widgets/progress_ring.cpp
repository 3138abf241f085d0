/*
 * Paints the ring from the widget's fixed size and the theme current at each repaint, so it keeps
 * no state of its own.
 */
#include "widgets/progress_ring.h"

#include "widgets/desktop_theme.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

ProgressRing::ProgressRing(int size, QWidget *parent) : QWidget(parent)
{
    setFixedSize(size, size);
}

// The page is returned without a parent, so the caller must take ownership.
QWidget *ProgressRing::centredPage(int size)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(new ProgressRing(size), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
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
    // Qt counts in sixteenths of a degree, negative being clockwise: from twelve o'clock round to
    // nine.
    p.drawArc(r, 90 * 16, -270 * 16);
}
