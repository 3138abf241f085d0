#pragma once

#include "widgets/history/message_bubble_rules.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

// `r` with its corners rounded by `c`.
[[nodiscard]] QPainterPath roundedBubblePath(const QRectF &r, const MessageBubbleRules::BubbleCorners &c);

// A bubble's frame: its fill, and when `shadow` shows, a soft rim half a pixel below it.
struct BubbleFrame {
    QRectF rect;
    MessageBubbleRules::BubbleCorners corners;
    QColor fill;
    QColor shadow;
};

// Draws the frame from kept pieces: the corners come from a small bubble of the same shape,
// colours and position within the pixel, painted once; the straight edges are its middle column
// and row stretched; the inside is one fill. Outlining rounded paths for every bubble of every
// frame was a fifth of the history's paint time. Falls back to the paths under a rotation or for a
// bubble smaller than its corners.
void paintBubbleFrame(QPainter &painter, const BubbleFrame &frame);

// The same frame outlined as paths, as the kept pieces are painted.
void paintBubbleFramePaths(QPainter &painter, const BubbleFrame &frame);
