#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRgb>

class QPainter;

// One arc of the ring, in degrees clockwise from three o'clock on screen.
struct StatusRingArc {
    double startDegrees = 0;
    double sweepDegrees = 0;
    QRgb colour = 0;
};

// The segmented ring around a person's avatar: one arc per live status, 4° apart, starting at
// twelve o'clock; the first `viewedSegments` arcs (or all, when `allViewed`) grey, the rest
// green. Inside, the avatar on a white disc 50 across. A plain value that paints itself.
struct StatusRing {
    static constexpr double kGapDegrees = 4;
    static constexpr QRgb kViewedColour = 0xFFBDBDBD;
    static constexpr QRgb kUnviewedColour = 0xFF00D856;
    static constexpr double kAvatarDiameter = 50;

    double size = 60;
    double strokeWidth = 3;
    bool allViewed = false;
    int segments = 0;
    int viewedSegments = 0;

    [[nodiscard]] QList<StatusRingArc> arcs() const;
    // Paints the ring with its top left at `topLeft`; `avatar` is drawn clipped to the circle.
    void paint(QPainter &painter, QPointF topLeft, const QImage &avatar) const;
};
