/*
 * Draws a fixed-size icon button as one glyph, in an ink picked by the dark flag given at
 * construction.
 */
#include "features/chats/ui/message_actions/chat_bar_close_button.h"

#include "widgets/shell_glyphs.h"

#include <QPainter>

ChatBarCloseButton::ChatBarCloseButton(bool dark, const QString &toolTip, QWidget *parent) : QAbstractButton(parent), _dark(dark)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSize, kSize);
    setToolTip(toolTip);
    setAccessibleName(toolTip);
}

void ChatBarCloseButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    constexpr int glyph = 20;
    // (28 - 20) / 2 leaves 4 px on each side, so the glyph sits centred.
    const double inset = (kSize - glyph) / 2.0;
    ShellGlyphs::paint(p, ShellGlyph::close, QRectF(inset, inset, glyph, glyph), _dark ? QColor(0x8D, 0x99, 0xA0) : QColor(0x54, 0x65, 0x6F));
}
