/*
 * Turns text into a QR symbol with libqrencode: one stateless instance copies the library's result
 * into a QrSymbol and frees the original.
 */
#include "modules/qrencode/qrencode_module.h"

#include <qrencode.h>

#include <memory>

namespace {

class LibqrencodeModule final : public QrEncodeModule {
public:
    QrSymbol encode(const QByteArray &utf8) override
    {
        if (utf8.isEmpty())
            return {};
        // Version 0 lets the library pick the smallest size that fits.
        const std::unique_ptr<QRcode, void (*)(QRcode *)> code(QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
        if (!code)
            return {};
        QrSymbol symbol{code->width, QByteArray(qsizetype(code->width) * code->width, '\0')};
        // Only the lowest bit is the colour; the others mark a module's role.
        for (qsizetype i = 0; i < symbol.modules.size(); ++i)
            symbol.modules[i] = static_cast<char>(code->data[i] & 1);
        return symbol;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT QrEncodeModule *corvessa_qrencode_module()
{
    static LibqrencodeModule module;
    return &module;
}
