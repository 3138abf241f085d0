#pragma once

#include "widgets/shell_glyphs.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

// One entry of a glass menu. A divider entry is a separator line and is never clicked.
struct DesktopGlassMenuItem {
    std::optional<ShellGlyph> icon;
    // A ready-made icon drawn instead of the glyph.
    QPixmap iconImage;
    QString label;
    std::function<void()> onTap;
    bool isDestructive = false;
    std::optional<QColor> color;
    bool isDivider = false;

    // The separator: a bar glyph, no label, a tap that does nothing.
    [[nodiscard]] static DesktopGlassMenuItem divider();
};

// Menu icons that are not a plain glyph.
class DesktopMenuIcons {
public:
    // "Forward": the reply arrow mirrored, 20 px, in `color`.
    [[nodiscard]] static QPixmap forward(const QColor &color, double devicePixelRatio = 1.0);
};

class DesktopGlassMenuSurface;
class QWidget;

// The menu that drops from a button, its right edge under the button's.
class DesktopGlassPopup {
public:
    // Opens under `anchor` over the window of `context`; completes when it has closed.
    static QCoro::Task<> show(QWidget *anchor, QWidget *context, QList<DesktopGlassMenuItem> items);
    static DesktopGlassMenuSurface *open(QWidget *anchor, QWidget *context, QList<DesktopGlassMenuItem> items);
};
