/*
 * Returns a fixed colour for dark, else reads the palette of context, which must then not be null.
 */
#include "widgets/desktop_shell_colors.h"

#include <QWidget>

QColor DesktopShellColors::chatThreadBackground(const QWidget *context, bool dark)
{
    if (dark)
        return QColor::fromRgba(0xFF0B141A);
    return context->palette().color(QPalette::Window);
}
