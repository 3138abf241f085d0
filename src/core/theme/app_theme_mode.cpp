/*
 * Maps theme modes to their stored keys, families and brightness, and back. One table, indexed by
 * the mode's enum value, supplies key and family; brightness is derived from the key text.
 * fromKey() searches the same table through values(), so a mode's written key always reads back as
 * that mode.
 */
#include "core/theme/app_theme_mode.h"

namespace {
// One table row; the key's wording also decides what isDark() answers.
struct ModeInfo {
    const char *key;
    ThemeColor family;
};

// Indexed by AppThemeMode::Value.
constexpr std::array<ModeInfo, AppThemeMode::kCount> kModes = {{
    {"classic_light", ThemeColor::classic},
    {"classic_dark", ThemeColor::classic},
    {"golden_light", ThemeColor::golden},
    {"golden_dark", ThemeColor::golden},
    {"azure_light", ThemeColor::azure},
    {"azure_dark", ThemeColor::azure},
    {"blue_light", ThemeColor::blue},
    {"blue_dark", ThemeColor::blue},
    {"pink_light", ThemeColor::pink},
    {"pink_dark", ThemeColor::pink},
    {"amoled_dark", ThemeColor::amoled},
    {"ios_light", ThemeColor::ios},
    {"ios_dark", ThemeColor::ios},
}};
} // namespace

QColor seedColor(ThemeColor family)
{
    // Each colour is 0xAARRGGBB with alpha FF, hence opaque.
    switch (family) {
    case ThemeColor::classic:
        return QColor::fromRgba(0xFF008069);
    case ThemeColor::golden:
        return QColor::fromRgba(0xFFFFD700);
    case ThemeColor::azure:
        return QColor::fromRgba(0xFF3390EC);
    case ThemeColor::blue:
        return QColor::fromRgba(0xFF1976D2);
    case ThemeColor::pink:
        return QColor::fromRgba(0xFFF50057);
    case ThemeColor::amoled:
        return QColor::fromRgba(0xFF000000);
    case ThemeColor::ios:
        return QColor::fromRgba(0xFF007AFF);
    }
    // Reaching this is undefined behaviour, so a new family needs its own case above.
    Q_UNREACHABLE();
}

QString AppThemeMode::key() const
{
    // The index is not bounds-checked: the enumerators must stay contiguous from 0 and in the
    // table's row order.
    return QString::fromLatin1(kModes[static_cast<size_t>(_value)].key);
}

ThemeColor AppThemeMode::family() const
{
    return kModes[static_cast<size_t>(_value)].family;
}

bool AppThemeMode::isDark() const
{
    const QString k = key();
    // "golden_dark" is dark and "golden_light" is not, so renaming a key can change a mode's
    // brightness.
    return k.contains(QLatin1String("dark")) || k.contains(QLatin1String("amoled"));
}

AppThemeMode AppThemeMode::fromKey(const QString &key)
{
    QString wanted = key;
    // An old key is only rewritten here and then takes the normal search: "white_dark" becomes
    // "classic_dark" and gives classicDark.
    if (wanted == QLatin1String("white_light"))
        wanted = QStringLiteral("classic_light");
    else if (wanted == QLatin1String("white_dark"))
        wanted = QStringLiteral("classic_dark");
    for (AppThemeMode mode : values()) {
        // The comparison is exact and case-sensitive.
        if (mode.key() == wanted)
            return mode;
    }
    return classicLight;
}

AppThemeMode AppThemeMode::of(ThemeColor family, bool dark)
{
    // Passing a mode's own family() and isDark() gives that same mode back.
    switch (family) {
    case ThemeColor::classic:
        return dark ? classicDark : classicLight;
    case ThemeColor::golden:
        return dark ? goldenDark : goldenLight;
    case ThemeColor::azure:
        return dark ? azureDark : azureLight;
    case ThemeColor::blue:
        return dark ? blueDark : blueLight;
    case ThemeColor::pink:
        return dark ? pinkDark : pinkLight;
    case ThemeColor::amoled:
        return amoledDark;
    case ThemeColor::ios:
        return dark ? iosDark : iosLight;
    }
    Q_UNREACHABLE();
}

std::array<AppThemeMode, AppThemeMode::kCount> AppThemeMode::values()
{
    std::array<AppThemeMode, kCount> all;
    // The cast is valid because the enumerators run from 0 to kCount - 1 without gaps.
    for (int i = 0; i < kCount; ++i)
        all[static_cast<size_t>(i)] = AppThemeMode(static_cast<Value>(i));
    return all;
}
