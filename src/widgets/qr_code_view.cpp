/*
 * Encodes a text once, in setText(), and repaints from the kept symbol. With an empty text or no
 * encoder the symbol's width stays 0, and only the white tile is drawn.
 */
#include "widgets/qr_code_view.h"

#include "platform/modules/program_module.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Loaded by the first code shown.
QrEncodeModule *qrEncoder()
{
    static ProgramModuleInterface<QrEncodeModule> module(QStringLiteral("corvessa_qrencode"), "corvessa_qrencode_module");
    return module.get();
}

} // namespace

QrCodeView::QrCodeView(int codeSize, QWidget *parent) : QWidget(parent), _codeSize(codeSize)
{
    setFixedSize(codeSize + 2 * kTilePadding, codeSize + 2 * kTilePadding);
}

void QrCodeView::setText(const QString &text)
{
    _text = text;
    // Cleared first, so the previous code does not stay on screen when the new text gets no
    // symbol.
    _symbol = {};
    if (QrEncodeModule *encoder = text.isEmpty() ? nullptr : qrEncoder())
        _symbol = encoder->encode(text.toUtf8());
    update();
}

bool QrCodeView::isDark(int x, int y) const
{
    const int width = _symbol.width;
    // Modules lie row by row. The range is tested before the lookup, so a position outside the
    // symbol reads as light.
    return x >= 0 && y >= 0 && x < width && y < width && _symbol.modules.at(qsizetype(y) * width + x) != 0;
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(tile, Qt::white);
    const int width = _symbol.width;
    if (width == 0)
        return;
    p.setRenderHint(QPainter::Antialiasing, false);
    // Whole-pixel modules keep every row and column the same width, which scanners rely on.
    const int module = std::max(1, _codeSize / width);
    // The rounding remainder is split to centre the code: 200 px for 29 modules gives 6 px each,
    // 174 in all, so drawing starts at 12 + 13 = 25.
    const int origin = kTilePadding + (_codeSize - module * width) / 2;
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            if (isDark(x, y))
                p.fillRect(origin + x * module, origin + y * module, module, module, Qt::black);
}
