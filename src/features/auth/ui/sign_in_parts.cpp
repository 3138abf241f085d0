/*
 * Holds the shared look of the sign-in screens: a style table, the centred card, small drawn
 * icons, and the logo, error box, fields and buttons. Plain labels and dividers are styled from
 * outside: SignInStyle::follow finds them by object name, sets their fonts once and recolours them
 * on each theme change. The other parts paint themselves and read DesktopTheme::current() in each
 * paint, so they hold no colours. Their boxes all go through paintBox(). Screens must build and
 * name their widgets before calling follow() or makePage().
 */
#include "features/auth/ui/sign_in_parts.h"

#include "core/theme/theme_service.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/glyph_grid.h"
#include "widgets/packaged_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Works on its own copy, so the caller's colour keeps its alpha.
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

// fromRgba() reads the top byte as alpha: 0x33 is 51 of 255, a fifth, and 0x80 about a half, so
// the dark tones let the card show through. The plain QColor constructor ignores that byte and
// gives opaque colours.
ErrorTones errorTones(bool dark)
{
    if (dark)
        return {QColor::fromRgba(0x33F44336), QColor::fromRgba(0x80EF5350), QColor(0xEF9A9A)};
    return {QColor(0xFFEBEE), QColor(0xEF9A9A), QColor(0xC62828)};
}

// Names a theme colour instead of storing one, so the table below can be constexpr and still
// follow the theme.
enum class Ink { onSurface, secondary, primary, errorText, error, inputBorder };

QColor inkColour(Ink ink, const ThemeData &t)
{
    switch (ink) {
    case Ink::onSurface:
        return t.scheme.onSurface;
    case Ink::secondary:
        return t.colors.secondaryText;
    case Ink::primary:
        return t.primary;
    case Ink::errorText:
        return errorTones(t.dark).text;
    case Ink::error:
        return t.scheme.error;
    case Ink::inputBorder:
        return t.colors.inputBorder;
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new ink is left out.
    return t.scheme.onSurface;
}

// The plain parts of the sign-in screens, by object name: texts, and the divider, a strip filled
// with its colour. A part with no size keeps the font it inherits.
struct NamedPart {
    QLatin1StringView name;
    int pixelSize;
    int weight;
    // WindowText colours a label's text. Window makes the part a filled strip, see colourAll().
    QPalette::ColorRole role;
    Ink ink;
};

constexpr NamedPart kNamedParts[] = {
    {QLatin1StringView("title"), 24, 600, QPalette::WindowText, Ink::onSurface},
    {QLatin1StringView("dialogTitle"), 20, 600, QPalette::WindowText, Ink::onSurface},
    {QLatin1StringView("expiredTitle"), 18, 600, QPalette::WindowText, Ink::onSurface},
    {QLatin1StringView("subtitle"), 14, 400, QPalette::WindowText, Ink::secondary},
    {QLatin1StringView("sessionNotice"), 14, 600, QPalette::WindowText, Ink::primary},
    {QLatin1StringView("fieldError"), 12, 400, QPalette::WindowText, Ink::errorText},
    {QLatin1StringView("smallPrint"), 12, 400, QPalette::WindowText, Ink::secondary},
    {QLatin1StringView("errorBox"), 0, 0, QPalette::WindowText, Ink::errorText},
    {QLatin1StringView("qrError"), 0, 0, QPalette::WindowText, Ink::error},
    {QLatin1StringView("phoneDivider"), 0, 0, QPalette::Window, Ink::inputBorder},
};

// Matches the whole name, case included, and returns null for a widget that is not in the table.
// The pointer leads into the static table, so it stays valid.
const NamedPart *namedPart(const QString &name)
{
    for (const NamedPart &part : kNamedParts)
        if (name == part.name)
            return &part;
    return nullptr;
}

// The painted parts need nothing: a theme change is a palette change, and repaints every widget.
void colourAll(QWidget *root)
{
    const ThemeData &theme = DesktopTheme::current();
    // findChildren() returns descendants at any depth but not `root` itself, so the page's own
    // palette is left alone.
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        const NamedPart *part = namedPart(widget->objectName());
        if (!part)
            continue;
        // Changes one role in a copy of the palette and keeps the others.
        QPalette palette = widget->palette();
        palette.setColor(part->role, inkColour(part->ink, theme));
        widget->setPalette(palette);
        // Only strips fill their background. A label that did would cover the box or card behind
        // it.
        widget->setAutoFillBackground(part->role == QPalette::Window);
    }
}

// `widget` as a box with corners of `radius`, filled with `fill` and, when `border` is more than
// 0, edged with a line of `border` px in `edge` drawn inside it.
void paintBox(QPainter &painter, const QWidget *widget, const QBrush &fill, qreal radius, qreal border = 0, const QColor &edge = {})
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(border > 0 ? QPen(edge, border) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    // A pen is centred on its path, so the path moves in by half the border to keep the whole line
    // inside the widget. With a border of 2 and a radius of 8, half is 1: the path is inset by 1
    // with corners of 7, and the line covers pixels 0 to 2 with an outer corner of 8.
    const qreal half = border / 2;
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(half, half, -half, -half), radius - half, radius - half);
}

// A field's box: the input fill inside a `border` px edge.
void paintFieldBox(QPainter &painter, const QWidget *field, qreal border, const QColor &edge)
{
    paintBox(painter, field, DesktopTheme::current().colors.inputFill, 8, border, edge);
}

// The card the sign-in content sits on.
class SignInCard : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintBox(painter, this, DesktopTheme::current().colors.card, 12);
    }
};

} // namespace

namespace SignInStyle {

// Call it once for each root, after its parts exist: every call adds another connection. A part
// added later gets its colour at the next theme change but no font. The connection ends with
// `root`.
void follow(DesktopTheme &theme, QWidget *root)
{
    // Fonts stay as they are through theme changes; only the colours follow.
    for (QWidget *widget : root->findChildren<QWidget *>())
        if (const NamedPart *part = namedPart(widget->objectName()); part && part->pixelSize > 0)
            widget->setFont(DesktopTypography::sansFont(part->weight, part->pixelSize));
    colourAll(root);
    QObject::connect(&theme, &DesktopTheme::changed, root, [root] { colourAll(root); });
}

void makeBareField(QLineEdit *field, const QMargins &textMargins)
{
    field->setFont(DesktopTypography::sansFont(400, 15));
    field->setFrame(false);
    field->setTextMargins(textMargins);
    QPalette palette = field->palette();
    // The field's owner, or the field itself, paints the box first. An opaque base would cover it.
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
}

void makePage(DesktopTheme &theme, QWidget *page, const QString &name)
{
    page->setObjectName(name);
    page->setAutoFillBackground(true); // the application palette's window colour: the page background
    follow(theme, page);
}

void addCentredCard(QVBoxLayout *page, QWidget *owner, QWidget *content)
{
    // The card keeps the height its content needs and scrolls when the window is shorter (a
    // small screen, or a large scale factor): squeezed, its rows would be drawn over each other.
    auto *scroll = new QScrollArea(owner);
    scroll->setObjectName(QStringLiteral("signInScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body grow to the viewport's size, which gives the stretches around the card room to
    // centre it.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus); // no tab stop of its own between the fields
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("signInScrollBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);

    auto *card = new SignInCard(body);
    card->setObjectName(QStringLiteral("signInCard"));
    card->setMaximumWidth(500);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(32, 32, 32, 32);
    inside->addWidget(content);
    column->addStretch(1);
    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    // The card gets ten of twelve shares of the width, up to its maximum of 500. At 480 px that is
    // 400 with 40 on each side, and from 600 on the card stays at 500 while the sides grow.
    centre->addWidget(card, 10);
    centre->addStretch(1);
    column->addLayout(centre);
    column->addStretch(1);
    scroll->setWidget(body);
    page->addWidget(scroll, 1);
}

} // namespace SignInStyle

// Draws at twice the pixels: a size of 20 gives a 40 by 40 pixmap that still counts as 20 by 20
// when painted. The glyph coordinates below lie within 24 by 24 units whatever the size, and
// GlyphGrid fits them to it. Glyphs are stroked unless a case switches the pen off.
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
        // The tail starts and ends on the bubble's lower edge, 4 + 13 = 17, and is left open there
        // so that edge is not drawn twice.
        p.drawPolyline(QPolygonF({QPointF(7, 17), QPointF(6, 21), QPointF(11, 17)}));
        break;
    }
    case SignInIcon::sms:
        p.drawRoundedRect(QRectF(3, 4, 18, 13), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(6, 17), QPointF(6, 21), QPointF(10, 17)}));
        // The dots are filled, not stroked. They sit at half the bubble's height, 4 + 13 / 2 =
        // 10.5, with the middle one at its centre, x = 12.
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
    // Asks for the logo in device pixels: 128 at a scale of 1.5 makes 192.
    _image = PackagedPictures::appLogo(qRound(size * devicePixelRatioF()));
}

void AppLogo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The scale can change after construction, for instance when the window moves to another
    // screen. At a scale of 2 the 192 px image no longer fits and one of 256 is fetched. A logo
    // that was null from the start is not asked for again.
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
    // Centres the fallback in logical pixels: 64 in a widget of 128 starts at 32.
    p.drawPixmap((width() - _fallbackSize) / 2, (height() - _fallbackSize) / 2, icon);
}

ErrorBox::ErrorBox(QWidget *parent) : WrappedLabel(parent)
{
    setObjectName(QStringLiteral("errorBox"));
    // The message is shown as written, so any markup characters in it stay visible as text.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setContentsMargins(13, 11, 13, 11); // 12 by 10 inside the 1 px border
    hide();
}

// No error clears the text and hides the box. An error that is an empty string still shows it, as
// only the presence of a value counts.
void ErrorBox::setError(const std::optional<QString> &error)
{
    setText(error.value_or(QString()));
    setVisible(error.has_value());
}

void ErrorBox::paintEvent(QPaintEvent *event)
{
    const ErrorTones tones = errorTones(DesktopTheme::current().dark);
    {
        // The inner block ends this painter before the base class opens its own, because a widget
        // can have only one active painter at a time. The box must come first, or it would cover
        // the text.
        QPainter painter(this);
        paintBox(painter, this, tones.background, 8, 1, tones.border);
    }
    WrappedLabel::paintEvent(event);
}

// A resting border of 0 gives a field without an edge until it has the focus.
SignInField::SignInField(int restingBorder, const QMargins &textMargins, QWidget *parent) : QLineEdit(parent), _restingBorder(restingBorder)
{
    SignInStyle::makeBareField(this, textMargins);
}

void SignInField::paintEvent(QPaintEvent *event)
{
    {
        // As in ErrorBox, this painter has to end before QLineEdit paints the text and cursor on
        // top. The edge becomes 2 px in the primary colour with focus. It is drawn inwards, so the
        // field's size does not change.
        QPainter painter(this);
        const ThemeData &theme = DesktopTheme::current();
        const bool focused = hasFocus();
        paintFieldBox(painter, this, focused ? 2 : _restingBorder, focused ? theme.primary : theme.colors.inputBorder);
    }
    QLineEdit::paintEvent(event);
}

// Unlike SignInField, the frame has the same edge whether or not the field inside it has the
// focus.
void SignInFieldFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintFieldBox(painter, this, 1, DesktopTheme::current().colors.inputBorder);
}

namespace {

struct ButtonLook {
    int height = 44;      // filled; an outlined button adds its 1 px border above and below
    int textPadding = 8;  // either side of a text button's label, 6 above and below
    int iconGap = 2;
    qreal radius = 8;
};

constexpr ButtonLook kButton;

} // namespace

SignInButton::SignInButton(Kind kind, const QString &label, QWidget *parent) : QPushButton(label, parent), _kind(kind)
{
    setCursor(Qt::PointingHandCursor);
    setFont(DesktopTypography::sansFont(600, kind == Kind::text ? 14 : 15));
    // These names are not in kNamedParts, so follow() leaves buttons alone and the font set above
    // stays.
    setObjectName(kind == Kind::filled ? QStringLiteral("primaryButton") : kind == Kind::outline ? QStringLiteral("outlineButton") : QStringLiteral("textButton"));
}

// With a label 100 px wide, a filled button asks for 132 by 44, an outlined one for 132 by 46, and
// a text button for 116 by the font's height plus 12. A 20 px icon adds 22 to the width.
QSize SignInButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text());
    if (!icon().isNull())
        width += iconSize().width() + kButton.iconGap;
    if (_kind == Kind::text)
        return {width + 2 * kButton.textPadding, metrics.height() + 12};
    return {width + 4 * kButton.textPadding, kButton.height + (_kind == Kind::outline ? 2 : 0)};
}

QSize SignInButton::minimumSizeHint() const
{
    // Filled and outlined buttons report a least height but no least width. A text button reports
    // its full hint.
    return _kind == Kind::text ? sizeHint() : QSize(0, sizeHint().height());
}

// Paints the whole button without the style's help, so the disabled look is made here as well: a
// paler fill, or a greyer edge and ink. The label is left to paintContent(), for which BusyButton
// has its own version.
void SignInButton::paintEvent(QPaintEvent *)
{
    const ThemeData &theme = DesktopTheme::current();
    const bool enabled = isEnabled();
    QPainter painter(this);
    QColor ink = enabled ? theme.primary : theme.colors.secondaryText;
    switch (_kind) {
    case Kind::filled:
        paintBox(painter, this, enabled ? theme.primary : withAlpha(theme.primary, 0.55), kButton.radius);
        ink = theme.onPrimaryButton;
        break;
    case Kind::outline:
        paintBox(painter, this, Qt::NoBrush, kButton.radius, 1, enabled ? theme.scheme.outline : theme.colors.inputBorder);
        break;
    case Kind::text:
        break;
    }
    paintContent(painter, ink);
}

// Icon and label are centred as one block. In a button 200 px wide, a 20 px icon and a 100 px
// label make 122, so the icon starts at 39 and the label at 61. The icon keeps its own colours,
// and `ink` applies to the text alone.
void SignInButton::paintContent(QPainter &painter, const QColor &ink)
{
    const QFontMetrics metrics(font());
    const QSize iconBox = icon().isNull() ? QSize() : iconSize();
    const int textWidth = metrics.horizontalAdvance(text());
    const int width = textWidth + (iconBox.isEmpty() ? 0 : iconBox.width() + kButton.iconGap);
    int x = (this->width() - width) / 2;
    if (!iconBox.isEmpty()) {
        icon().paint(&painter, QRect(QPoint(x, (height() - iconBox.height()) / 2), iconBox));
        x += iconBox.width() + kButton.iconGap;
    }
    painter.setPen(ink);
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());
}

BusyButton::BusyButton(const QString &label, QWidget *parent) : SignInButton(Kind::filled, label, parent) {}

// A disabled button takes no clicks, which keeps a second request out while the first is running.
// Ending the busy state always enables the button, whatever it was before.
void BusyButton::setBusy(bool busy)
{
    _busy = busy;
    setEnabled(!busy);
    // Asks for a repaint even when the enabled state did not change, since the content depends on
    // _busy too.
    update();
}

void BusyButton::paintContent(QPainter &painter, const QColor &ink)
{
    if (!_busy) {
        SignInButton::paintContent(painter, ink);
        return;
    }
    const int d = 20;
    // A square of 20 px centred in the button: at a height of 44 it runs from 12 to 32.
    const QRectF r(width() / 2.0 - d / 2.0, height() / 2.0 - d / 2.0, d, d);
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc starts
    // at the top and runs 270 degrees clockwise to nine o'clock. The inset of 2 keeps the 2.5 px
    // line, 1.25 on each side of its path, within the square.
    painter.drawArc(r.adjusted(2, 2, -2, -2), 90 * 16, -270 * 16);
}
