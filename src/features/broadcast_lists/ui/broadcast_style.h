#pragma once

#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"

#include <QColor>
#include <QString>

// The colours and sizes the broadcast list screens share, for the theme applied now.
struct BroadcastStyle {
    static constexpr int kModalWidth = 520;
    static constexpr double kModalHeight = 0.82;
    static constexpr double kSendModalHeight = 0.75;
    static constexpr int kActionButtonHeight = 44;
    static constexpr int kCardHeight = 76;
    static constexpr int kCardAvatarRadius = 22;
    static constexpr int kRowHeight = 60;
    static constexpr int kRowAvatarRadius = 18;
    static constexpr int kMenuButtonSize = 36;
    static constexpr QRgb kDeleteRed = 0xFFE53935;

    bool dark = false;
    QColor page;
    QColor surface;
    QColor text;
    QColor muted;
    QColor divider;
    QColor hover;
    QColor accent = QColor::fromRgba(DesktopShellColors::accent);

    [[nodiscard]] static BroadcastStyle current()
    {
        const ThemeData &theme = DesktopTheme::current();
        BroadcastStyle style;
        style.dark = DesktopTheme::isDark();
        style.page = style.dark ? QColor(0xFF0B141A) : QColor(0xFFF0F2F5);
        style.surface = style.dark ? QColor(0xFF202C33) : QColor(0xFFFFFFFF);
        style.text = style.dark ? QColor(0xFFE9EDEF) : QColor(0xFF111B21);
        style.muted = theme.colors.secondaryText;
        style.divider = theme.colors.divider;
        style.hover = style.dark ? QColor(0xFF2A3942) : QColor(0xFFF5F6F6);
        return style;
    }

    // The style sheet every broadcast screen shares, over `rootName`: title bar, fields, headings,
    // the green action button, the failure page and the flat secondary buttons.
    [[nodiscard]] QString sheet(const QString &rootName) const;
};
