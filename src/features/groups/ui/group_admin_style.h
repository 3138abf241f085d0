#pragma once

#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"

#include <QColor>
#include <QString>

// The colours and sizes the group administration screens share, for the theme applied now.
struct GroupAdminStyle {
    static constexpr int kCreateModalWidth = 640;
    static constexpr double kCreateModalHeight = 0.88;
    static constexpr int kPageMaxWidth = 600;
    static constexpr int kTitleBarHeight = 56;
    static constexpr int kActionButtonHeight = 44;
    static constexpr int kIconRadius = 50;
    static constexpr int kPickerRowHeight = 60;
    static constexpr int kPickerAvatarRadius = 20;
    static constexpr int kDescriptionLimit = 500;
    static constexpr QRgb kErrorRed = 0xFFE53935;

    bool dark = false;
    QColor page;
    QColor surface;
    QColor text;
    QColor muted;
    QColor divider;
    QColor hover;
    QColor accent = QColor::fromRgba(DesktopShellColors::accent);

    [[nodiscard]] static GroupAdminStyle current();

    // The sheet every group administration screen shares, over `rootName`: title bar, fields,
    // labels, the green action button and the flat text buttons.
    [[nodiscard]] QString sheet(const QString &rootName) const;
};
