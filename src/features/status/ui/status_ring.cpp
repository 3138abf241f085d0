/*
 * Computes the ring's arcs from the segment counts and paints them around a clipped avatar.
 * paint() takes its arcs from arcs(), so angles and colours are decided in one place.
 */
#include "features/status/ui/status_ring.h"

#include <QPainter>
#include <QPainterPath>

QList<StatusRingArc> StatusRing::arcs() const
{
    QList<StatusRingArc> arcs;
    if (segments <= 0)
        return arcs;
    // Three segments get (360 − 12) / 3 = 116° each and start at −90°, 30° and 150°. With one
    // viewed, only the first is grey.
    const double sweep = (360.0 - segments * kGapDegrees) / segments;
    for (int i = 0; i < segments; ++i) {
        const bool grey = allViewed || i < viewedSegments;
        arcs.append({-90.0 + i * (sweep + kGapDegrees), sweep, grey ? kViewedColour : kUnviewedColour});
    }
    return arcs;
}

void StatusRing::paint(QPainter &painter, QPointF topLeft, const QImage &avatar) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = topLeft + QPointF(size / 2, size / 2);
    const double radius = (size - strokeWidth) / 2;
    const QRectF bounds(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2);
    for (const StatusRingArc &arc : arcs()) {
        QPen pen{QColor::fromRgba(arc.colour), strokeWidth};
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Qt counts degrees counter-clockwise in sixteenths; the ring runs clockwise on screen.
        painter.drawArc(bounds, qRound(-arc.startDegrees * 16), qRound(-arc.sweepDegrees * 16));
    }
    // Without segments there is no ring, and the avatar takes the full 60 instead of 50.
    const double avatarDiameter = segments > 0 ? kAvatarDiameter : size;
    const QRectF disc(centre.x() - avatarDiameter / 2, centre.y() - avatarDiameter / 2, avatarDiameter, avatarDiameter);
    QPainterPath clip;
    clip.addEllipse(disc);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(disc);
    painter.setClipPath(clip);
    if (!avatar.isNull())
        painter.drawImage(disc, avatar);
    // Also removes the circular clip, which would otherwise hide whatever the caller paints next.
    painter.restore();
}
