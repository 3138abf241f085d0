/*
 * Loads the stored theme mode in the background and routes brightness and family changes through
 * setThemeMode, so a change is written before it becomes the state.
 */
#include "core/theme/theme_mode_notifier.h"

#include "core/prefs/preferences.h"

ThemeModeNotifier::ThemeModeNotifier(const ThemeService &service) : StateCell<AppThemeMode>(AppThemeMode::classicLight), _service(service)
{
    launchGuarded(loadStored(), QStringLiteral("ThemeModeNotifier load"));
}

QCoro::Task<> ThemeModeNotifier::loadStored()
{
    QPointer<ThemeModeNotifier> self(this);
    const AppThemeMode stored = co_await _service.getThemeMode();
    // Liveness is tested first, because _changedByUser must not be read from a destroyed object.
    if (!stillAlive(self) || _changedByUser)
        co_return;
    set(stored);
}

QCoro::Task<> ThemeModeNotifier::setThemeMode(AppThemeMode mode)
{
    QPointer<ThemeModeNotifier> self(this);
    // Raised before the await, so a load that resumes during the write already yields to it.
    _changedByUser = true;
    co_await _service.setThemeMode(mode);
    if (!stillAlive(self))
        co_return;
    set(mode);
}

QCoro::Task<> ThemeModeNotifier::setBrightness(bool dark)
{
    return setThemeMode(AppThemeMode::of(value().family(), dark));
}

QCoro::Task<> ThemeModeNotifier::setColorScheme(ThemeColor family)
{
    return setThemeMode(AppThemeMode::of(family, value().isDark()));
}
