/*
 * Opens a glass menu for a widget, over the widget's window. The caller's global point becomes a
 * box in window coordinates, and a new surface parented to that window is built for the box and
 * started. One entry point returns the running surface, the other waits on it as a coroutine.
 */
#include "widgets/desktop_glass_context_menu.h"

#include "core/session/next_emission.h"
#include "widgets/desktop_glass_menu_surface.h"
#include "widgets/desktop_glass_placement.h"
#include "widgets/theme_brightness.h"


DesktopGlassMenuSurface *DesktopGlassContextMenu::open(QWidget *context, QPoint position, QList<DesktopGlassMenuItem> items,
                                                       QStringList quickReactions, std::function<void(const QString &)> onQuickReaction,
                                                       std::function<void()> onMoreReactions)
{
    QWidget *window = context->window();
    // Tested before the list and callback are moved away below; the surface repeats the same test,
    // so the box and its contents agree on the bar.
    const bool withReactions = !quickReactions.isEmpty() && onQuickReaction;
    const QRect box = DesktopGlassPlacement::contextMenuRect(window->mapFromGlobal(position), window->size(),
                                                             DesktopGlassPlacement::menuHeight(items), withReactions);
    // The entries are still needed for the height above, so they are moved last.
    DesktopGlassMenuOptions options{std::move(quickReactions), std::move(onQuickReaction), std::move(onMoreReactions)};
    auto *surface = new DesktopGlassMenuSurface(window, DesktopGlassMenuSurface::Kind::contextMenu, box, std::move(items), std::move(options),
                                                isDarkContext(context));
    surface->open();
    return surface;
}

QCoro::Task<> DesktopGlassContextMenu::showAtPosition(QWidget *context, QPoint position, QList<DesktopGlassMenuItem> items,
                                                      QStringList quickReactions, std::function<void(const QString &)> onQuickReaction,
                                                      std::function<void()> onMoreReactions)
{
    DesktopGlassMenuSurface *surface =
        open(context, position, std::move(items), std::move(quickReactions), std::move(onQuickReaction), std::move(onMoreReactions));
    // Suspends the caller until the surface reports that it closed, whether by a choice or a
    // dismissal.
    co_await NextEmission(surface, &NavigatorSurface::closed);
}
