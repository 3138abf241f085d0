/*
 * Collects the colours for the theme in force and writes them into one style sheet text. current()
 * returns a plain value and sheet() formats it, so a screen that has applied the text keeps those
 * colours until it builds and sets a new one.
 */
#include "features/groups/ui/group_admin_style.h"

#include "widgets/desktop_typography.h"

// Page, surface, text and hover are chosen here by dark or light, while muted and divider come
// from the theme. The accent is not set, so it keeps its member default in both.
GroupAdminStyle GroupAdminStyle::current()
{
    const ThemeData &theme = DesktopTheme::current();
    GroupAdminStyle style;
    style.dark = DesktopTheme::isDark();
    style.page = style.dark ? QColor(0xFF0B141A) : QColor(0xFFF0F2F5);
    style.surface = style.dark ? QColor(0xFF202C33) : QColor(0xFFFFFFFF);
    style.text = style.dark ? QColor(0xFFE9EDEF) : QColor(0xFF111B21);
    style.muted = theme.colors.secondaryText;
    style.divider = theme.colors.divider;
    style.hover = style.dark ? QColor(0xFF2A3942) : QColor(0xFFF5F6F6);
    return style;
}

// The rootName is the screen's object name without the leading #, so it must match what
// setObjectName was given or the page background is not applied.
QString GroupAdminStyle::sheet(const QString &rootName) const
{
    // Markers are filled in two passes: the first call replaces %1 to %9, the second fills %10, by
    // then the only one left. A marker may repeat, as %4 does. Colours are written with alpha
    // first, so the dark page becomes #ff0b141a. %9 is a lighter accent for the disabled action
    // button.
    return QStringLiteral("#%1 { background: %2; }"
                          "QLabel { font-family: '%7'; color: %4; }"
                          "QRadioButton { font-family: '%7'; color: %4; font-size: 14px; }"
                          "#titleBar { background: %3; }"
                          "#title { color: %4; font-size: 18px; font-weight: 600; }"
                          "#muted, #counter { color: %5; font-size: 12px; }"
                          "#fieldError { color: #E53935; font-size: 12px; }"
                          "#stateText { color: %5; font-size: 14px; }"
                          "#scroll, #content { background: transparent; }"
                          "#card { background: %3; border-radius: 10px; }"
                          "QLineEdit, QPlainTextEdit { background: %3; color: %4; border: 1px solid %8; border-radius: 8px; padding: 8px;"
                          " font-family: '%7'; font-size: 14px; }"
                          "QLineEdit:focus, QPlainTextEdit:focus { border: 2px solid %6; }"
                          "#fieldLabel { color: %5; font-size: 13px; }"
                          "#actionButton { color: white; background: %6; border: none; border-radius: 8px; padding: 8px 20px; font-size: 14px;"
                          " font-weight: 600; }"
                          "#actionButton:disabled { background: %9; }"
                          "#textButton { color: %6; background: transparent; border: none; font-size: 14px; font-weight: 600; }"
                          "QListView { background: %3; color: %4; border: 1px solid %8; border-radius: 8px; }"
                          "QToolButton { background: transparent; border: none; border-radius: 18px; }"
                          "QToolButton:hover { background: %10; }")
        .arg(rootName, page.name(QColor::HexArgb), surface.name(QColor::HexArgb), text.name(QColor::HexArgb), muted.name(QColor::HexArgb),
             accent.name(QColor::HexArgb), DesktopTypography::fontFamily(), divider.name(QColor::HexArgb), QColor(accent).lighter(140).name(QColor::HexArgb))
        .arg(hover.name(QColor::HexArgb));
}
