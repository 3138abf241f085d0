#pragma once

#include "core/theme/app_theme_mode.h"
#include "core/theme/color_scheme.h"

#include <QCoroTask>

// The ten surface and text colours of one family and brightness.
struct ThemeColors {
    QColor scaffold;      // page background
    QColor appBar;        // app bar background
    QColor appBarText;    // app bar foreground and title
    QColor card;          // cards and dialog background
    QColor bottomBar;     // bottom navigation background
    QColor inputFill;     // fill of text inputs
    QColor inputBorder;   // border of an enabled, unfocused input
    QColor divider;       // dividers
    QColor icon;          // default icon colour
    QColor secondaryText; // input hints and unselected bottom-bar items
};

// Everything a screen needs to draw itself in one theme mode: colours as data plus the shapes of
// the shared components. Fonts are added by the widget layer (DesktopTypography).
struct ThemeData {
    AppThemeMode mode;
    bool dark = false;
    QColor primary; // the family's seed colour
    ThemeColors colors;
    ColorScheme scheme;

    // App bar: flat, title 20 px weight 600 letter spacing -0.2 in the app-bar text colour.
    double appBarElevation = 0;
    // Cards: elevation 2, radius 12.
    double cardElevation = 2;
    double cardRadius = 12;
    // Inputs: radius 8, a 2 px seed-coloured border when focused.
    double inputRadius = 8;
    double inputFocusedBorderWidth = 2;
    // Raised buttons: seed background, white foreground, radius 8.
    double buttonRadius = 8;
    QColor onPrimaryButton = QColor(Qt::white);
    // Dialogs: card colour, radius 16.
    double dialogRadius = 16;
    // Pop-up menus: dark grey in dark modes, white otherwise, radius 16, soft black shadow.
    QColor popupMenu;
    double popupMenuRadius = 16;
    QColor popupMenuShadow = QColor::fromRgba(0x1F000000);
};

class Preferences;

// Reads and writes the theme mode in the preference store and builds theme data.
class ThemeService {
public:
    explicit ThemeService(Preferences &prefs) : _prefs(prefs) {}

    // Preference key of the chosen mode.
    static inline const QString kPreferenceKey = QStringLiteral("app_theme_mode_desktop");

    // The stored mode; a missing key gives classic light.
    [[nodiscard]] QCoro::Task<AppThemeMode> getThemeMode() const;
    // Stores the mode's key. Failures of the store are not caught here.
    [[nodiscard]] QCoro::Task<> setThemeMode(AppThemeMode mode) const;
    [[nodiscard]] static ThemeData getThemeData(AppThemeMode mode);

    // The colour row of a family and brightness; AMOLED has one row for both.
    [[nodiscard]] static ThemeColors _getThemeColors(ThemeColor family, bool dark);
    // The window colour used before the UI exists and for the native frame.
    [[nodiscard]] static QColor windowColor(bool dark);

private:
    Preferences &_prefs;
};
