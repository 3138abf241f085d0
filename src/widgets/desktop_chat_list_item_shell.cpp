/*
 * Measures and paints the parts of a chat list row: the filled body with its unread bar, the
 * avatar, the hover chevron and the time column. Rectangles come from functions separate from the
 * painting, and the paint code calls the same ones, so geometry and picture agree. Appearance is
 * passed in on each call; what is kept between calls is one shadow picture. Opacities multiply the
 * painter's own, so a fade set by the caller carries through.
 */
#include "widgets/desktop_chat_list_item_shell.h"

#include "utils/avatar_utils.h"
#include "widgets/circular_picture.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/kept_lines.h"
#include "widgets/shell_glyphs.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {
constexpr QMargins kRowMargins(8, 2, 8, 2);
constexpr int kContentInset = 10;
constexpr int kBarInsetV = 12;
constexpr int kBarWidth = 3;
constexpr QRgb kUnreadGreen = 0xFF25D366;
constexpr int kChevronGap = 1;
} // namespace

QRect DesktopChatListItemShell::bodyRect(const QRect &row)
{
    return row.marginsRemoved(kRowMargins);
}

// A 300 by 72 row at (0, 0) has its body at (8, 2), 284 by 68, and its content at (18, 12), 264 by
// 48.
QRect DesktopChatListItemShell::contentRect(const QRect &row)
{
    return bodyRect(row).adjusted(kContentInset, kContentInset, -kContentInset, -kContentInset);
}

QColor DesktopChatListItemShell::fillColor(const ChatListRowLook &look)
{
    // Selection is tested first, so a row both selected and hovered keeps the selected fill.
    if (look.selected)
        return QColor::fromRgba(look.dark ? 0xFF2A3942 : 0xFFE9EDEF);
    if (look.hovered)
        return QColor::fromRgba(look.dark ? 0x0FFFFFFF : 0x0A000000);
    return Qt::transparent;
}

std::optional<QRect> DesktopChatListItemShell::unreadBarRect(const QRect &row, const ChatListRowLook &look)
{
    if (!look.unread || look.selected)
        return std::nullopt;
    const QRect body = bodyRect(row);
    // The bar sits on the body's left edge and is shortened at both ends: a body 68 px high gives
    // a bar of 68 - 24 = 44 px.
    return QRect(body.left(), body.top() + kBarInsetV, kBarWidth, body.height() - 2 * kBarInsetV);
}

void DesktopChatListItemShell::paint(QPainter &painter, const QRect &row, const ChatListRowLook &look, std::optional<QColor> fill)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A given fill replaces the one derived from the look, even when it is transparent, in which
    // case no body is drawn. The unread bar still follows the look.
    const QColor color = fill.value_or(fillColor(look));
    if (color.alpha() > 0) {
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(bodyRect(row)), kCornerRadius, kCornerRadius);
    }
    if (const auto bar = unreadBarRect(row, look)) {
        painter.setBrush(QColor::fromRgba(kUnreadGreen));
        painter.drawRoundedRect(QRectF(*bar), 2, 2);
    }
    painter.restore();
}

namespace {
// The light theme's accent glow under a selected avatar, drawn once.
const QImage &selectedAvatarShadow()
{
    static const QImage shadow = [] {
        // The glow reaches 6 px beyond the avatar's edge; rounding up keeps its rim inside the
        // picture.
        const double reach = DesktopListAvatar::kSize / 2.0 + 6;
        QImage image(QSize(2 * static_cast<int>(std::ceil(reach)), 2 * static_cast<int>(std::ceil(reach))), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(image.width() / 2.0, image.height() / 2.0);
        QRadialGradient glow(centre, reach);
        QColor accent = QColor::fromRgba(DesktopShellColors::accent);
        accent.setAlphaF(0.18f);
        // Gradient stops are fractions of the radius. The accent holds its full strength from the
        // centre to 3 px inside the avatar's edge, then fades to clear at the rim; the avatar
        // drawn on top hides the inner part.
        glow.setColorAt((DesktopListAvatar::kSize / 2.0 - 3) / reach, accent);
        accent.setAlphaF(0);
        glow.setColorAt(1.0, accent);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(centre, reach, reach);
        return image;
    }();
    return shadow;
}
} // namespace

void DesktopListAvatar::paint(QPainter &painter, QPointF topLeft, const QImage &avatar, double selected, bool dark)
{
    const QRectF circle(topLeft, QSizeF(kSize, kSize));
    // The amount scales opacity, ring alpha and ring width, so values outside 0 to 1 are cut off
    // here.
    const double amount = std::clamp(selected, 0.0, 1.0);
    if (amount > 0 && !dark) {
        // A soft accent shadow 1 px below the circle, fading over 6 px.
        const QImage &shadow = selectedAvatarShadow();
        const double before = painter.opacity();
        painter.setOpacity(before * amount);
        painter.drawImage(circle.center() + QPointF(0, 1) - QPointF(shadow.width() / 2.0, shadow.height() / 2.0), shadow);
        // Restored before the avatar is drawn, which must not fade with the selection amount.
        painter.setOpacity(before);
    }
    painter.drawImage(circle, avatar);
    if (amount > 0) {
        // The ring grows from nothing to 2 px and from clear to the accent.
        QColor ring = QColor::fromRgba(DesktopShellColors::accent);
        ring.setAlphaF(static_cast<float>(amount));
        const double width = 2 * amount;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ring, width));
        painter.setBrush(Qt::NoBrush);
        // A pen strokes half its width to each side of the path, so the path is moved in by that
        // half and the ring's outer edge meets the circle's. At amount 0.5 the ring is 1 px wide
        // and moved in by 0.5 px.
        painter.drawEllipse(circle.adjusted(width / 2, width / 2, -width / 2, -width / 2));
        painter.restore();
    }
}

namespace {
// A transparent square the size of an avatar at the given pixel ratio, ready to paint on.
QImage blankAvatarImage(double devicePixelRatio)
{
    // Fractional pixel ratios can give a side that is not whole; rounding up keeps the circle from
    // being cut.
    const int pixels = static_cast<int>(std::ceil(DesktopListAvatar::kSize * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // From here a painter on the image works in logical units, which lets callers draw with kSize
    // whatever the ratio.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    return image;
}
} // namespace

QImage DesktopListAvatar::circular(const QImage &picture, double devicePixelRatio)
{
    return circularPicture(picture, kSize, devicePixelRatio);
}

QImage DesktopListAvatar::initialsImage(const QString &name, double devicePixelRatio)
{
    QImage image = blankAvatarImage(devicePixelRatio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF circle(0, 0, kSize, kSize);
    p.setPen(Qt::NoPen);
    p.setBrush(AvatarUtils::getColorForName(name));
    p.drawEllipse(circle);
    // The letters scale with the avatar, at 0.3 of its side.
    const TextStyle style = DesktopTypography::_sans(Qt::white, 600, 0.3 * kSize);
    p.setFont(style.font);
    p.setPen(style.color);
    p.drawText(circle, Qt::AlignCenter, AvatarUtils::getInitials(name));
    return image;
}

QSize DesktopHoverChevron::boxSize(bool flat)
{
    return flat ? QSize(kIconSize + 4, kIconSize + 4) : QSize(22, 20);
}

QColor DesktopHoverChevron::glyphColor(bool dark, bool flat)
{
    if (dark)
        return QColor::fromRgba(0xB3FFFFFF);
    return QColor::fromRgba(flat ? 0xFF667781 : 0xFF8696A0);
}

void DesktopHoverChevron::paint(QPainter &painter, const QRectF &box, bool dark, bool flat, double opacity)
{
    if (opacity <= 0)
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!flat) {
        // Elevation 1: a faint shadow one pixel under the surface.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0x1F000000));
        painter.drawRoundedRect(box.translated(0, 1), 4, 4);
        painter.setBrush(QColor::fromRgba(dark ? 0xFF202C33 : 0xFFFFFFFF));
        painter.drawRoundedRect(box, 4, 4);
    }
    // The glyph is centred at the same size in both styles; only the box around it differs.
    const QRectF glyph(box.center() - QPointF(kIconSize / 2.0, kIconSize / 2.0), QSizeF(kIconSize, kIconSize));
    ShellGlyphs::paint(painter, ShellGlyph::chevronDown, glyph, glyphColor(dark, flat));
    painter.restore();
}

QRect DesktopChatListTimeMenuColumn::rect(const QRect &content, const TextStyle &timeStyle, const QString &time)
{
    const QFontMetrics metrics(timeStyle.font);
    const QSize chevron = DesktopHoverChevron::boxSize(false);
    // The chevron's width is the minimum, so a very short time still leaves room for it. Its
    // height is counted whether or not it shows, which keeps the column's size the same on hover.
    const int width = std::max(metrics.horizontalAdvance(time), chevron.width());
    const int height = timeStyle.lineHeight() + kChevronGap + chevron.height();
    // QRect::right() is the last pixel inside, hence the + 1. Content from x 18 and 264 wide has
    // right() 281, so a column 40 wide starts at 242 and ends at 281 too.
    return {content.right() + 1 - width, content.top(), width, height};
}

std::optional<QRect> DesktopChatListTimeMenuColumn::chevronRect(const QRect &column, const TextStyle &timeStyle, bool hovered, bool hasMenu)
{
    if (!hovered || !hasMenu)
        return std::nullopt;
    const QSize size = DesktopHoverChevron::boxSize(false);
    // Expects the style that rect() was given, as both add up the same line height and gap. With
    // the column's top at 12 and a line height of 16, the chevron starts at 12 + 16 + 1 = 29 and
    // fills the column to its bottom.
    return QRect(QPoint(column.right() + 1 - size.width(), column.top() + timeStyle.lineHeight() + kChevronGap), size);
}

void DesktopChatListTimeMenuColumn::paint(QPainter &painter, const QRect &column, const QString &time, const TextStyle &timeStyle,
                                          bool hovered, bool hasMenu, bool dark)
{
    painter.save();
    painter.setPen(timeStyle.color);
    // Aligned right so that the time and the chevron below it share one edge when the column is
    // wider than either.
    drawShapedLine(painter, QRectF(column.left(), column.top(), column.width(), timeStyle.lineHeight()), Qt::AlignRight, time, timeStyle.font);
    painter.restore();
    if (const auto chevron = chevronRect(column, timeStyle, hovered, hasMenu))
        DesktopHoverChevron::paint(painter, QRectF(*chevron), dark, false);
}
