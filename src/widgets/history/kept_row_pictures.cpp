#include "widgets/history/kept_row_pictures.h"

#include "widgets/history/history_item.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The bounds of what was painted on a transparent picture, in device pixels (empty when nothing
// was). Premultiplied, so a pixel is transparent exactly when all of it is zero: runs are
// compared with zeros a chunk at a time (the C library's vector compare), then the pixels of
// the chunk that is not clear.
QRect paintedBounds(const QImage &picture)
{
    constexpr int kChunk = 64;
    static const std::array<quint32, kChunk> zeros{};
    const int width = picture.width();
    const auto line = [&picture](int y) { return reinterpret_cast<const quint32 *>(picture.constScanLine(y)); };
    const auto clear = [](const quint32 *from, int n) { return std::memcmp(from, zeros.data(), sizeof(quint32) * n) == 0; };
    const auto lineClear = [&](int y) {
        for (int x = 0; x < width; x += kChunk)
            if (!clear(line(y) + x, std::min(kChunk, width - x)))
                return false;
        return true;
    };
    int top = 0;
    while (top < picture.height() && lineClear(top))
        ++top;
    if (top == picture.height())
        return {};
    int bottom = picture.height() - 1;
    while (lineClear(bottom))
        --bottom;
    int left = width;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const quint32 *pixels = line(y);
        int x = 0;
        while (x + kChunk <= left && clear(pixels + x, kChunk))
            x += kChunk;
        while (x < left && pixels[x] == 0)
            ++x;
        left = x;
        int end = width;
        while (end - kChunk > right && clear(pixels + end - kChunk, kChunk))
            end -= kChunk;
        while (end - 1 > right && pixels[end - 1] == 0)
            --end;
        right = end - 1;
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

void KeptRowPictures::draw(QPainter &painter, const HistoryItem &item, const HistoryPaintContext &context, QSize rowSize, qreal ratio)
{
    auto kept = _kept.find(&item);
    const bool current = kept != _kept.end() && kept->dark == context.dark && kept->rowSize == rowSize;
    if (!current && (kept == _kept.end() || _madeThisFrame >= kMadePerFrame)) {
        // A row's first frame goes straight to the screen: its picture pays off from the next
        // frame on (a row added below, a scroll, a fade over it). A frame makes only a few
        // pictures and paints the other rows straight, so the frame after a chat's first does
        // not make one for every row it shows.
        if (kept == _kept.end())
            _kept.insert(&item, Picture{});
        item.paint(painter, context);
        return;
    }
    if (!current) {
        giveBack(*kept);
        *kept = paint(item, painter, context, rowSize, static_cast<int>(ratio));
        ++_madeThisFrame;
    }
    for (const Band &band : kept->bands)
        painter.drawImage(band.at, band.pixels, band.painted);
}

KeptRowPictures::Picture KeptRowPictures::paint(const HistoryItem &item, const QPainter &like, const HistoryPaintContext &context, QSize rowSize,
                                                int ratio)
{
    Picture picture;
    picture.rowSize = rowSize;
    picture.dark = context.dark;
    const QSize size = QSize(rowSize.width(), rowSize.height() + 2 * kBleed) * ratio;
    QImage &canvas = canvasOf(size);
    {
        // The row is painted on the top of the canvas, seen through an image of the row's size.
        QImage row(canvas.bits(), size.width(), size.height(), canvas.bytesPerLine(), canvas.format());
        row.fill(Qt::transparent);
        row.setDevicePixelRatio(ratio);
        QPainter onRow(&row);
        onRow.setRenderHints(like.renderHints());
        onRow.setFont(like.font());
        onRow.setPen(like.pen());
        onRow.setLayoutDirection(like.layoutDirection());
        onRow.translate(0, kBleed);
        item.paint(onRow, context);
    }
    const int bandLines = kBandHeight * ratio;
    for (int top = 0; top < size.height(); top += bandLines) {
        const QImage strip(canvas.constScanLine(top), size.width(), std::min(bandLines, size.height() - top), canvas.bytesPerLine(),
                           canvas.format());
        // Most of a row is the background showing through: only the painted part is kept and
        // blended, which is often less than half of the row.
        QRect painted = paintedBounds(strip);
        if (painted.isEmpty())
            continue;
        // From whole logical pixels, so the part lands on the device pixels it was painted on.
        painted.setTopLeft(QPoint(painted.left() / ratio * ratio, painted.top() / ratio * ratio));
        Band band;
        band.pixels = spareBand(QSize(size.width(), bandLines));
        for (int line = painted.top(); line <= painted.bottom(); ++line)
            std::memcpy(band.pixels.scanLine(line) + painted.left() * 4, strip.constScanLine(line) + painted.left() * 4,
                        static_cast<size_t>(painted.width()) * 4);
        band.pixels.setDevicePixelRatio(ratio);
        band.painted = painted;
        band.at = QPoint(painted.left() / ratio, (top + painted.top()) / ratio - kBleed);
        picture.bands.push_back(std::move(band));
    }
    return picture;
}

QImage &KeptRowPictures::canvasOf(QSize size)
{
    if (_canvas.width() != size.width()) {
        _canvas = QImage(size, QImage::Format_ARGB32_Premultiplied);
    } else if (_canvas.height() < size.height()) {
        // Grown by half at least, so a scroll past ever taller rows makes it anew only a few times.
        _canvas = QImage(size.width(), std::max(size.height(), _canvas.height() * 3 / 2), QImage::Format_ARGB32_Premultiplied);
    }
    return _canvas;
}

QImage KeptRowPictures::spareBand(QSize size)
{
    while (!_spare.empty()) {
        QImage band = std::move(_spare.back());
        _spare.pop_back();
        // Bands of another width (the list was resized) or ratio will not serve again.
        if (band.size() == size)
            return band;
    }
    return QImage(size, QImage::Format_ARGB32_Premultiplied);
}

void KeptRowPictures::giveBack(Picture &picture)
{
    for (Band &band : picture.bands)
        _spare.push_back(std::move(band.pixels));
    picture.bands.clear();
    trimSpares();
}

void KeptRowPictures::trimSpares()
{
    qsizetype bytes = 0;
    for (const QImage &band : _spare)
        bytes += band.sizeInBytes();
    auto kept = _spare.begin();
    for (; kept != _spare.end() && bytes > _spareLimit; ++kept)
        bytes -= kept->sizeInBytes();
    _spare.erase(_spare.begin(), kept);
}

void KeptRowPictures::forget(const HistoryItem *item)
{
    const auto kept = _kept.find(item);
    if (kept == _kept.end())
        return;
    giveBack(*kept);
    _kept.erase(kept);
}

void KeptRowPictures::keepOnly(const QSet<const HistoryItem *> &shown)
{
    for (auto kept = _kept.begin(); kept != _kept.end();) {
        if (shown.contains(kept.key())) {
            ++kept;
        } else {
            giveBack(*kept);
            kept = _kept.erase(kept);
        }
    }
}

void KeptRowPictures::forgetAll()
{
    for (Picture &picture : _kept)
        giveBack(picture);
    _kept.clear();
}

void KeptRowPictures::release()
{
    _kept.clear();
    _spare.clear();
    _canvas = QImage();
}

void KeptRowPictures::setScreen(QSize size, qreal ratio)
{
    const QSize pixels = QSize(size.width(), size.height() + 2 * kBleed) * ratio;
    _spareLimit = static_cast<qsizetype>(pixels.width()) * pixels.height() * 4;
    trimSpares();
}
