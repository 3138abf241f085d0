#pragma once

#include <QString>

class DesktopTheme;

// Screenshot tests draw their screens once in the light and once in the dark classic theme, as
// two rows of the test's data table.

// Adds the rows "light" and "dark" (a bool column "dark") to the data table being built.
void addThemeRows();

// The theme of the row running now. One made by useThemeRow() puts classic light back when it
// goes, so that the tests after it, and the rest of a failed one, start from the usual theme.
class ThemeRow {
public:
    ThemeRow(const ThemeRow &) = delete;
    ThemeRow &operator=(const ThemeRow &) = delete;
    ~ThemeRow();

    // The file name of a picture taken in this row: `base` followed by "_light" or "_dark".
    [[nodiscard]] QString picture(const QString &base) const { return base + u'_' + name; }

    const bool dark;
    const QString name; // "light" or "dark"

private:
    friend ThemeRow themeRow();
    friend ThemeRow useThemeRow(DesktopTheme &theme);
    friend ThemeRow useThemeRow();
    enum class Restore { no, throughAnyTheme, throughGivenTheme };
    ThemeRow(bool isDark, Restore restore, DesktopTheme *given = nullptr);

    Restore _restore;
    DesktopTheme *_given;
};

// Reads the running row that addThemeRows() made, for tests that hand `dark` to what they draw.
[[nodiscard]] ThemeRow themeRow();
// Reads the running row and applies its classic theme to every widget, through `theme` so that
// widgets following that instance restyle themselves too.
[[nodiscard]] ThemeRow useThemeRow(DesktopTheme &theme);
[[nodiscard]] ThemeRow useThemeRow();

// Applies the classic light or dark theme to every widget.
void useClassicTheme(bool dark);
void useClassicTheme(DesktopTheme &theme, bool dark);
