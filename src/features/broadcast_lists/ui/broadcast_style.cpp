/*
 * Turns a set of theme colours into the one style sheet the broadcast list widgets share. Most
 * rules select by object name, so a widget gets its look by taking a name such as emptyTitle. The
 * colours are written into the text at the time of the call, so a widget follows a later theme
 * change only when the sheet is built and set again.
 */
#include "features/broadcast_lists/ui/broadcast_style.h"

#include "widgets/desktop_typography.h"

QString BroadcastStyle::sheet(const QString &rootName) const
{
    // The first arg() call fills %1 to %9 in a single pass, in argument order, and leaves %10 for
    // the second call. A new colour therefore needs its argument at the matching position. With
    // the root name BroadcastListsBody and the dark theme, the first rule becomes
    // "#BroadcastListsBody { background: #ff0b141a; }".
    return QStringLiteral("#%1 { background: %2; }"
                          "QLabel { font-family: '%7'; color: %4; }"
                          "#titleBar { background: %3; }"
                          "#title { color: %4; font-size: 18px; font-weight: 600; }"
                          "#heading { color: %4; font-size: 16px; font-weight: 600; }"
                          "#muted { color: %5; font-size: 12px; }"
                          "#emptyTitle { color: %4; font-size: 18px; font-weight: 600; }"
                          "#emptyText, #errorText { color: %5; font-size: 14px; }"
                          "#scroll, #content { background: transparent; }"
                          "QLineEdit, QPlainTextEdit { background: %3; color: %4; border: 1px solid %8; border-radius: 8px; padding: 8px;"
                          " font-family: '%7'; font-size: 14px; }"
                          "QLineEdit:focus, QPlainTextEdit:focus { border: 2px solid %6; }"
                          "#fieldLabel { color: %5; font-size: 13px; }"
                          "#actionButton, #retryButton, #emptyCreate { color: white; background: %6; border: none; border-radius: 8px;"
                          " padding: 8px 20px; font-size: 14px; font-weight: 600; }"
                          "#actionButton:disabled { background: %9; }"
                          "#flatButton { color: %6; background: transparent; border: 1px solid %8; border-radius: 8px; padding: 6px 14px;"
                          " font-size: 14px; }"
                          "#bottomBar { background: %3; border-top: 1px solid %8; }"
                          "QToolButton { background: transparent; border: none; border-radius: 18px; }"
                          "QToolButton:hover { background: %10; }")
        .arg(rootName, page.name(QColor::HexArgb), surface.name(QColor::HexArgb), text.name(QColor::HexArgb), muted.name(QColor::HexArgb),
             accent.name(QColor::HexArgb), DesktopTypography::fontFamily(), divider.name(QColor::HexArgb), QColor(accent).lighter(140).name(QColor::HexArgb))
        .arg(hover.name(QColor::HexArgb));
}
