#include "shell/cross_fade_canvas.h"

#include <QBackingStore>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>

namespace {

// A band's rows between looks at the clock, and the time a band may take: well under a frame, as
// a click or a paint may wait for it.
constexpr int kRowsPerLook = 16;
constexpr qint64 kBandNs = 1'000'000;

} // namespace

void CrossFadeCanvas::fit(const QSize &size, qreal ratio)
{
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    if (_picture.size() == pixels && _picture.devicePixelRatio() == ratio)
        return;
    _picture = pixels.isEmpty() ? QImage() : QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    _picture.setDevicePixelRatio(ratio);
    _preparedRows = 0;
}

bool CrossFadeCanvas::prepareBand(const QSize &size, qreal ratio)
{
    fit(size, ratio);
    QElapsedTimer clock;
    clock.start();
    while (_preparedRows < _picture.height() && clock.nsecsElapsed() < kBandNs) {
        const int rows = std::min(kRowsPerLook, _picture.height() - _preparedRows);
        std::memset(_picture.scanLine(_preparedRows), 0, static_cast<std::size_t>(_picture.bytesPerLine()) * static_cast<std::size_t>(rows));
        _preparedRows += rows;
    }
    return _preparedRows >= _picture.height();
}

QImage CrossFadeCanvas::pictureOf(QWidget &widget)
{
    fit(widget.size(), widget.devicePixelRatio());
    if (_picture.isNull())
        return {};
    _preparedRows = _picture.height();
    if (!copyShown(widget)) {
        _picture.fill(Qt::transparent);
        widget.render(&_picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    }
    return _picture;
}

// The window's backing store already holds the widget as it was last painted: its rows are
// copied rather than the whole view painted again (a third of a chat open's work, for the empty
// pane's pattern, logo and hint). Where the store is not a picture in memory in a 32-bit format
// with opaque or premultiplied pixels, the widget is drawn instead.
bool CrossFadeCanvas::copyShown(const QWidget &widget)
{
    const QWidget *window = widget.window();
    QBackingStore *store = window->backingStore();
    if (!store || !widget.isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed())
        return false;
    const auto *shown = dynamic_cast<const QImage *>(store->paintDevice());
    if (!shown || shown->devicePixelRatio() != _picture.devicePixelRatio()
        || (shown->format() != QImage::Format_RGB32 && shown->format() != QImage::Format_ARGB32_Premultiplied))
        return false;
    const QPoint origin = (QPointF(widget.mapTo(window, QPoint())) * _picture.devicePixelRatio()).toPoint();
    const QRect area(origin, _picture.size());
    if (!shown->rect().contains(area))
        return false;
    const auto rowBytes = static_cast<std::size_t>(area.width()) * 4;
    for (int row = 0; row < area.height(); ++row)
        std::memcpy(_picture.scanLine(row), shown->constScanLine(area.y() + row) + static_cast<std::ptrdiff_t>(area.x()) * 4, rowBytes);
    return true;
}
