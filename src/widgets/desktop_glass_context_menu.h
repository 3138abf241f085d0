#pragma once

#include "widgets/desktop_glass_popup.h"

#include <QCoroTask>
#include <QPoint>
#include <QStringList>

class DesktopGlassMenuSurface;
class QWidget;

// The menu that opens at the pointer, with an optional bar of quick reactions above it.
class DesktopGlassContextMenu {
public:
    // Opens the menu over the window of `context` at the global `position` and completes when
    // it has closed. The reaction bar shows when reactions are given and `onQuickReaction` is set.
    static QCoro::Task<> showAtPosition(QWidget *context, QPoint position, QList<DesktopGlassMenuItem> items,
                                        QStringList quickReactions = {}, std::function<void(const QString &)> onQuickReaction = {},
                                        std::function<void()> onMoreReactions = {});
    // The same menu, opened and returned at once.
    static DesktopGlassMenuSurface *open(QWidget *context, QPoint position, QList<DesktopGlassMenuItem> items, QStringList quickReactions = {},
                                         std::function<void(const QString &)> onQuickReaction = {},
                                         std::function<void()> onMoreReactions = {});
};
