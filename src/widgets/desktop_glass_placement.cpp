#include "widgets/desktop_glass_placement.h"

#include "widgets/desktop_glass_popup.h"

#include <algorithm>

namespace DesktopGlassPlacement {

namespace {
constexpr int kItemHeight = 38;
constexpr int kDividerHeight = 5;
constexpr int kPanelPadding = 8;

// std::clamp with a lower bound above the upper one is undefined; a window too small for the
// box keeps it at the lower bound, so the top-left of the menu stays on screen.
int clampToWindow(int value, int low, int high)
{
    return std::max(low, std::min(value, high));
}
} // namespace

int menuHeight(const QList<DesktopGlassMenuItem> &items)
{
    int height = kPanelPadding;
    for (const DesktopGlassMenuItem &item : items)
        height += item.isDivider ? kDividerHeight : kItemHeight;
    return height;
}

QRect contextMenuRect(QPoint pointer, QSize window, int menuHeight, bool withReactions)
{
    const int width = withReactions ? kReactionBarWidth : kMenuWidth;
    const int height = menuHeight + (withReactions ? kReactionBarHeight : 0);
    int x = pointer.x();
    if (x + width > window.width() - kEdgeMargin)
        x = window.width() - width - kEdgeMargin;
    x = clampToWindow(x, kEdgeMargin, window.width() - width - kEdgeMargin);
    int y = pointer.y();
    if (y + height > window.height() - kEdgeMargin)
        y = pointer.y() - height;
    y = clampToWindow(y, kEdgeMargin, window.height() - height - kEdgeMargin);
    return {x, y, width, height};
}

QPoint popupTopLeft(const std::optional<QRect> &anchor, QSize window)
{
    if (!anchor || anchor->isEmpty())
        return {12, 72};
    constexpr int kGap = 6;
    const int top = clampToWindow(anchor->bottom() + 1 + kGap, kEdgeMargin, window.height() - kEdgeMargin);
    const int left = clampToWindow(anchor->right() + 1 - kMenuWidth, kEdgeMargin, window.width() - kMenuWidth - kEdgeMargin);
    return {left, top};
}

} // namespace DesktopGlassPlacement
