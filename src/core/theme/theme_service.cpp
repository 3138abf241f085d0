/*
 * Keeps the chosen theme mode as a text key in the preference store and expands a mode into the
 * data a screen draws with. getThemeData splits the mode into family and brightness, picks a fixed
 * colour row for the pair and derives the scheme from the family's seed colour. Only the read and
 * the write touch the store; the colour functions are static and hold no state.
 */
#include "core/theme/theme_service.h"

#include "core/prefs/preferences.h"

namespace {
// The arguments must follow the field order of ThemeColors, since the returned braces fill the
// struct by position; two swapped colours would still compile.
ThemeColors row(QRgb scaffold, QRgb appBar, QRgb appBarText, QRgb card, QRgb bottomBar, QRgb inputFill, QRgb inputBorder,
                QRgb divider, QRgb icon, QRgb secondaryText)
{
    // Values are 0xAARRGGBB, and fromRgba keeps the alpha byte: 0x8AFFFFFF is white at 138/255,
    // about 54 % opaque.
    auto c = [](QRgb v) { return QColor::fromRgba(v); };
    return {c(scaffold), c(appBar), c(appBarText), c(card), c(bottomBar), c(inputFill), c(inputBorder), c(divider), c(icon), c(secondaryText)};
}
} // namespace

QCoro::Task<AppThemeMode> ThemeService::getThemeMode() const
{
    co_return AppThemeMode::fromKey(_prefs.getString(kPreferenceKey).value_or(QStringLiteral("classic_light")));
}

QCoro::Task<> ThemeService::setThemeMode(AppThemeMode mode) const
{
    // An exception from the store stays in the task and is rethrown where it is awaited, so
    // ThemeModeNotifier then skips its set().
    _prefs.setString(kPreferenceKey, mode.key());
    co_return;
}

ThemeColors ThemeService::_getThemeColors(ThemeColor family, bool dark)
{
    switch (family) {
    case ThemeColor::classic:
        return dark ? row(0xFF0B141A, 0xFF202C33, 0xFFE9EDEF, 0xFF202C33, 0xFF202C33, 0xFF3B4A54, 0xFF3B4A54, 0xFF3B4A54, 0xFF25D366, 0x8AFFFFFF)
                    : row(0xFFECE5DD, 0xFFFFFFFF, 0xFF008069, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFF0F2F5, 0xFFE5E7EB, 0xFFE5E7EB, 0xFF008069, 0x8A000000);
    case ThemeColor::golden:
        return dark ? row(0xFF0A0805, 0xFF1A1410, 0xFFFFD700, 0xFF1F1A15, 0xFF1A1410, 0xFF2A231A, 0xFF3D3428, 0xFF3D3428, 0xFFFFD700, 0xFFFFB700)
                    : row(0xFFFFFBF5, 0xFFFFD700, 0xFF654321, 0xFFFFF8DC, 0xFFFFF8DC, 0xFFFFFAF0, 0xFFE6D8B5, 0xFFE6D8B5, 0xFFB8860B, 0xFF997000);
    case ThemeColor::azure:
        return dark ? row(0xFF0D1117, 0xFF1C2E3E, 0xFFFFFFFF, 0xFF212A34, 0xFF17212B, 0xFF2C3E50, 0xFF3A4A5C, 0xFF3A4A5C, 0xFF5DADE2, 0x8AFFFFFF)
                    : row(0xFFF5F5F5, 0xFF3390EC, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFE8EDEF, 0xFFD1D5DB, 0xFFE5E7EB, 0xFF3390EC, 0x8A000000);
    case ThemeColor::blue:
        return dark ? row(0xFF0A0E27, 0xFF1565C0, 0xFFFFFFFF, 0xFF1E3A5F, 0xFF1565C0, 0xFF2C3E4F, 0xFF3A5A7F, 0xFF3A5A7F, 0xFF64B5F6, 0x8AFFFFFF)
                    : row(0xFFE3F2FD, 0xFF1976D2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFBBDEFB, 0xFF64B5F6, 0xFF90CAF9, 0xFF1976D2, 0x8A000000);
    case ThemeColor::pink:
        return dark ? row(0xFF1A0A1A, 0xFFAD1457, 0xFFFFFFFF, 0xFF2D1B2D, 0xFF2D1B2D, 0xFF3D2B3D, 0xFF5A3E5A, 0xFF5A3E5A, 0xFFFF4081, 0xFFFF80AB)
                    : row(0xFFFFF0F5, 0xFFF50057, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFCCE0, 0xFFFF80AB, 0xFFFF80AB, 0xFFC2185B, 0x8A000000);
    case ThemeColor::amoled:
        return row(0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFF0F0F0F, 0xFF000000, 0xFF1A1A1A, 0xFF2A2A2A, 0xFF2A2A2A, 0xFFFFFFFF, 0x62FFFFFF);
    case ThemeColor::ios:
        return dark ? row(0xFF000000, 0xFF1C1C1E, 0xFFFFFFFF, 0xFF1C1C1E, 0xFF1C1C1E, 0xFF2C2C2E, 0xFF3C3C3E, 0xFF3C3C3E, 0xFFFFFFFF, 0x8AFFFFFF)
                    : row(0xFFF2F2F7, 0xFFFFFFFF, 0xFF007AFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFF2F2F7, 0xFFC7C7CC, 0xFFE5E5EA, 0xFF007AFF, 0x8A000000);
    }
    // With no default label the compiler can warn about a family without a case; a value outside
    // the enum would be undefined behaviour here.
    Q_UNREACHABLE();
}

ThemeData ThemeService::getThemeData(AppThemeMode mode)
{
    ThemeData data;
    data.mode = mode;
    // Read once, so that the row, the scheme and the menu colour agree on brightness.
    data.dark = mode.isDark();
    data.primary = seedColor(mode.family());
    data.colors = _getThemeColors(mode.family(), data.dark);
    data.scheme = ColorScheme::fromSeed(data.primary, data.dark);
    data.popupMenu = data.dark ? QColor::fromRgba(0xFF202C33) : QColor(Qt::white);
    return data;
}

QColor ThemeService::windowColor(bool dark)
{
    // Repeats the scaffold colours of the two classic rows, whatever the family, so a change there
    // has to be made here too.
    return QColor::fromRgba(dark ? 0xFF0B141A : 0xFFECE5DD);
}
