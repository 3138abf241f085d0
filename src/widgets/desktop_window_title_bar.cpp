/*
 * Draws and runs a title bar made of a drag area with logo and name and three hand-painted window
 * buttons. The bar acts on whatever window() returns at the moment of use. One event filter on
 * that window catches state changes made elsewhere, and these and the bar's own toggle both end in
 * _refreshMaximized, which keeps the button's glyph, its label and _maximized in step. A second
 * filter, on the drag area, turns left presses into a system move. Theme changes reach the logo,
 * name and buttons through applyColors, while paintEvent reads the brightness afresh.
 */
#include "widgets/desktop_window_title_bar.h"

#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/packaged_pictures.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace {
constexpr QRgb kCloseHover = 0xFFE81123;

QColor foreground(bool dark)
{
    // The alpha byte 0xB3 makes the dark variant white at 179/255, about 70 %, so fromRgba is
    // needed: QColor's QRgb constructor ignores alpha.
    return QColor::fromRgba(dark ? 0xB3FFFFFF : 0xFF54656F);
}

QColor hoverFill(bool dark)
{
    return QColor::fromRgba(dark ? 0xFF2A3942 : 0xFFE9EDEF);
}

QColor borderColor(bool dark)
{
    return QColor::fromRgba(dark ? 0xFF2A3942 : 0xFFE9EDEF);
}

// A chat bubble drawn in the foreground colour, for when the logo image is missing.
QPixmap chatBubble(const QColor &color, qreal dpr)
{
    constexpr int kSize = 16;
    // Allocates device pixels, so at a ratio of 1.5 the pixmap is 24 × 24; setting the ratio
    // afterwards lets the painter still work in 16 × 16 logical units.
    QPixmap pixmap(QSize(kSize, kSize) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(1.5, 2, 13, 10), 3, 3);
    QPainterPath tail;
    tail.moveTo(4, 11);
    tail.lineTo(4, 15);
    tail.lineTo(8, 11.5);
    tail.closeSubpath();
    // The tail reaches into the bubble (y 11 to 12) and the colour can be translucent. One united
    // path keeps that overlap from being painted twice and standing out.
    p.drawPath(bubble.united(tail));
    return pixmap;
}
} // namespace

ChromeButton::ChromeButton(Glyph glyph, const QString &label, QWidget *parent) : QAbstractButton(parent), _glyph(glyph)
{
    setFixedSize(46, DesktopWindowTitleBar::kHeight);
    setAccessibleName(label);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void ChromeButton::setGlyph(Glyph glyph, const QString &label)
{
    _glyph = glyph;
    setAccessibleName(label);
    update();
}

void ChromeButton::setColors(const QColor &icon, const QColor &hoverFill, std::optional<QColor> hoverIcon)
{
    _icon = icon;
    _hoverFill = hoverFill;
    _hoverIcon = std::move(hoverIcon);
    update();
}

void ChromeButton::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ChromeButton::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ChromeButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (_hovered)
        p.fillRect(rect(), _hoverFill);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a hover icon colour the icon stays as it is and just the fill appears.
    const QColor icon = _hovered ? _hoverIcon.value_or(_icon) : _icon;
    p.setPen(QPen(icon, 1.0));
    p.setBrush(Qt::NoBrush);
    // The glyph sits in a 14 px box in the middle; strokes are kept thin like system chrome.
    const QRectF box(QPointF(width() / 2.0 - 7, height() / 2.0 - 7), QSizeF(14, 14));
    // At 46 × 36 this is a 9 px square from (18.5, 13.5) to (27.5, 22.5). The half-pixel edges
    // centre each 1 px stroke on one pixel row or column, so straight lines stay sharp with
    // antialiasing on.
    const QRectF inner = box.adjusted(2.5, 2.5, -2.5, -2.5);
    switch (_glyph) {
    case Glyph::minimize:
        p.drawLine(QPointF(inner.left(), box.center().y() + 0.5), QPointF(inner.right(), box.center().y() + 0.5));
        break;
    case Glyph::maximize:
        p.drawRect(inner);
        break;
    case Glyph::restore: {
        // The front window is a 7 px square in the lower left. The path below traces the part of
        // the back window that sticks out, from (20.5, 15.5) up, right to 27.5, down and in to
        // (25.5, 20.5), so no line crosses the front.
        const QRectF front = inner.adjusted(0, 2, -2, 0);
        p.drawRect(front);
        QPainterPath back;
        back.moveTo(front.left() + 2, front.top());
        back.lineTo(front.left() + 2, inner.top());
        back.lineTo(inner.right(), inner.top());
        back.lineTo(inner.right(), front.bottom() - 2);
        back.lineTo(front.right(), front.bottom() - 2);
        p.drawPath(back);
        break;
    }
    case Glyph::close:
        p.drawLine(inner.topLeft(), inner.bottomRight());
        p.drawLine(inner.topRight(), inner.bottomLeft());
        break;
    }
}

// The initialisers use _dragArea as the parent of the logo and name, so it has to stay declared
// before them in the class.
DesktopWindowTitleBar::DesktopWindowTitleBar(DesktopTheme &theme, QWidget *parent)
    : QWidget(parent), _dragArea(new QWidget(this)), _logo(new QLabel(_dragArea)), _name(new QLabel(QStringLiteral("Corvessa"), _dragArea)),
      _minimize(new ChromeButton(ChromeButton::Glyph::minimize, QStringLiteral("Minimize"), this)),
      _maximize(new ChromeButton(ChromeButton::Glyph::maximize, QStringLiteral("Maximize"), this)),
      _close(new ChromeButton(ChromeButton::Glyph::close, QStringLiteral("Close"), this))
{
    setObjectName(QStringLiteral("windowTitleBar"));
    setFixedHeight(kHeight);
    _dragArea->setObjectName(QStringLiteral("titleBarDragArea"));
    _dragArea->installEventFilter(this);

    auto *dragLayout = new QHBoxLayout(_dragArea);
    dragLayout->setContentsMargins(14, 0, 14, 0);
    dragLayout->setSpacing(8);
    dragLayout->addWidget(_logo);
    dragLayout->addWidget(_name);
    dragLayout->addStretch(1);
    // Clicks on the logo and name belong to the drag area.
    _logo->setObjectName(QStringLiteral("titleBarLogo"));
    _logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    _name->setAttribute(Qt::WA_TransparentForMouseEvents);
    _name->setFont(DesktopTypography::_sans(Qt::black, 600, 12, std::nullopt, 0.1).font);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_dragArea, 1);
    layout->addWidget(_minimize);
    layout->addWidget(_maximize);
    layout->addWidget(_close);

    connect(_minimize, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    connect(_maximize, &QAbstractButton::clicked, this, &DesktopWindowTitleBar::toggleMaximized);
    connect(_close, &QAbstractButton::clicked, this, &DesktopWindowTitleBar::closeToTrayRequested);
    connect(&theme, &DesktopTheme::changed, this, &DesktopWindowTitleBar::applyColors);

    applyColors();
    // State changes before the filter is installed go unseen, hence the one direct read right
    // after it.
    watchWindow();
    _refreshMaximized();
}

void DesktopWindowTitleBar::applyColors()
{
    const bool dark = DesktopTheme::isDark();
    const QColor fg = foreground(dark);
    QPalette pal = _name->palette();
    pal.setColor(QPalette::WindowText, fg);
    _name->setPalette(pal);

    const qreal dpr = devicePixelRatioF();
    // Asks in device pixels, 27 at a ratio of 1.5; with the ratio then set on the pixmap, 27
    // pixels fill 18 logical ones without rescaling.
    const QImage logo = PackagedPictures::appLogo(qRound(18 * dpr));
    if (!logo.isNull()) {
        QPixmap scaled = QPixmap::fromImage(logo);
        scaled.setDevicePixelRatio(dpr);
        _logo->setPixmap(scaled);
        _logo->setFixedSize(18, 18);
    } else {
        _logo->setPixmap(chatBubble(fg, dpr));
        _logo->setFixedSize(16, 16);
    }

    _minimize->setColors(fg, hoverFill(dark), std::nullopt);
    _maximize->setColors(fg, hoverFill(dark), std::nullopt);
    _close->setColors(fg, QColor::fromRgba(kCloseHover), QColor(Qt::white));
    update();
}

void DesktopWindowTitleBar::paintEvent(QPaintEvent *)
{
    const bool dark = DesktopTheme::isDark();
    QPainter p(this);
    p.fillRect(rect(), DesktopShellColors::chatThreadBackground(this, dark));
    // Has to follow the fill, which would cover it. Child widgets paint later still, so a hovered
    // button's fill hides its piece of the line.
    p.fillRect(QRect(0, height() - 1, width(), 1), borderColor(dark));
}

// Moves the event filter from the previous top-level window to the current one. Repeated calls for
// the same window do nothing, and a bar without a parent is its own window and gets no filter on
// itself.
void DesktopWindowTitleBar::watchWindow()
{
    QWidget *top = window();
    if (top == _watchedWindow)
        return;
    if (_watchedWindow)
        _watchedWindow->removeEventFilter(this);
    _watchedWindow = top;
    if (top != this)
        top->installEventFilter(this);
}

void DesktopWindowTitleBar::changeEvent(QEvent *event)
{
    // A new parent can mean a new top-level window, with its own maximised state to show.
    if (event->type() == QEvent::ParentChange) {
        watchWindow();
        _refreshMaximized();
    }
    QWidget::changeEvent(event);
}

// Decides by the window's live state, not by _maximized, and refreshes at once; a
// WindowStateChange event caught by the filter just repeats the same refresh.
void DesktopWindowTitleBar::toggleMaximized()
{
    QWidget *top = window();
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
    _refreshMaximized();
}

void DesktopWindowTitleBar::_refreshMaximized()
{
    const bool maximized = window()->isMaximized();
    _maximized = maximized;
    if (maximized)
        _maximize->setGlyph(ChromeButton::Glyph::restore, QStringLiteral("Restore"));
    else
        _maximize->setGlyph(ChromeButton::Glyph::maximize, QStringLiteral("Maximize"));
}

bool DesktopWindowTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _watchedWindow && event->type() == QEvent::WindowStateChange) {
        _refreshMaximized();
    } else if (watched == _dragArea) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                // windowHandle() is null until the window has a native handle; the press is then
                // consumed without starting a move.
                if (QWindow *handle = window()->windowHandle())
                    handle->startSystemMove();
                return true;
            }
            break;
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                toggleMaximized();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
