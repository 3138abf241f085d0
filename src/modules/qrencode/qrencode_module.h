#pragma once

#include <QByteArray>

// The QR module's entry point (libcorvessa_qrencode.so, loaded by QrCodeView the first time it
// shows a code, as the QR sign-in does once the service hands it one): libqrencode behind a plain
// class of our own, so start-up never maps it.

// One QR symbol: `width` modules per side, row by row in `modules`, 1 for a dark one.
struct QrSymbol {
    int width = 0;
    QByteArray modules;
};

class QrEncodeModule {
public:
    // `utf8` as the smallest symbol that holds it in byte mode with error correction M; an empty
    // symbol (width 0) when it holds nothing or is too long for any. Any thread.
    [[nodiscard]] virtual QrSymbol encode(const QByteArray &utf8) = 0;

protected:
    ~QrEncodeModule() = default;
};

// The module's one instance, made on first call and kept for the process.
extern "C" QrEncodeModule *corvessa_qrencode_module();
