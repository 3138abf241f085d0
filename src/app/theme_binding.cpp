/*
 * Applies the theme for the current mode to the desktop theme, once at the start and again after a
 * change of mode.
 */
#include "app/theme_binding.h"

#include "core/providers/provider_container.h"
#include "core/theme/theme_mode_notifier.h"
#include "widgets/desktop_theme.h"

ThemeBinding::ThemeBinding(ProviderContainer &container, QObject *parent) : QObject(parent), _container(container)
{
    connect(&container.read(themeModeProvider), &StateCellBase::changed, this, &ThemeBinding::refresh);
    // The signal reports later changes only.
    refresh();
}

void ThemeBinding::refresh()
{
    const AppThemeMode mode = _container.read(themeModeProvider).value();
    _container.read(desktopThemeProvider).apply(ThemeService::getThemeData(mode));
}
