#pragma once

#include "modules/qrencode/qrencode_module.h"

#include <QWidget>

// A QR code of a text: dark modules on white, drawn `codeSize` px square on a white tile with
// rounded corners. Encoded with libqrencode (error correction M, byte mode) in the QR module,
// loaded by the first text set; without it the tile stays blank and the module logs why.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    explicit QrCodeView(int codeSize, QWidget *parent = nullptr);

    void setText(const QString &text);
    [[nodiscard]] const QString &text() const { return _text; }
    // Modules per side of the encoded symbol, 0 when nothing is encoded.
    [[nodiscard]] int moduleCount() const { return _symbol.width; }
    // Whether the module at (x, y) is dark.
    [[nodiscard]] bool isDark(int x, int y) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr int kTilePadding = 12;
    int _codeSize;
    QString _text;
    QrSymbol _symbol;
};
