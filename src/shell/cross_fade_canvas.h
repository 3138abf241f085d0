#pragma once

#include <QImage>
#include <QSize>

class QWidget;

// The picture a cross-fade takes of the outgoing view, kept from one fade to the next. A picture
// of a pane's size is a few MiB, and the first write of fresh memory faults in every page of it:
// on a fresh process that cost more than the incoming view's making. Kept, and written ahead a
// band at a time while the screen is idle, it is memory the process already holds when the first
// chat is chosen. UI thread only.
class CrossFadeCanvas {
public:
    // Writes the next band of a picture of `size` (in device-independent pixels) at `ratio`, for
    // about a millisecond; true once the whole picture is written. A new size starts again.
    bool prepareBand(const QSize &size, qreal ratio);

    // `widget` as it is on screen, in the kept picture (made anew only when its size or ratio
    // changed). The copy returned shares the kept memory: let it go before the next call, or that
    // call copies.
    [[nodiscard]] QImage pictureOf(QWidget &widget);

private:
    void fit(const QSize &size, qreal ratio);
    bool copyShown(const QWidget &widget);

    QImage _picture;
    int _preparedRows = 0;
};
