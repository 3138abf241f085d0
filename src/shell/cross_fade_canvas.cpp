#include "shell/cross_fade_canvas.h"

#include <QElapsedTimer>
#include <QWidget>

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
    _picture.fill(Qt::transparent);
    _preparedRows = _picture.height();
    widget.render(&_picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    return _picture;
}
