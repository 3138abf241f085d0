#include "widgets/history/bubble_frame.h"

#include "widgets/kept_table.h"

#include <QImage>
#include <QPainter>

#include <array>
#include <cmath>

namespace {

constexpr qsizetype kPiecesKept = 256;

// Where `x` falls within its pixel, from 0 up to 1.
double fraction(double x)
{
    return x - std::floor(x);
}

// The same in 64ths: bubbles at the same place within their pixels share pieces.
int within(double x)
{
    return static_cast<int>(std::lround(fraction(x) * 64)) % 64;
}

struct PiecesKey {
    MessageBubbleRules::BubbleCorners corners;
    QRgb fill = 0;
    QRgb shadow = 0;
    int scalePercent = 100;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool antialiased = true;
    friend bool operator==(const PiecesKey &, const PiecesKey &) = default;
};

size_t qHash(const PiecesKey &key, size_t seed = 0)
{
    const MessageBubbleRules::BubbleCorners &c = key.corners;
    return qHashMulti(seed, c.topLeft, c.topRight, c.bottomLeft, c.bottomRight, key.fill, key.shadow, key.scalePercent, key.left, key.top,
                      key.right, key.bottom, key.antialiased);
}

// Pixels in a row (or a column) of the small bubble's straight edge that share one colour: along
// the edge every pixel repeats them, so the stretched edge is a few solid fills.
struct EdgeRun {
    int from = 0; // the first pixel in the small bubble
    int count = 0;
    QColor color;
};

// A small bubble in device pixels, with the column and row that lie on its straight edges.
struct Pieces {
    QImage image;
    int pad = 0; // room around the small bubble for its rim and antialiased edges
    int middleColumn = 0;
    int middleRow = 0;
    double width = 0; // from the small bubble's left edge to its right edge
    double height = 0;
    // Down the middle column above and below the middle row, and along the middle row left and
    // right of the middle column; fully transparent runs are left out.
    QList<EdgeRun> top, bottom, left, right;
};

// The runs of equal pixels from `from` up to `to` along the middle row (`alongRow`) or column.
QList<EdgeRun> edgeRuns(const QImage &image, int fixed, int from, int to, bool alongRow)
{
    QList<EdgeRun> runs;
    for (int i = from; i < to;) {
        // Premultiplied, as pixel() gives this format's pixels.
        const QRgb pixel = alongRow ? image.pixel(i, fixed) : image.pixel(fixed, i);
        int end = i + 1;
        while (end < to && (alongRow ? image.pixel(end, fixed) : image.pixel(fixed, end)) == pixel)
            ++end;
        if (qAlpha(pixel) > 0)
            runs.append({i, end - i, QColor::fromRgba(qUnpremultiply(pixel))});
        i = end;
    }
    return runs;
}

// Painted at the same place within the pixel as `device` (the bubble in device pixels). The
// middle column and row clear the corners of the bubble and of its rim (grown by half a pixel and
// reaching a pixel lower), with pixels to spare before the opposite corners.
Pieces paintPieces(const BubbleFrame &frame, const QRectF &device, double scale, bool antialiased)
{
    const MessageBubbleRules::BubbleCorners &c = frame.corners;
    Pieces pieces;
    pieces.pad = 1 + static_cast<int>(std::ceil(1.5 * scale));
    const int pad = pieces.pad;
    const double left = pad + fraction(device.left());
    const double top = pad + fraction(device.top());
    const double rightWithin = fraction(device.right());
    const double bottomWithin = fraction(device.bottom());
    const double leftReach = (std::max(c.topLeft, c.bottomLeft) + 0.5) * scale;
    const double topReach = (std::max(c.topLeft, c.topRight) + 1) * scale;
    const double spanX = leftReach + (std::max(c.topRight, c.bottomRight) + 0.5) * scale + 3;
    const double spanY = topReach + (std::max(c.bottomLeft, c.bottomRight) + 1) * scale + 3;
    const double right = pad + std::ceil(spanX + left - pad - rightWithin) + rightWithin;
    const double bottom = pad + std::ceil(spanY + top - pad - bottomWithin) + bottomWithin;

    pieces.width = right - left;
    pieces.height = bottom - top;
    pieces.middleColumn = static_cast<int>(std::ceil(left + leftReach));
    pieces.middleRow = static_cast<int>(std::ceil(top + topReach));
    pieces.image = QImage(static_cast<int>(std::ceil(right)) + pad, static_cast<int>(std::ceil(bottom)) + pad, QImage::Format_ARGB32_Premultiplied);
    pieces.image.fill(Qt::transparent);
    QPainter painter(&pieces.image);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    painter.scale(scale, scale);
    BubbleFrame small = frame;
    small.rect = QRectF(left / scale, top / scale, pieces.width / scale, pieces.height / scale);
    paintBubbleFramePaths(painter, small);
    painter.end();
    const QImage &image = pieces.image;
    pieces.top = edgeRuns(image, pieces.middleColumn, 0, pieces.middleRow, false);
    pieces.bottom = edgeRuns(image, pieces.middleColumn, pieces.middleRow + 1, image.height(), false);
    pieces.left = edgeRuns(image, pieces.middleRow, 0, pieces.middleColumn, true);
    pieces.right = edgeRuns(image, pieces.middleRow, pieces.middleColumn + 1, image.width(), true);
    return pieces;
}

} // namespace

QPainterPath roundedBubblePath(const QRectF &r, const MessageBubbleRules::BubbleCorners &c)
{
    QPainterPath path;
    path.moveTo(r.left() + c.topLeft, r.top());
    path.lineTo(r.right() - c.topRight, r.top());
    path.arcTo(QRectF(r.right() - 2 * c.topRight, r.top(), 2 * c.topRight, 2 * c.topRight), 90, -90);
    path.lineTo(r.right(), r.bottom() - c.bottomRight);
    path.arcTo(QRectF(r.right() - 2 * c.bottomRight, r.bottom() - 2 * c.bottomRight, 2 * c.bottomRight, 2 * c.bottomRight), 0, -90);
    path.lineTo(r.left() + c.bottomLeft, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * c.bottomLeft, 2 * c.bottomLeft, 2 * c.bottomLeft), 270, -90);
    path.lineTo(r.left(), r.top() + c.topLeft);
    path.arcTo(QRectF(r.left(), r.top(), 2 * c.topLeft, 2 * c.topLeft), 180, -90);
    path.closeSubpath();
    return path;
}

void paintBubbleFramePaths(QPainter &painter, const BubbleFrame &frame)
{
    const QPainterPath path = roundedBubblePath(frame.rect, frame.corners);
    painter.setPen(Qt::NoPen);
    if (frame.shadow.alpha() > 0) {
        // A one-pixel blur half a pixel down: a soft rim below the bubble, its outer half-pixel at
        // half strength. That half-pixel is filled as the shadow grown by half a pixel rather than
        // stroked along the outline (a thin antialiased pen is drawn pixel by pixel), and both rims
        // only where they show: outside the bubble, which is opaque.
        const auto outsideBubble = [&path](QPainterPath shape) {
            shape.addPath(path);
            shape.setFillRule(Qt::OddEvenFill);
            return shape;
        };
        const MessageBubbleRules::BubbleCorners c = frame.corners;
        const MessageBubbleRules::BubbleCorners grown{c.topLeft + 0.5, c.topRight + 0.5, c.bottomLeft + 0.5, c.bottomRight + 0.5};
        QColor rim = frame.shadow;
        rim.setAlphaF(rim.alphaF() / 2);
        painter.setBrush(rim);
        painter.drawPath(outsideBubble(roundedBubblePath(frame.rect.adjusted(-0.5, 0, 0.5, 1), grown)));
        painter.setBrush(frame.shadow);
        painter.drawPath(outsideBubble(path.translated(0, 0.5)));
    }
    painter.setBrush(frame.fill);
    painter.drawPath(path);
}

void paintBubbleFrame(QPainter &painter, const BubbleFrame &frame)
{
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    if (device.type() > QTransform::TxScale || scale <= 0 || !qFuzzyCompare(scale, device.m22())) {
        paintBubbleFramePaths(painter, frame);
        return;
    }
    const QRectF onDevice = device.mapRect(frame.rect);
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    PiecesKey key{frame.corners,
                  frame.fill.rgba(),
                  frame.shadow.rgba(),
                  static_cast<int>(std::lround(scale * 100)),
                  within(onDevice.left()),
                  within(onDevice.top()),
                  within(onDevice.right()),
                  within(onDevice.bottom()),
                  antialiased};
    const Pieces &pieces = keptValue<PiecesKey, Pieces>(std::move(key), kPiecesKept, [&] { return paintPieces(frame, onDevice, scale, antialiased); });
    // The small bubble's pixel column x lies on the frame's column x + shiftLeft on its left side
    // and x + shiftRight on its right side (both edges sit at the same place within their pixels).
    const int shiftLeft = static_cast<int>(std::floor(onDevice.left())) - pieces.pad;
    const int shiftTop = static_cast<int>(std::floor(onDevice.top())) - pieces.pad;
    const int shiftRight = shiftLeft + static_cast<int>(std::lround(onDevice.width() - pieces.width));
    const int shiftBottom = shiftTop + static_cast<int>(std::lround(onDevice.height() - pieces.height));
    if (shiftRight < shiftLeft || shiftBottom < shiftTop) {
        paintBubbleFramePaths(painter, frame);
        return;
    }

    painter.save();
    // Device pixels from here on.
    painter.setWorldTransform(device.inverted() * painter.worldTransform());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Source columns (or rows) and where they go: the near side, the middle one stretched, the far side.
    struct Span {
        int from, count, to, length;
    };
    const auto spans = [](int middle, int size, int nearShift, int farShift) {
        return std::array<Span, 3>{{{0, middle, nearShift, middle},
                                    {middle, 1, nearShift + middle, farShift - nearShift + 1},
                                    {middle + 1, size - middle - 1, farShift + middle + 1, size - middle - 1}}};
    };
    const auto columns = spans(pieces.middleColumn, pieces.image.width(), shiftLeft, shiftRight);
    const auto rows = spans(pieces.middleRow, pieces.image.height(), shiftTop, shiftBottom);
    // The corners as they were painted; the straight edges between them as solid fills (a
    // stretched image would be scaled pixel by pixel); the inside all fill.
    for (const auto *row : {&rows[0], &rows[2]})
        for (const auto *column : {&columns[0], &columns[2]})
            painter.drawImage(QPoint(column->to, row->to), pieces.image, QRect(column->from, row->from, column->count, row->count));
    const Span &across = columns[1];
    const Span &down = rows[1];
    for (const EdgeRun &run : pieces.top)
        painter.fillRect(QRect(across.to, shiftTop + run.from, across.length, run.count), run.color);
    for (const EdgeRun &run : pieces.bottom)
        painter.fillRect(QRect(across.to, shiftBottom + run.from, across.length, run.count), run.color);
    for (const EdgeRun &run : pieces.left)
        painter.fillRect(QRect(shiftLeft + run.from, down.to, run.count, down.length), run.color);
    for (const EdgeRun &run : pieces.right)
        painter.fillRect(QRect(shiftRight + run.from, down.to, run.count, down.length), run.color);
    painter.fillRect(QRect(across.to, down.to, across.length, down.length), frame.fill);
    painter.restore();
}
