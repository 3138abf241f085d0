/*
 * Draws the rail's entry buttons and its account button by hand in their paint events, over state
 * that the setters and mouse events change. Packaged images are fetched through PackagedPictures
 * under a string key; while one is not ready the painter leaves its square empty, and the callback
 * repaints the widget. In an entry, selection and hover decide a target fill, an animation moves
 * `_fill` towards it, and painting reads `_fill` alone for the background. The account button
 * switches between three states, which its size hint, painting and mouse press all consult.
 */
#include "widgets/side_nav_buttons.h"

#include "core/config/packaged_assets.h"
#include "widgets/colored_avatar.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"
#include "widgets/ink_ripple.h"
#include "widgets/packaged_pictures.h"
#include "widgets/shell_glyphs.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
constexpr int kIconSize = 24;
constexpr int kEntryRadius = 12;
constexpr QRgb kBadgeGreen = 0xFF25D366;

// `image` in one colour, its alpha kept.
QImage tinted(QImage image, const QColor &color)
{
    // A null image passes through unchanged, so painters can still recognise a missing picture and
    // fall back to a glyph.
    if (image.isNull())
        return image;
    // The fill below relies on an alpha channel, so the image is first brought to a format that
    // has one.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    // SourceIn keeps the new colour only in proportion to the alpha already there: with opaque
    // white, a pixel at alpha 128 turns white at alpha 128. A translucent colour multiplies in, so
    // an opaque pixel filled with 0xB3FFFFFF ends at alpha 0xB3.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    return image;
}

// The status entry's packaged icon in `color`.
std::optional<QImage> statusIcon(const QColor &color, QWidget *repaint)
{
    // The key carries the colour with its alpha, because two tints that shared a key would be
    // taken for the same picture.
    return PackagedPictures::picture(QStringLiteral("rail-status-icon-") + color.name(QColor::HexArgb),
                                     [color] { return tinted(readPackagedPng(packagedAssetPath(QStringLiteral("icons/status_icon.png"))), color); },
                                     repaint, [repaint](const QImage &) { repaint->update(); });
}

// The key must be chosen by the same flag that makeLogo() receives, or one tint would be stored
// under the other's name.
QString logoKey(bool white)
{
    return white ? QStringLiteral("rail-logo-white") : QStringLiteral("rail-logo-gold");
}

// The 64 px logo, gold or tinted white.
std::function<QImage()> makeLogo(bool white)
{
    // The flag is captured by value, so the function can run later and on another thread without
    // touching a widget.
    return [white] {
        const QImage gold = PackagedPictures::scaledLogo(64);
        return white && !gold.isNull() ? tinted(gold, Qt::white) : gold;
    };
}

} // namespace

CorvessaAiIcon::CorvessaAiIcon(int size, bool selected, QWidget *parent) : QWidget(parent), _size(size), _selected(selected)
{
    setFixedSize(size, size);
}

void CorvessaAiIcon::paint(QPainter &painter, const QRectF &square, bool selected, QWidget *repaint)
{
    const double size = square.width();
    const QColor sparkleColor = selected ? QColor(Qt::white) : QColor::fromRgba(DesktopShellColors::accent);
    QImage image;
    if (!repaint) {
        image = PackagedPictures::pictureNow(logoKey(selected), makeLogo(selected));
    } else if (const std::optional<QImage> made = PackagedPictures::picture(logoKey(selected), makeLogo(selected), repaint, [repaint](const QImage &) { repaint->update(); })) {
        image = *made;
    } else {
        return; // the square stays empty for the moment the logo takes
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A null image here means the logo could not be had, unlike the early return above, where it
    // is still being made; the sparkle then takes the whole square.
    if (image.isNull()) {
        ShellGlyphs::paint(painter, ShellGlyph::sparkle, square, sparkleColor);
        painter.restore();
        return;
    }
    painter.drawImage(square, image);
    const double sparkle = 0.38 * size;
    // For a 24 px square the sparkle is 9.12 px wide; its box ends about 1.37 px past the right
    // edge and starts about 0.91 px above the top.
    const QRectF box(square.right() + 0.057 * size - sparkle, square.top() - 0.038 * size, sparkle, sparkle);
    ShellGlyphs::paint(painter, ShellGlyph::sparkle, box, sparkleColor);
    painter.restore();
}

void CorvessaAiIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), _selected, this);
}

SideNavItemButton::SideNavItemButton(const SideNavEntry &entry, bool dark, const QColor &railBackground, QWidget *parent)
    : QAbstractButton(parent), _entry(entry), _dark(dark), _railBackground(railBackground), _fillAnimation(new QVariantAnimation(this)),
      _ripple(new InkRipple(this))
{
    setObjectName(QStringLiteral("navItem") + entry.route);
    setToolTip(entry.label);
    setAccessibleName(entry.label);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(44);
    // Set directly, so a button created as selected shows its full colour at once instead of
    // fading in.
    _fill = targetFill();
    _fillAnimation->setDuration(180);
    _fillAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_fillAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _fill = v.value<QColor>();
        update();
    });
    connect(_ripple, &InkRipple::changed, this, qOverload<>(&QWidget::update));
}

void SideNavItemButton::setEntry(const SideNavEntry &entry)
{
    _entry = entry;
    // Must follow the assignment, since the target is computed from `_entry`. The update() after
    // it is needed too: a new badge, dot or icon can arrive while the fill stays the same.
    animateFill();
    update();
}

QColor SideNavItemButton::targetFill() const
{
    // Selection outranks hover, so pointing at the selected entry changes nothing.
    if (_entry.selected)
        return QColor::fromRgba(DesktopShellColors::accent);
    if (_hovered)
        return QColor::fromRgba(_dark ? 0x14FFFFFF : 0x0D000000);
    return Qt::transparent;
}

void SideNavItemButton::animateFill()
{
    const QColor target = targetFill();
    if (target == _fill)
        return;
    // start() has no effect on a running animation, so without stop() the new colours would
    // inherit the old run's progress. Starting from `_fill` avoids a jump when the pointer leaves
    // halfway through a fade.
    _fillAnimation->stop();
    // Transparent as black at alpha 0 would pass through grey; fade the target's own hue instead.
    QColor from = _fill;
    if (from.alpha() == 0) {
        from = target;
        from.setAlpha(0);
    }
    QColor to = target;
    // The mirror case: fading out keeps the current hue and lowers only its alpha. The fill can
    // therefore end as, say, white at alpha 0 rather than Qt::transparent, which is why
    // paintEvent() tests the alpha.
    if (to.alpha() == 0) {
        to = _fill;
        to.setAlpha(0);
    }
    _fillAnimation->setStartValue(from);
    _fillAnimation->setEndValue(to);
    _fillAnimation->start();
}

void SideNavItemButton::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    animateFill();
    QAbstractButton::enterEvent(event);
}

void SideNavItemButton::leaveEvent(QEvent *event)
{
    _hovered = false;
    animateFill();
    QAbstractButton::leaveEvent(event);
}

void SideNavItemButton::mousePressEvent(QMouseEvent *event)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kEntryRadius, kEntryRadius);
    // A selected entry lies on the accent fill, so it takes the dark theme's press colour in the
    // light theme as well.
    _ripple->start(event->position(), shape, InkRipple::pressColor(_dark || _entry.selected));
    QAbstractButton::mousePressEvent(event);
}

QRect SideNavItemButton::iconRect() const
{
    return {(width() - kIconSize) / 2, (height() - kIconSize) / 2, kIconSize, kIconSize};
}

void SideNavItemButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(_fill);
        p.drawRoundedRect(QRectF(rect()), kEntryRadius, kEntryRadius);
    }
    const QColor iconColor = _entry.selected ? QColor(Qt::white) : QColor::fromRgba(_dark ? 0xB3FFFFFF : 0xFF667781);
    const QRectF icon(iconRect());
    switch (_entry.iconKind) {
    case SideNavIconKind::aiIcon:
        CorvessaAiIcon::paint(p, icon, _entry.selected, this);
        break;
    case SideNavIconKind::statusImage: {
        const std::optional<QImage> made = statusIcon(iconColor, this);
        if (!made)
            break; // the square stays empty for the moment the icon takes
        const QImage &image = *made;
        // A null picture gets the glyph instead. Otherwise it is fitted into the icon box with its
        // proportions kept and placed at the top left: 48 × 36 becomes 24 × 18.
        if (image.isNull())
            ShellGlyphs::paint(p, ShellGlyph::bellInCircle, icon, iconColor);
        else
            p.drawImage(QRectF(QPointF(0, 0), QSizeF(image.size()).scaled(icon.size(), Qt::KeepAspectRatio)).translated(icon.topLeft()), image);
        break;
    }
    case SideNavIconKind::glyph:
        ShellGlyphs::paint(p, _entry.glyph, icon, iconColor);
        break;
    }
    // Painted after the icon but before the badge and dot, so those two stay on top of the ripple.
    _ripple->paint(p);

    if (!_entry.badge.isEmpty()) {
        const TextStyle style = DesktopTypography::_sans(Qt::white, 700, 9, 1.1);
        const QFontMetrics metrics(style.font);
        // A text 5 px wide gives 13, raised to 16, which with the 8 px radius is a circle; 14 px
        // gives a 22 px pill. The right edge is fixed 8 px past the icon, so longer texts grow to
        // the left.
        const int w = std::max(16, metrics.horizontalAdvance(_entry.badge) + 8);
        const QRectF badge(icon.right() + 8 - w, icon.top() - 6, w, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kBadgeGreen));
        p.drawRoundedRect(badge, 8, 8);
        p.setFont(style.font);
        p.setPen(style.color);
        p.drawText(badge, Qt::AlignCenter, _entry.badge);
    }
    if (_entry.statusDot) {
        const QRectF dot(icon.right() + 2 - 9, icon.top() - 3, 9, 9);
        p.setPen(QPen(_railBackground, 1.5));
        p.setBrush(QColor::fromRgba(DesktopShellColors::accent));
        // Half of the 1.5 px pen falls outside the outline, so insetting by 0.75 keeps the ring
        // within the 9 px box. The ring has the rail's colour and sets the dot apart from the
        // icon.
        p.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

RailProfileButton::RailProfileButton(bool dark, QWidget *parent) : QAbstractButton(parent), _dark(dark), _ripple(new InkRipple(this))
{
    setObjectName(QStringLiteral("railProfileButton"));
    setAccessibleName(QStringLiteral("Switch account"));
    connect(_ripple, &InkRipple::changed, this, qOverload<>(&QWidget::update));
    showLoading();
}

void RailProfileButton::showLoading()
{
    _state = State::loading;
    // Deleting the child clears the QPointer by itself, so paintEvent() sees no avatar afterwards;
    // with no avatar yet, as in the constructor, this deletes null and does nothing.
    delete _avatar.data();
    setToolTip({});
    setCursor(Qt::ArrowCursor);
    updateGeometry();
    update();
}

void RailProfileButton::showProfile(const QString &name, const QString &avatarUrl)
{
    _state = State::data;
    delete _avatar.data();
    auto *avatar = new ColoredAvatar(name, 18, avatarUrl.isEmpty() ? QUrl() : QUrl(avatarUrl), this);
    // The avatar is a child lying over the button and would otherwise receive the clicks meant for
    // it.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatar->setGeometry((width() - 36) / 2, 8, 36, 36);
    // A child added to a parent that is already visible stays hidden until shown explicitly.
    avatar->show();
    _avatar = avatar;
    setToolTip(name + QStringLiteral("\nSwitch account"));
    setCursor(Qt::PointingHandCursor);
    // The size hint depends on `_state`, so the layout has to be told to ask again.
    updateGeometry();
    update();
}

void RailProfileButton::showError()
{
    _state = State::error;
    delete _avatar.data();
    setToolTip(QStringLiteral("Switch account"));
    setCursor(Qt::PointingHandCursor);
    updateGeometry();
    update();
}

QSize RailProfileButton::sizeHint() const
{
    // Each height is the content plus equal margins: 13 + 22 + 13 for the ring, 8 + 36 + 8 for the
    // avatar, 8 + 40 + 8 for the glyph. Changing an offset in paintEvent() means changing it here.
    switch (_state) {
    case State::loading:
        return {48, 48};
    case State::data:
        return {48, 52};
    case State::error:
        return {48, 56};
    }
    return {48, 48};
}

void RailProfileButton::mousePressEvent(QMouseEvent *event)
{
    // The base class does not see this press, so no mouse click results; accepting it keeps it
    // from travelling on to the parent widget.
    if (_state == State::loading) {
        event->accept();
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    _ripple->start(event->position(), shape, InkRipple::pressColor(_dark));
    QAbstractButton::mousePressEvent(event);
}

void RailProfileButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tone = QColor::fromRgba(_dark ? 0xB3FFFFFF : 0xFF667781);
    // The width may have changed since showProfile() placed the avatar, so it is centred again
    // here; at 64 px wide its left edge is 14.
    if (_avatar)
        _avatar->move((width() - 36) / 2, 8);
    if (_state == State::loading) {
        p.setPen(QPen(QColor::fromRgba(DesktopShellColors::accent), 2, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree: the arc starts at twelve o'clock and runs 270
        // degrees clockwise to nine o'clock. The 1 px inset leaves room for half the 2 px pen.
        p.drawArc(QRectF((width() - 24) / 2.0 + 1, 13, 22, 22), 90 * 16, -270 * 16);
    } else if (_state == State::error) {
        ShellGlyphs::paint(p, ShellGlyph::personInCircle, QRectF((width() - 40) / 2.0, 8, 40, 40), tone);
    }
    _ripple->paint(p);
}
