#pragma once

#include "widgets/history/history_item.h"

#include <QColor>
#include <QRectF>

// The small bubble with three pulsing dots shown under the history while the peer types or
// records. It has no timer of its own: the list runs one 1200 ms cycle for every moving row and
// only while such a row is on screen, and hands its phase in when it paints.
class TypingIndicatorBubble final : public HistoryItem {
public:
    // Invalid colours take the theme's: the others' bubble colour and the muted text colour.
    explicit TypingIndicatorBubble(QColor bubbleColor = {}, QColor dotColor = {}, double size = 44, double dotRadius = 3.2);

    static inline const QString kAnchorKey = QStringLiteral("typing");

    // How large dot `index` (0 to 2, left to right) is at `phase` of the cycle: 0.6 at rest up
    // to 1, each dot a third of a cycle ahead of the one to its left.
    [[nodiscard]] static double dotScale(double phase, int index);
    [[nodiscard]] QRectF bubbleRect() const override { return _bubble; }

    [[nodiscard]] QString anchorKey() const override { return kAnchorKey; }
    void paint(QPainter &painter, const HistoryPaintContext &context) const override;
    [[nodiscard]] bool animates() const override { return true; }

protected:
    int layout(int width) override;

private:
    QColor _bubbleColor;
    QColor _dotColor;
    double _size;
    double _dotRadius;
    QRectF _bubble;
};
