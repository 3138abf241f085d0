#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// Typed constants of the live lobby, one instance per theme.
struct LiveLobbyStyle {
    QColor page;
    QColor card;
    QColor cardBorder;
    QColor text;
    QColor secondaryText;
    QColor live; // the live mark, the header icon and the red buttons
    QColor onLive;
    double inset = 20;
    double cardHeight = 76;
    double cardGap = 10;
    double cardRadius = 12;
    double dotSize = 10;
    double watchWidth = 96;
    double watchHeight = 34;
    double iconSize = 14;

    [[nodiscard]] static LiveLobbyStyle of(bool dark);
};

// A television with its antenna, the lobby's mark of live broadcasts, filling `box`.
void paintLiveTvGlyph(QPainter &painter, const QRectF &box, const QColor &color);
