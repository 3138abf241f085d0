#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

struct DesktopGlassMenuItem;

// Where the glass menus open: pure functions of the window size, the pointer or the anchor.
namespace DesktopGlassPlacement {

constexpr int kMenuWidth = 248;
constexpr int kReactionBarWidth = 328;
constexpr int kReactionBarHeight = 56;
constexpr int kEdgeMargin = 8;

// The estimated height of the menu panel: 8, plus 5 per separator, plus 38 per other entry.
[[nodiscard]] int menuHeight(const QList<DesktopGlassMenuItem> &items);

// The context menu's box (reaction bar included when shown) in window coordinates. It opens at
// the pointer, moves left to keep 8 px from the right edge and upward (bottom at the pointer)
// when it would pass the bottom edge. A window smaller than the box plus 16 px places it 8 px
// from the top or left edge.
[[nodiscard]] QRect contextMenuRect(QPoint pointer, QSize window, int menuHeight, bool withReactions);

// The popup's top-left: under the anchor (6 px below, right edges aligned) when it has a laid-out
// box, else (12, 72).
[[nodiscard]] QPoint popupTopLeft(const std::optional<QRect> &anchor, QSize window);

} // namespace DesktopGlassPlacement
