#include "features/auth/ui/sign_in_parts.h"

#include "core/theme/theme_service.h"
#include "widgets/desktop_theme.h"
#include "widgets/glyph_grid.h"
#include "widgets/packaged_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString cssRgba(const QColor &c)
{
    return c.alpha() == 255 ? c.name() : QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// Red tones of the error box, readable on both brightnesses.
struct ErrorTones {
    QColor background;
    QColor border;
    QColor text;
};

ErrorTones errorTones(bool dark)
{
    if (dark)
        return {QColor::fromRgba(0x33F44336), QColor::fromRgba(0x80EF5350), QColor(0xEF9A9A)};
    return {QColor(0xFFEBEE), QColor(0xEF9A9A), QColor(0xC62828)};
}

} // namespace

namespace SignInStyle {

QString styleSheet(const ThemeData &t)
{
    const ThemeColors &c = t.colors;
    const ColorScheme &s = t.scheme;
    const ErrorTones e = errorTones(t.dark);
    return QStringLiteral(R"(
QWidget[signInPage="true"] { background: %1; }
QFrame#signInCard { background: %2; border-radius: 12px; }
QScrollArea#signInScroll, QWidget#signInScrollBody { background: transparent; border: none; }
QLabel { color: %3; background: transparent; }
QLabel#title { font-size: 24px; font-weight: 600; }
QLabel#subtitle { color: %4; font-size: 14px; }
QLabel#sessionNotice { color: %10; font-size: 14px; font-weight: 600; }
QLabel#errorBox { background: %5; border: 1px solid %6; color: %7; border-radius: 8px; padding: 10px 12px; }
QLabel#fieldError { color: %7; font-size: 12px; }
QLabel#smallPrint, LinkedText#smallPrint { color: %4; font-size: 12px; }
QLineEdit { background: %8; border: 1px solid %9; border-radius: 8px; padding: 8px 10px; color: %3; font-size: 15px; }
QLineEdit:focus { border: 2px solid %10; }
QLineEdit#otpBox { font-size: 24px; font-weight: 600; border: 2px solid %9; padding: 0; }
QLineEdit#otpBox:focus { border: 2px solid %10; }
QFrame#phoneRow { background: %8; border: 1px solid %9; border-radius: 8px; }
QFrame#phoneRow QLineEdit { border: none; background: transparent; }
QFrame#phoneDivider { background: %9; }
QToolButton#countryButton { border: none; background: transparent; color: %3; font-size: 15px; padding: 0 8px; }
QPushButton#primaryButton { background: %10; color: %11; border: none; border-radius: 8px; min-height: 44px; font-size: 15px; font-weight: 600; }
QPushButton#primaryButton:disabled { background: %12; }
QPushButton#outlineButton { background: transparent; color: %10; border: 1px solid %13; border-radius: 8px; min-height: 44px; font-size: 15px; font-weight: 600; }
QPushButton#outlineButton:disabled { color: %4; border-color: %9; }
QPushButton#textButton { background: transparent; color: %10; border: none; font-size: 14px; font-weight: 600; padding: 6px 8px; }
QPushButton#textButton:disabled { color: %4; }
QToolButton#backButton { border: none; background: transparent; }
)")
        .arg(cssRgba(c.scaffold), cssRgba(c.card), cssRgba(s.onSurface), cssRgba(c.secondaryText), cssRgba(e.background), cssRgba(e.border), cssRgba(e.text),
             cssRgba(c.inputFill), cssRgba(c.inputBorder))
        .arg(cssRgba(t.primary), cssRgba(t.onPrimaryButton), cssRgba(withAlpha(t.primary, 0.55)), cssRgba(s.outline));
}

void follow(DesktopTheme &theme, QWidget *page)
{
    page->setStyleSheet(styleSheet(DesktopTheme::current()));
    QObject::connect(&theme, &DesktopTheme::changed, page,
                     [page] { page->setStyleSheet(styleSheet(DesktopTheme::current())); });
}

void makePage(DesktopTheme &theme, QWidget *page, const QString &name)
{
    page->setObjectName(name);
    page->setProperty("signInPage", true);
    follow(theme, page);
}

void addCentredCard(QVBoxLayout *page, QWidget *owner, QWidget *content)
{
    // The card keeps the height its content needs and scrolls when the window is shorter (a
    // small screen, or a large scale factor): squeezed, its rows would be drawn over each other.
    auto *scroll = new QScrollArea(owner);
    scroll->setObjectName(QStringLiteral("signInScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus); // no tab stop of its own between the fields
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("signInScrollBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);

    auto *card = new QFrame(body);
    card->setObjectName(QStringLiteral("signInCard"));
    card->setMaximumWidth(500);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(32, 32, 32, 32);
    inside->addWidget(content);
    column->addStretch(1);
    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(card, 10);
    centre->addStretch(1);
    column->addLayout(centre);
    column->addStretch(1);
    scroll->setWidget(body);
    page->addWidget(scroll, 1);
}

} // namespace SignInStyle

QPixmap signInIcon(SignInIcon icon, int size, const QColor &color)
{
    const qreal dpr = 2;
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const GlyphGrid grid(p, QRectF(0, 0, size, size));
    GlyphPens::stroke(p, color, 2);
    switch (icon) {
    case SignInIcon::chatBubble: {
        QPainterPath path;
        path.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
        p.drawPath(path);
        p.drawPolyline(QPolygonF({QPointF(7, 17), QPointF(6, 21), QPointF(11, 17)}));
        break;
    }
    case SignInIcon::sms:
        p.drawRoundedRect(QRectF(3, 4, 18, 13), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(6, 17), QPointF(6, 21), QPointF(10, 17)}));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (const qreal x : {8.0, 12.0, 16.0})
            p.drawEllipse(QPointF(x, 10.5), 1.2, 1.2);
        break;
    case SignInIcon::qrScanner:
        for (const auto &corner : {QPolygonF({QPointF(3, 8), QPointF(3, 3), QPointF(8, 3)}), QPolygonF({QPointF(16, 3), QPointF(21, 3), QPointF(21, 8)}),
                                   QPolygonF({QPointF(21, 16), QPointF(21, 21), QPointF(16, 21)}), QPolygonF({QPointF(8, 21), QPointF(3, 21), QPointF(3, 16)})})
            p.drawPolyline(corner);
        p.drawLine(QPointF(6, 12), QPointF(18, 12));
        break;
    case SignInIcon::edit:
        p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(5, 15), QPointF(16, 4), QPointF(20, 8), QPointF(9, 19)}));
        p.drawLine(QPointF(13.5, 6.5), QPointF(17.5, 10.5));
        break;
    case SignInIcon::backArrow:
        p.drawLine(QPointF(20, 12), QPointF(5, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 5), QPointF(4, 12), QPointF(11, 19)}));
        break;
    case SignInIcon::search:
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case SignInIcon::timerOff:
        p.drawEllipse(QPointF(12, 13), 8, 8);
        p.drawLine(QPointF(9, 2.5), QPointF(15, 2.5));
        p.drawLine(QPointF(12, 13), QPointF(12, 8.5));
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    case SignInIcon::dropDown:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(7, 10), QPointF(17, 10), QPointF(12, 15)}));
        break;
    }
    return pixmap;
}

AppLogo::AppLogo(int size, SignInIcon fallback, int fallbackSize, QWidget *parent)
    : QWidget(parent), _fallback(fallback), _fallbackSize(fallbackSize)
{
    setFixedSize(size, size);
    _image = PackagedPictures::appLogo(qRound(size * devicePixelRatioF()));
}

void AppLogo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (const int pixels = qRound(width() * devicePixelRatioF()); !_image.isNull() && _image.width() != pixels)
        _image = PackagedPictures::appLogo(pixels);
    if (!_image.isNull()) {
        // Scaled already to the pixels it covers, the logo is copied as it is: a smooth transform
        // asked of the painter would have it blend the rows on the thread pool's threads.
        p.drawImage(rect(), _image);
        return;
    }
    const QPixmap icon = signInIcon(_fallback, _fallbackSize, DesktopTheme::current().primary);
    p.setRenderHint(QPainter::SmoothPixmapTransform); // drawn at twice the pixels, for sharp screens
    p.drawPixmap((width() - _fallbackSize) / 2, (height() - _fallbackSize) / 2, icon);
}

ErrorBox::ErrorBox(QWidget *parent) : WrappedLabel(parent)
{
    setObjectName(QStringLiteral("errorBox"));
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    hide();
}

void ErrorBox::setError(const std::optional<QString> &error)
{
    setText(error.value_or(QString()));
    setVisible(error.has_value());
}

BusyButton::BusyButton(const QString &label, QWidget *parent) : QPushButton(label, parent), _label(label)
{
    setObjectName(QStringLiteral("primaryButton"));
    setCursor(Qt::PointingHandCursor);
}

void BusyButton::setBusy(bool busy)
{
    _busy = busy;
    setEnabled(!busy);
    setText(busy ? QString() : _label);
}

void BusyButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    if (!_busy)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int d = 20;
    const QRectF r(width() / 2.0 - d / 2.0, height() / 2.0 - d / 2.0, d, d);
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(r.adjusted(2, 2, -2, -2), 90 * 16, -270 * 16);
}
