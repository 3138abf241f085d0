/*
 * Builds menu entries, one painted icon and the popup that holds them. open() maps the anchor's
 * box into window coordinates, sizes the menu from its items and opens a surface there; show()
 * goes through open() and then waits for that surface to emit closed.
 */
#include "widgets/desktop_glass_popup.h"

#include "core/session/next_emission.h"
#include "widgets/desktop_glass_menu_surface.h"
#include "widgets/desktop_glass_placement.h"
#include "widgets/theme_brightness.h"

#include <QCoroTask>
#include <QPainter>

DesktopGlassMenuItem DesktopGlassMenuItem::divider()
{
    DesktopGlassMenuItem item;
    item.icon = ShellGlyph::remove;
    // An empty lambda rather than an unset function, because calling an empty std::function
    // throws.
    item.onTap = [] {};
    item.isDivider = true;
    return item;
}

QPixmap DesktopMenuIcons::forward(const QColor &color, double devicePixelRatio)
{
    constexpr int kSize = 20;
    // The backing store is the logical size times the ratio: 20 px at 1.5 gives 30 x 30 pixels.
    QPixmap pixmap(QSize(kSize, kSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    ShellGlyphs::paint(p, ShellGlyph::reply, QRectF(0, 0, kSize, kSize), color, true);
    return pixmap;
}

DesktopGlassMenuSurface *DesktopGlassPopup::open(QWidget *anchor, QWidget *context, QList<DesktopGlassMenuItem> items)
{
    QWidget *window = context->window();
    // Stays empty when anchor is null, hidden or without area.
    std::optional<QRect> anchorBox;
    if (anchor && anchor->isVisible() && !anchor->size().isEmpty())
        anchorBox = QRect(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    const QPoint topLeft = DesktopGlassPlacement::popupTopLeft(anchorBox, window->size());
    // The height has to be taken before the next statement moves items away.
    const QRect box(topLeft, QSize(DesktopGlassPlacement::kMenuWidth, DesktopGlassPlacement::menuHeight(items)));
    auto *surface = new DesktopGlassMenuSurface(window, DesktopGlassMenuSurface::Kind::popup, box, std::move(items), {}, isDarkContext(context));
    surface->open();
    return surface;
}

QCoro::Task<> DesktopGlassPopup::show(QWidget *anchor, QWidget *context, QList<DesktopGlassMenuItem> items)
{
    DesktopGlassMenuSurface *surface = open(anchor, context, std::move(items));
    co_await NextEmission(surface, &NavigatorSurface::closed);
}
