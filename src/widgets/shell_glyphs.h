#pragma once

#include <QColor>
#include <QPixmap>

class QPainter;
class QRectF;

// The shell's own line glyphs, written as SVG on a 24 × 24 grid (drawn by GlyphDrawing) and tinted
// to one colour. A tinted glyph is rendered once per size, colour and pixel ratio and then reused.
enum class ShellGlyph {
    chatBubble,
    megaphone,
    compass,
    envelope,
    videoCamera,
    phone,
    gear,
    bellInCircle,
    sparkle,
    personInCircle,
    chevronDown,
    microphone,
    microphoneOff,
    close,
    remove,
    addInCircle,
    reply,
    copy,
    trash,
    pin,
    archive,
    clock,
    check,
    doubleCheck,
    errorOutline,
    search,
    tune,
    plus,
    wifiOff,
    moreVertical,
    personAdd,
    groupAdd,
    shield,
    laptop,
    smartphone,
    desktopComputer,
    globe,
    devices,
    lock,
    lockOpen,
    eye,
    eyeOff,
    swap,
    chevronRight,
    person,
    label,
    edit,
    bell,
    bellOff,
    pinFilled,
    unarchive,
    flag,
    download,
    markUnread,
    cake,
    infoOutline,
    personOutline,
    checkCircleOutline,
    sweep,
    story,
    groups,
    robot,
    robotOutline,
    toggleOn,
    toggleOff,
    play,
    stop,
    musicNote,
    trendingUp,
    send,
    keyboard,
};

class ShellGlyphs {
public:
    // The glyph's drawing: SVG on a 24 × 24 grid in black, as GlyphDrawing reads it.
    [[nodiscard]] static QByteArray source(ShellGlyph glyph);
    // `glyph` filling `size` × `size` device-independent pixels in `color`.
    [[nodiscard]] static QPixmap pixmap(ShellGlyph glyph, int size, const QColor &color, double devicePixelRatio = 1.0);
    // Draws the glyph into `box` (square or not: it keeps its aspect, centred), mirrored left to
    // right when asked.
    static void paint(QPainter &painter, ShellGlyph glyph, const QRectF &box, const QColor &color, bool mirrored = false);
};
