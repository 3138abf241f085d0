#include "widgets/scroll_bar_style.h"

#include "core/theme/theme_service.h"

namespace {
QString rgba(QColor c, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}
} // namespace

QString scrollBarStyleSheet(const ThemeData &theme)
{
    const QColor ink = theme.scheme.onSurface;
    return QStringLiteral(R"(
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0 2px 2px 2px; }
QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 32px; }
QScrollBar::handle:horizontal { background: %1; border-radius: 4px; min-width: 32px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)")
        .arg(rgba(ink, theme.dark ? 0.28 : 0.22), rgba(ink, theme.dark ? 0.45 : 0.38));
}
