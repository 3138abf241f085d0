#include "widgets/qr_code_view.h"

#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include <algorithm>
#include <memory>

QrCodeView::QrCodeView(int codeSize, QWidget *parent) : QWidget(parent), _codeSize(codeSize)
{
    setFixedSize(codeSize + 2 * kTilePadding, codeSize + 2 * kTilePadding);
}

void QrCodeView::setText(const QString &text)
{
    _text = text;
    _width = 0;
    _modules.clear();
    const QByteArray utf8 = text.toUtf8();
    if (!utf8.isEmpty()) {
        const std::unique_ptr<QRcode, void (*)(QRcode *)> code(QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
        if (code) {
            _width = code->width;
            _modules.resize(qsizetype(_width) * _width);
            for (qsizetype i = 0; i < _modules.size(); ++i)
                _modules[i] = static_cast<char>(code->data[i] & 1);
        }
    }
    update();
}

bool QrCodeView::isDark(int x, int y) const
{
    return x >= 0 && y >= 0 && x < _width && y < _width && _modules.at(qsizetype(y) * _width + x) != 0;
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(tile, Qt::white);
    if (_width == 0)
        return;
    p.setRenderHint(QPainter::Antialiasing, false);
    // Whole-pixel modules keep every row and column the same width, which scanners rely on.
    const int module = std::max(1, _codeSize / _width);
    const int origin = kTilePadding + (_codeSize - module * _width) / 2;
    for (int y = 0; y < _width; ++y)
        for (int x = 0; x < _width; ++x)
            if (isDark(x, y))
                p.fillRect(origin + x * module, origin + y * module, module, module, Qt::black);
}
