#pragma once

#include <QColor>
#include <QString>

#include <array>

// The colour families. The order is fixed: it indexes the colour tables of the theme service.
enum class ThemeColor { classic, golden, azure, blue, pink, amoled, ios };

inline constexpr std::array<ThemeColor, 7> kThemeColors = {ThemeColor::classic, ThemeColor::golden, ThemeColor::azure,
                                                           ThemeColor::blue,    ThemeColor::pink,   ThemeColor::amoled,
                                                           ThemeColor::ios};

// The seed of a family: also the theme's primary colour, the accent of buttons, the selected
// item of bottom bars and the focused input border.
[[nodiscard]] QColor seedColor(ThemeColor family);

// One of the 13 theme modes: a family in a light or dark variant (AMOLED exists only dark).
// A small value type so that the mode carries its stored key, family and brightness.
class AppThemeMode {
public:
    enum Value {
        classicLight,
        classicDark,
        goldenLight,
        goldenDark,
        azureLight,
        azureDark,
        blueLight,
        blueDark,
        pinkLight,
        pinkDark,
        amoledDark,
        iosLight,
        iosDark,
    };
    static constexpr int kCount = 13;

    constexpr AppThemeMode(Value value = classicLight) : _value(value) {} // NOLINT: implicit by design
    constexpr operator Value() const { return _value; }                  // NOLINT: switch-friendly

    // The text written to the preference store, e.g. "classic_light".
    [[nodiscard]] QString key() const;
    [[nodiscard]] ThemeColor family() const;
    // True exactly when the stored key contains "dark" or "amoled".
    [[nodiscard]] bool isDark() const;

    // The mode stored under `key`. Keys of an earlier version ("white_light", "white_dark") map to
    // classic; anything else that is not an exact key gives classicLight.
    [[nodiscard]] static AppThemeMode fromKey(const QString &key);
    // The mode of `family` in the given variant; AMOLED is dark whatever the flag.
    [[nodiscard]] static AppThemeMode of(ThemeColor family, bool dark);
    // Every mode, in the order of the enumeration.
    [[nodiscard]] static std::array<AppThemeMode, kCount> values();

private:
    Value _value;
};
