#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The icons of the message cards, link previews and view-once placeholders, drawn as vectors
// into a square box on the same 24 × 24 grid as the bubble's own glyphs.
enum class CardGlyph {
    locationPin,
    map,
    coin,
    gift,
    phone,
    missedCall,
    outgoingCall,
    incomingCall,
    movie,
    viewOnce,
    eyeOff,
    micOff,
};

namespace CardGlyphs {
void paint(QPainter &painter, CardGlyph glyph, const QRectF &box, const QColor &color);
} // namespace CardGlyphs
