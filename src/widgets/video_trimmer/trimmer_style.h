#pragma once

#include <QColor>

// The trimming panel's colours, one set per theme.
struct TrimmerStyle {
    QColor card;
    QColor ink;
    QColor muted;
    QColor line;
    QColor tile;    // the strip before its frames arrive
    QColor accent;  // handles, the confirm button
    QColor scrim;   // over the parts of the strip left out
    QColor good;    // a length within the maximum
    QColor bad;     // a length over it
    QColor warning;

    [[nodiscard]] static TrimmerStyle of(bool dark)
    {
        if (dark)
            return {QColor(0x1f, 0x2c, 0x34), QColor(0xe9, 0xed, 0xef), QColor(0x86, 0x96, 0xa0), QColor(0x2a, 0x39, 0x42), QColor(0x2a, 0x39, 0x42),
                    QColor(0x00, 0xa8, 0x84), QColor(0, 0, 0, 150), QColor(0x4c, 0xaf, 0x50), QColor(0xef, 0x53, 0x50), QColor(0xff, 0x98, 0x00)};
        return {QColor(Qt::white), QColor(0x11, 0x1b, 0x21), QColor(0x66, 0x77, 0x81), QColor(0xe0, 0xe4, 0xe7), QColor(0xe9, 0xed, 0xef),
                QColor(0x00, 0x80, 0x69), QColor(0, 0, 0, 130), QColor(0x2e, 0x7d, 0x32), QColor(0xd3, 0x2f, 0x2f), QColor(0xef, 0x6c, 0x00)};
    }
};
