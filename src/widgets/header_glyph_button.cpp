/*
 * Builds a flat round button whose glyph ink and hover fill are chosen once, at construction, for
 * a dark or a light look.
 */
#include "widgets/header_glyph_button.h"

namespace {

struct HeaderGlyphButtonLook {
    int button = 40;
    int glyph = 22;
};

constexpr HeaderGlyphButtonLook kHeaderButton;

QColor headerInk(bool dark)
{
    return dark ? QColor(0xAE, 0xBA, 0xC1) : QColor(0x54, 0x65, 0x6F);
}

} // namespace

// A fill rounded by half the button's side is the round.
HeaderGlyphButton::HeaderGlyphButton(ShellGlyph glyph, const QString &tooltip, bool dark, QWidget *parent)
    : FlatHoverButton({.ink = headerInk(dark), .hoverFill = dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15), .radius = kHeaderButton.button / 2.0, .padding = {}},
                      parent)
{
    setIcon(QIcon(ShellGlyphs::pixmap(glyph, kHeaderButton.glyph, headerInk(dark), 2.0)));
    setIconSize(QSize(kHeaderButton.glyph, kHeaderButton.glyph));
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    // Both sides stay at 40, which the radius of 20 needs to give a circle; a layout free to
    // stretch the button would make it a rounded box.
    setFixedSize(kHeaderButton.button, kHeaderButton.button);
}
