#pragma once

#include "core/providers/provider_container.h"
#include "core/theme/theme_service.h"

#include <QObject>
#include <QPalette>

// Applies themes to the program's widgets. apply() turns theme data into the application palette
// and font, which are process-wide; so is current(), the theme applied last: widgets that paint
// themselves read it in paintEvent and are repainted through the palette change that apply()
// causes. Widgets that restyle themselves listen to changed() of the theme they were given.
class DesktopTheme : public QObject {
    Q_OBJECT
public:
    DesktopTheme() = default;

    [[nodiscard]] static const ThemeData &current();
    // Dark or light is the brightness of the current colour scheme.
    [[nodiscard]] static bool isDark() { return current().scheme.dark; }

    // The palette of `data`: page, surfaces, text, accent and hint colours.
    [[nodiscard]] static QPalette paletteFor(const ThemeData &data);
    // Makes `data` the theme of every widget.
    void apply(const ThemeData &data);

Q_SIGNALS:
    void changed();
    // The native window frame should follow: its brightness and colour. Emitted on the first
    // apply and whenever the brightness flips; switching between two dark modes stays silent.
    void nativeFrameThemeChanged(bool dark, const QColor &windowColor);

private:
    std::optional<bool> _frameDark;
};

// The theme of the running program's widgets.
extern const Provider<DesktopTheme> desktopThemeProvider;
