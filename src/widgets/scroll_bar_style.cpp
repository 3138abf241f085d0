/*
 * Replaces the measuring, layout and painting of scroll bars and passes every other control on to
 * the base style. follow() installs the style once and later only swaps its two colours. The
 * handle's rectangle comes from subControlRect(), which drawComplexControl() also uses, so what is
 * painted and what the mouse can grab stay the same.
 */
#include "widgets/scroll_bar_style.h"

#include "core/theme/theme_service.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>

namespace {

struct ScrollBarLook {
    int thickness = 10;
    int inset = 2;       // between the handle and the bar's ends and its outer edge
    int minHandle = 32;  // a long list's handle stays big enough to grab
    qreal radius = 4;
};

constexpr ScrollBarLook kLook;

QColor ink(const ThemeData &theme, double alpha)
{
    QColor c = theme.scheme.onSurface;
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

} // namespace

ScrollBarStyle::ScrollBarStyle(const ThemeData &theme)
{
    takeColours(theme);
}

void ScrollBarStyle::follow(const ThemeData &theme)
{
    // The cast finds a style installed by an earlier call. Sizes do not depend on the theme, so
    // new colours need only a repaint of the scroll bars, not a second setStyle() that would
    // polish every widget again.
    if (auto *installed = qobject_cast<ScrollBarStyle *>(QApplication::style())) {
        installed->takeColours(theme);
        for (QWidget *widget : QApplication::allWidgets())
            if (qobject_cast<QScrollBar *>(widget))
                widget->update();
        return;
    }
    // QApplication takes ownership of the style.
    QApplication::setStyle(new ScrollBarStyle(theme));
}

void ScrollBarStyle::takeColours(const ThemeData &theme)
{
    // The handle is the theme's text colour made translucent, so it shows on whatever lies under
    // the bar; a dark theme gets a little more opacity.
    _handle = ink(theme, theme.dark ? 0.28 : 0.22);
    _handleActive = ink(theme, theme.dark ? 0.45 : 0.38);
}

int ScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return kLook.thickness;
    case PM_ScrollBarSliderMin:
        return kLook.minHandle;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect ScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, part, widget);
    const bool vertical = bar->orientation == Qt::Vertical;
    // The track runs the bar's length less an inset at each end, and keeps off the window's
    // edge (the right for a vertical bar, the bottom for a horizontal one).
    const QRect track = vertical ? bar->rect.adjusted(0, kLook.inset, -kLook.inset, -kLook.inset)
                                 : bar->rect.adjusted(kLook.inset, 0, -kLook.inset, -kLook.inset);
    const int length = vertical ? track.height() : track.width();
    // 64 bits, since the difference of two ints, or the product with the page step below, may not
    // fit in 32.
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    // The handle takes the visible share of the content: a track of 396 with page step 400 and
    // range 1600 gives 396 * 400 / 2000 = 79. At range 39600 the share would be 3, so the minimum
    // of 32 applies. That minimum is itself capped at the track's length, because std::clamp needs
    // its lower bound not above the upper one. With no range the handle fills the track.
    const int handle = range <= 0 ? length
                                  : std::clamp(int(qint64(length) * bar->pageStep / (range + bar->pageStep)), std::min(kLook.minHandle, length), length);
    // Only the space the handle leaves free is spread over the range: with a handle of 79 on a
    // track of 396, the offset runs from 0 to 317.
    const int offset = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle, bar->upsideDown);
    const auto along = [&](int from, int size) {
        return vertical ? QRect(track.left(), track.top() + from, track.width(), size) : QRect(track.left() + from, track.top(), size, track.height());
    };
    switch (part) {
    case SC_ScrollBarGroove:
        return track;
    case SC_ScrollBarSlider:
        return along(offset, handle);
    case SC_ScrollBarSubPage:
        return along(0, offset);
    case SC_ScrollBarAddPage:
        return along(offset + handle, length - offset - handle);
    // An empty rectangle leaves these parts nothing to draw or to click.
    default: // no arrow buttons, no first and last buttons
        return {};
    }
}

void ScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    if (bar->maximum <= bar->minimum)
        return; // nothing to scroll: a clear track
    const bool onHandle = bar->activeSubControls & SC_ScrollBarSlider;
    // The pointer must be on the handle itself; hovering over the bare track does not highlight
    // it.
    const bool active = onHandle && (bar->state & (State_MouseOver | State_Sunken));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(active ? _handleActive : _handle);
    // The 10 px bar less its 2 px outer inset leaves a handle 8 px thick, so a radius of 4 makes
    // its ends full half circles.
    painter->drawRoundedRect(subControlRect(control, bar, SC_ScrollBarSlider, widget), kLook.radius, kLook.radius);
    painter->restore();
}
