/*
 * Turns theme data into the application's palette and font and keeps it for widgets that paint
 * themselves. apply() stores the data, sets palette and font, passes it to the scroll bar style
 * and then emits its signals. The stored theme is one static object shared by all instances, while
 * _frameDark belongs to each instance.
 */
#include "widgets/desktop_theme.h"

#include "widgets/desktop_typography.h"
#include "widgets/scroll_bar_style.h"

#include <QApplication>

namespace {
// The theme applied last, process-wide like the palette and font it became.
ThemeData &applied()
{
    // Built on first use, so current() gives classicLight until apply() has run.
    static ThemeData theme = ThemeService::getThemeData(AppThemeMode::classicLight);
    return theme;
}
} // namespace

const Provider<DesktopTheme> desktopThemeProvider("desktopThemeProvider", [](ProviderContainer &) {
    return std::make_unique<DesktopTheme>();
});

const ThemeData &DesktopTheme::current()
{
    return applied();
}

QPalette DesktopTheme::paletteFor(const ThemeData &data)
{
    const ThemeColors &c = data.colors;
    const ColorScheme &s = data.scheme;
    QPalette p;
    p.setColor(QPalette::Window, c.scaffold);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, c.card);
    p.setColor(QPalette::AlternateBase, c.inputFill);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::Button, c.card);
    p.setColor(QPalette::ButtonText, s.onSurface);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, data.primary);
    p.setColor(QPalette::HighlightedText, data.onPrimaryButton);
    p.setColor(QPalette::PlaceholderText, c.secondaryText);
    p.setColor(QPalette::Link, data.primary);
    p.setColor(QPalette::LinkVisited, data.primary);
    p.setColor(QPalette::ToolTipBase, c.card);
    p.setColor(QPalette::ToolTipText, s.onSurface);
    p.setColor(QPalette::Light, c.card);
    p.setColor(QPalette::Midlight, c.inputBorder);
    p.setColor(QPalette::Mid, c.divider);
    p.setColor(QPalette::Dark, c.divider);
    p.setColor(QPalette::Shadow, QColor::fromRgba(0x40000000));
    QColor disabled = s.onSurface;
    disabled.setAlphaF(0.38f);
    // setColor() without a group writes every colour group, so the disabled colours must come
    // after the calls above or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

void DesktopTheme::apply(const ThemeData &data)
{
    // Stored first, because repaints and handlers set off by the steps below read current() and
    // would otherwise see the previous theme.
    applied() = data;
    QApplication::setPalette(paletteFor(data));
    QApplication::setFont(DesktopTypography::_sans(data.scheme.onSurface, 400, 14).font);
    ScrollBarStyle::follow(data);
    Q_EMIT changed();
    // An empty optional differs from both true and false, so the first apply() gets in here
    // whatever the brightness.
    if (_frameDark != data.dark) {
        _frameDark = data.dark;
        Q_EMIT nativeFrameThemeChanged(data.dark, ThemeService::windowColor(data.dark));
    }
}
