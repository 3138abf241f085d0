#pragma once

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QSize>

#include <vector>

class HistoryItem;
class QPainter;
struct HistoryPaintContext;

// The history's rows at rest on screen, each kept as a picture, so a frame that only moves rows
// (a new message at the bottom, a scroll) copies them instead of shaping and blending their text
// again.
//
// Every picture is held in bands of one size (the row's width by `kBandHeight`), and a band the
// row that left the screen no longer needs serves the row that comes on: a scroll step brings in
// a row or two and lets as many go, and pages the process touches for the first time each cost a
// fault, which on a busy or virtual machine made the frames that met them several times dearer
// than the rest. Rows are painted on one canvas kept for the purpose and copied into their bands.
// Bands given back are held up to one screen's worth (`setScreen`). UI thread only.
class KeptRowPictures {
public:
    // A bubble's shadow falls this far past its row.
    static constexpr int kBleed = 4;
    // The height of a band, in logical pixels: whole ones, so each band starts on a pixel.
    static constexpr int kBandHeight = 32;
    // Pictures made in one frame at most: a few rows scroll in a frame, a screenful shows at once.
    static constexpr int kMadePerFrame = 4;

    // A frame starts: it may make `kMadePerFrame` pictures.
    void beginFrame() { _madeThisFrame = 0; }
    // Paints the row at the painter's origin: straight in its first frame, from then on as its
    // picture, painted first unless one is kept for the row at this size and theme (or straight
    // again when the frame has made its share). `ratio` is a whole device pixel ratio.
    void draw(QPainter &painter, const HistoryItem &item, const HistoryPaintContext &context, QSize rowSize, qreal ratio);
    // The row will look different: its picture goes.
    void forget(const HistoryItem *item);
    // Forgets every picture but those of `shown`.
    void keepOnly(const QSet<const HistoryItem *> &shown);
    // Forgets every picture, keeping their memory for the next ones.
    void forgetAll();
    // Forgets every picture and frees all of their memory.
    void release();
    [[nodiscard]] bool isEmpty() const { return _kept.isEmpty(); }
    // The screen the rows show on: memory given back is held up to its size.
    void setScreen(QSize size, qreal ratio);

private:
    struct Band {
        QImage pixels;
        QRect painted; // what was painted on the band, in its device pixels
        QPoint at;     // where that part goes, from the row's top left
    };
    struct Picture {
        std::vector<Band> bands; // only the bands something was painted on
        QSize rowSize; // invalid while the row was only painted straight, in its first frame
        bool dark = false;
    };

    [[nodiscard]] Picture paint(const HistoryItem &item, const QPainter &like, const HistoryPaintContext &context, QSize rowSize, int ratio);
    // The shared canvas, `size.width()` wide and at least `size.height()` tall.
    QImage &canvasOf(QSize size);
    [[nodiscard]] QImage spareBand(QSize size);
    void giveBack(Picture &picture);
    // Lets the oldest spare bands go until the rest fit the limit.
    void trimSpares();

    QHash<const HistoryItem *, Picture> _kept;
    QImage _canvas;
    std::vector<QImage> _spare; // oldest first
    qsizetype _spareLimit = 0;
    int _madeThisFrame = 0;
};
