/*
 * Runs a screenshot test once per classic theme: the table rows carry a bool, QFETCH reads it back
 * inside the running test, and the ThemeRow handed out undoes the theme in its destructor if it
 * was made while applying one.
 */
#include "theme_rows.h"

#include "core/theme/theme_service.h"
#include "widgets/desktop_theme.h"

#include <QTest>

void addThemeRows()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

ThemeRow::ThemeRow(bool isDark, Restore restore, DesktopTheme *given)
    : dark(isDark)
    , name(isDark ? QStringLiteral("dark") : QStringLiteral("light"))
    , _restore(restore)
    , _given(given)
{
}

// The row is returned without a copy or a move, so this runs once, when the test's own object
// goes. `_given` is dereferenced here and has to outlive the row.
ThemeRow::~ThemeRow()
{
    if (_restore == Restore::throughGivenTheme)
        useClassicTheme(*_given, false);
    else if (_restore == Restore::throughAnyTheme)
        useClassicTheme(false);
}

ThemeRow themeRow()
{
    QFETCH(bool, dark);
    return ThemeRow(dark, ThemeRow::Restore::no);
}

ThemeRow useThemeRow(DesktopTheme &theme)
{
    QFETCH(bool, dark);
    useClassicTheme(theme, dark);
    return ThemeRow(dark, ThemeRow::Restore::throughGivenTheme, &theme);
}

ThemeRow useThemeRow()
{
    QFETCH(bool, dark);
    useClassicTheme(dark);
    return ThemeRow(dark, ThemeRow::Restore::throughAnyTheme);
}

// The palette and font that apply() sets are process-wide, so a passing instance reaches every
// widget.
void useClassicTheme(bool dark)
{
    DesktopTheme theme;
    useClassicTheme(theme, dark);
}

void useClassicTheme(DesktopTheme &theme, bool dark)
{
    theme.apply(ThemeService::getThemeData(dark ? AppThemeMode::classicDark : AppThemeMode::classicLight));
}
