#pragma once

#include <QColor>

class QWidget;

// The two colours the shell shares between its chrome and its pages.
class DesktopShellColors {
public:
    // Behind the chat thread and the title bar: the night colour in a dark theme, else the
    // theme's page (scaffold) colour as the widget sees it.
    [[nodiscard]] static QColor chatThreadBackground(const QWidget *context, bool dark);
    // Every corner of a fully rounded pill.
    static constexpr double pillBorderRadius = 999;
    // The accent green of the shell.
    static constexpr QRgb accent = 0xFF008069;
};
