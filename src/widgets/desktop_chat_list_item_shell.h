#pragma once

#include "widgets/desktop_typography.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <optional>

class QPainter;

// The marks of one list row as they are painted.
struct ChatListRowLook {
    bool selected = false;
    bool unread = false;
    bool hovered = false;
    bool dark = false;
};

// The frame of one chat-list row, painted by a list delegate (a list reaches a thousand rows, so
// rows are never widgets): 8 px of room left and right and 2 px above and below, a rounded fill
// by state, the unread bar at the left edge, and the content inset 10 px.
class DesktopChatListItemShell {
public:
    static constexpr int kCornerRadius = 10;

    // The clickable, filled part of the row.
    [[nodiscard]] static QRect bodyRect(const QRect &row);
    // Where the row's own content goes.
    [[nodiscard]] static QRect contentRect(const QRect &row);
    // The fill for the row's state; transparent when neither selected nor hovered.
    [[nodiscard]] static QColor fillColor(const ChatListRowLook &look);
    // The unread bar, shown only on an unread row that is not selected.
    [[nodiscard]] static std::optional<QRect> unreadBarRect(const QRect &row, const ChatListRowLook &look);
    // Paints fill and bar; `fill` overrides the state's fill while it is changing.
    static void paint(QPainter &painter, const QRect &row, const ChatListRowLook &look, std::optional<QColor> fill = std::nullopt);
};

// The 48 px circle around a row's avatar: the picture in it and, when the row is selected, a 2 px
// accent ring (and, in light themes, a soft accent shadow). Rows hand it pictures already cut to
// the circle, so a frame paints without clipping.
class DesktopListAvatar {
public:
    static constexpr int kSize = 48;

    // `avatar` is a picture cut to the circle (circular() or initialsImage()). `selected` runs
    // from 0 (no ring) to 1 (the whole ring and shadow) while a row's selection changes.
    static void paint(QPainter &painter, QPointF topLeft, const QImage &avatar, double selected, bool dark);
    // `picture` scaled to cover the circle and cut to it, `kSize` across.
    [[nodiscard]] static QImage circular(const QImage &picture, double devicePixelRatio = 1.0);
    // A name's avatar without a picture: its colour with the initials, `kSize` across.
    [[nodiscard]] static QImage initialsImage(const QString &name, double devicePixelRatio = 1.0);
};

// The small chevron that opens a menu: the list form sits on a 22 × 20 surface; the flat form,
// drawn over message bubbles, is the bare 16 px glyph with 2 px around it.
class DesktopHoverChevron {
public:
    static constexpr int kIconSize = 16;
    [[nodiscard]] static QSize boxSize(bool flat);
    [[nodiscard]] static QColor glyphColor(bool dark, bool flat);
    // Paints the chevron into `box` at `opacity` (0 hidden, 1 visible).
    static void paint(QPainter &painter, const QRectF &box, bool dark, bool flat, double opacity = 1.0);
};

// A row's time with the menu chevron under it while the row is hovered and it has a menu.
class DesktopChatListTimeMenuColumn {
public:
    // The column's box, right-aligned at the top right of `content`.
    [[nodiscard]] static QRect rect(const QRect &content, const TextStyle &timeStyle, const QString &time);
    // The chevron's box inside the column, or none while it is not shown.
    [[nodiscard]] static std::optional<QRect> chevronRect(const QRect &column, const TextStyle &timeStyle, bool hovered, bool hasMenu);
    static void paint(QPainter &painter, const QRect &column, const QString &time, const TextStyle &timeStyle, bool hovered, bool hasMenu,
                      bool dark);
};
