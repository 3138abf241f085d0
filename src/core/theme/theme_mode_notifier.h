#pragma once

#include "core/providers/state_cell.h"
#include "core/theme/theme_service.h"

// Holds the current theme mode. Starts as classic light and replaces it with the stored mode as
// soon as the read answers; every change is stored before listeners see it.
class ThemeModeNotifier : public StateCell<AppThemeMode> {
public:
    explicit ThemeModeNotifier(const ThemeService &service);

    // Stores `mode`, then makes it the state.
    [[nodiscard]] QCoro::Task<> setThemeMode(AppThemeMode mode);
    // Keeps the family, changes the variant (AMOLED stays dark).
    [[nodiscard]] QCoro::Task<> setBrightness(bool dark);
    // Keeps the variant, changes the family.
    [[nodiscard]] QCoro::Task<> setColorScheme(ThemeColor family);

private:
    QCoro::Task<> loadStored();

    const ThemeService &_service;
    // A change made before the stored mode arrived wins over it.
    bool _changedByUser = false;
};

extern const Provider<ThemeService> themeServiceProvider;
extern const Provider<ThemeModeNotifier> themeModeProvider;
