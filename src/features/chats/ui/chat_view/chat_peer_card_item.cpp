/*
 * Lays out and paints the card that introduces the peer at the top of a history, and routes clicks
 * on it. `layout` must run first: it stores the rectangles that `paint`, `hitTest` and
 * `buttonRect` all read, so what is drawn and what can be clicked agree. A click travels as a
 * name: `hitTest` puts "safety", "add", "block" or "card" in the hit, and `activate` picks the
 * callback by that same name. An empty rectangle means that the part is not shown.
 */
#include "features/chats/ui/chat_view/chat_peer_card_item.h"

#include "core/media/image_loader.h"
#include "utils/avatar_utils.h"
#include "utils/phone_country.h"
#include "utils/text_cap.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"
#include "widgets/kept_lines.h"
#include "widgets/shell_glyphs.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

// Outer insets of the card in the row, inner insets of its content.
constexpr QMarginsF kOuter(16, 12, 16, 8);
constexpr QMarginsF kInner(20, 22, 20, 16);
constexpr double kAvatar = 80;
constexpr double kPillHeight = 40;
// Used both to measure the info text and to paint it; the two must stay the same or the wrapped
// lines no longer fit the height reserved for them.
constexpr double kInfoSize = 13.5;
constexpr double kInfoLineHeight = 1.45;

QColor secondaryInk(bool dark)
{
    return dark ? QColor(0x8D, 0x99, 0xA0) : QColor(0x66, 0x77, 0x81);
}

QColor primaryInk(bool dark)
{
    return dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21);
}

const QColor kBlockRed(0xE5, 0x39, 0x35);

double infoHeight(const QString &text, double width)
{
    const QFontMetricsF metrics(DesktopTypography::sansFont(400, kInfoSize));
    // The height of 10,000 is only ample room, so that the width alone decides where the text
    // wraps.
    const QRectF box = metrics.boundingRect(QRectF(0, 0, width, 10'000), Qt::AlignHCenter | Qt::TextWordWrap, text);
    const int lines = qMax(1, qRound(box.height() / metrics.lineSpacing()));
    return lines * kInfoSize * kInfoLineHeight;
}

} // namespace

ChatPeerCardItem::ChatPeerCardItem(ChatPeerCardInputs inputs, ChatPeerCardCallbacks callbacks)
    : _in(std::move(inputs)), _callbacks(std::move(callbacks))
{
}

QString ChatPeerCardItem::commonGroupsText(int count, const QStringList &names)
{
    // The count decides the wording, not the list, which may hold fewer names; a negative count
    // reads as none.
    if (count <= 0)
        return QStringLiteral("No common groups");
    if (count == 1)
        return names.isEmpty() ? QStringLiteral("1 group in common") : QStringLiteral("1 group in common: ") + names.first();
    return QString::number(count) + QStringLiteral(" groups in common");
}

QString ChatPeerCardItem::displayName() const
{
    // A peer's name can be megabytes long: the card shows one line of it.
    const QString name = capLineText(_in.user.name).trimmed();
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

QString ChatPeerCardItem::titleText() const
{
    QString username = capLineText(_in.username.value_or(QString())).trimmed();
    // However many "@" the service kept in front, the card shows one.
    while (username.startsWith(u'@'))
        username.remove(0, 1);
    // Tested after the "@" signs are gone, so a username of nothing but "@" falls back to the name
    // as well. "@@ada" comes out as "@ada".
    if (username.isEmpty())
        return displayName();
    return QStringLiteral("@") + username;
}

// Three parts joined by dots, for example "Phone number from unknown region · Not a contact · No
// common groups" for a stranger without a phone number.
QString ChatPeerCardItem::infoText() const
{
    const QString country = PhoneCountry::fromPhone(_in.user.phone.value_or(QString())).value_or(QStringLiteral("unknown region"));
    return QStringLiteral("Phone number from ") + country + QStringLiteral("  ·  ")
        + (_in.isContact ? QStringLiteral("In your contacts") : QStringLiteral("Not a contact")) + QStringLiteral("  ·  ")
        + commonGroupsText(_in.commonGroupCount, _in.commonGroupNames);
}

QString ChatPeerCardItem::accessibleName() const
{
    return PhoneCountry::phoneOriginLabel(_in.user.phone.value_or(QString()));
}

// An unknown name gives an empty rectangle, and so does "add" while the card offers no such
// button.
QRectF ChatPeerCardItem::buttonRect(const QString &name) const
{
    if (name == u"safety")
        return _safety;
    if (name == u"add")
        return _add;
    if (name == u"block")
        return _block;
    return {};
}

// Stacks the parts from top to bottom, with `y` as the running edge, and returns the height of the
// row. In a row 600 wide, 568 remain inside the outer margins, so the card is capped at 460 and
// starts at 70; its content starts at 90 and is 420 wide.
int ChatPeerCardItem::layout(int width)
{
    const double cardWidth = qMin<double>(kMaxCardWidth, width - kOuter.left() - kOuter.right());
    const double left = (width - cardWidth) / 2;
    const double inner = cardWidth - kInner.left() - kInner.right();
    const double x = left + kInner.left();
    double y = kOuter.top() + kInner.top();
    _avatar = QRectF(left + cardWidth / 2 - kAvatar / 2, y, kAvatar, kAvatar);
    y += kAvatar + 14;
    const double titleHeight = QFontMetricsF(DesktopTypography::sansFont(700, 22)).height();
    _title = QRectF(x, y, inner, titleHeight);
    y += titleHeight;
    _subtitle = {};
    // The two differ when the title shows the username; the name then gets a line of its own.
    // Without a username the title already is the name, and the line would repeat it.
    if (titleText() != displayName()) {
        y += 4;
        const double subtitleHeight = QFontMetricsF(DesktopTypography::sansFont(400, 15)).height();
        _subtitle = QRectF(x, y, inner, subtitleHeight);
        y += subtitleHeight;
    }
    y += 12;
    // While loading, 26 pixels are kept for the 16-pixel ring that `paint` draws in place of the
    // text.
    const double info = _in.isLoading ? 18 + 8 : infoHeight(infoText(), inner);
    _info = QRectF(x, y, inner, info);
    y += info + 14;
    const QFontMetricsF linkMetrics(DesktopTypography::sansFont(600, 14));
    // Glyph of 14, gap of 6, then the text; `paint` shifts the text by the same 20.
    const double linkWidth = 14 + 6 + linkMetrics.horizontalAdvance(QStringLiteral("Safety tools"));
    _safety = QRectF(left + cardWidth / 2 - linkWidth / 2, y, linkWidth, linkMetrics.height());
    y += linkMetrics.height() + 12;
    // Cleared on each layout, so that a rectangle left from an earlier one neither paints nor
    // takes clicks.
    _add = {};
    if (showsAddToContacts()) {
        _add = QRectF(x, y, inner, kPillHeight);
        y += kPillHeight + 8;
    }
    _block = QRectF(x, y, inner, kPillHeight);
    y += kPillHeight + kInner.bottom();
    _card = QRectF(left, kOuter.top(), cardWidth, y - kOuter.top());
    // Rounded up, as text heights are fractional and rounding down could cut the bottom margin.
    return qCeil(y + kOuter.bottom());
}

void ChatPeerCardItem::paint(QPainter &p, const HistoryPaintContext &context) const
{
    const bool dark = context.dark;
    const QColor accent = QColor::fromRgba(DesktopShellColors::accent);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor(0x1F, 0x2C, 0x34) : QColor(0xF0, 0xF2, 0xF5));
    p.drawRoundedRect(_card, 18, 18);

    const QString name = displayName();
    const QString url = _in.user.avatarUrl.value_or(QString());
    QImage picture;
    // Only a cached picture is drawn. When there is none it is requested, and this pass falls
    // through to the coloured circle with initials.
    if (!url.isEmpty() && context.images) {
        picture = context.images->cached(url, QSize(kAvatar, kAvatar));
        if (picture.isNull())
            context.images->request(url, QSize(kAvatar, kAvatar));
    }
    if (!picture.isNull()) {
        QPainterPath circle;
        circle.addEllipse(_avatar);
        p.setClipPath(circle);
        p.drawImage(_avatar, picture);
        p.setClipping(false);
    } else {
        p.setBrush(AvatarUtils::getColorForName(name));
        p.drawEllipse(_avatar);
        p.setFont(DesktopTypography::sansFont(600, 28));
        p.setPen(Qt::white);
        p.drawText(_avatar, Qt::AlignCenter, AvatarUtils::getInitials(name));
    }

    p.setPen(primaryInk(dark));
    drawElidedLine(p, _title.toRect(), Qt::AlignHCenter, titleText(), DesktopTypography::sansFont(700, 22));
    if (!_subtitle.isEmpty()) {
        p.setPen(secondaryInk(dark));
        drawElidedLine(p, _subtitle.toRect(), Qt::AlignHCenter, QStringLiteral("~") + name, DesktopTypography::sansFont(400, 15));
    }

    if (_in.isLoading) {
        p.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        const QRectF ring(_info.center().x() - 8, _info.top() + 1, 16, 16);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise. A phase of 0.25 gives
        // 1440, a quarter turn, and the minus sign below makes the ring turn clockwise.
        const int start = static_cast<int>(context.animationPhase * 360 * 16);
        p.drawArc(ring, -start, 270 * 16);
    } else {
        p.setFont(DesktopTypography::sansFont(400, kInfoSize));
        p.setPen(secondaryInk(dark));
        p.drawText(_info, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, infoText());
    }

    p.setPen(accent);
    p.setFont(DesktopTypography::sansFont(600, 14));
    ShellGlyphs::paint(p, ShellGlyph::shield, QRectF(_safety.left(), _safety.center().y() - 7, 14, 14), accent);
    p.drawText(_safety.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Safety tools"));

    const double r = kPillHeight / 2;
    if (!_add.isEmpty()) {
        p.setPen(QPen(accent, 1.2));
        p.setBrush(Qt::NoBrush);
        // Drawn in by 0.6, half the pen's width, so that the outline stays inside the rectangle.
        p.drawRoundedRect(_add.adjusted(0.6, 0.6, -0.6, -0.6), r, r);
        p.setFont(DesktopTypography::sansFont(600, 14));
        const double textWidth = QFontMetricsF(p.font()).horizontalAdvance(QStringLiteral("Add to contacts"));
        // Glyph (18), gap (8) and text are centred as one group, which is why the text starts 26
        // after `start`.
        const double start = _add.center().x() - (18 + 8 + textWidth) / 2;
        ShellGlyphs::paint(p, ShellGlyph::personAdd, QRectF(start, _add.center().y() - 9, 18, 18), accent);
        p.drawText(QRectF(start + 26, _add.top(), textWidth + 2, _add.height()), Qt::AlignVCenter, QStringLiteral("Add to contacts"));
    }
    // A copy, because the fill needs its own alpha while the icon and the text use the full red.
    QColor paleRed = kBlockRed;
    paleRed.setAlphaF(dark ? 0.18F : 0.10F);
    p.setPen(Qt::NoPen);
    p.setBrush(paleRed);
    p.drawRoundedRect(_block, r, r);
    p.setFont(DesktopTypography::sansFont(600, 14));
    p.setPen(kBlockRed);
    const double blockWidth = QFontMetricsF(p.font()).horizontalAdvance(QStringLiteral("Block"));
    const double blockStart = _block.center().x() - (18 + 8 + blockWidth) / 2;
    p.setPen(QPen(kBlockRed, 1.8));
    p.setBrush(Qt::NoBrush);
    const QRectF icon(blockStart + 1, _block.center().y() - 8, 16, 16);
    p.drawEllipse(icon);
    p.drawLine(QPointF(icon.left() + 3, icon.bottom() - 3), QPointF(icon.right() - 3, icon.top() + 3));
    p.drawText(QRectF(blockStart + 26, _block.top(), blockWidth + 2, _block.height()), Qt::AlignVCenter, QStringLiteral("Block"));
    p.restore();
}

// The buttons are tested before the card because they lie inside it; the other way round, every
// click on them would count as "card".
HistoryHit ChatPeerCardItem::hitTest(QPointF pos, bool) const
{
    for (const QString &name : {QStringLiteral("safety"), QStringLiteral("add"), QStringLiteral("block")})
        if (buttonRect(name).contains(pos))
            return {HistoryHit::Kind::Action, name};
    if (_card.contains(pos))
        return {HistoryHit::Kind::Action, QStringLiteral("card")};
    return {HistoryHit::Kind::Row};
}

void ChatPeerCardItem::activate(const HistoryHit &hit)
{
    // Points at the stored callback, so nothing is copied. It stays null for a hit with none of
    // these names, and an unset callback is skipped too.
    const std::function<void()> *action = nullptr;
    if (hit.value == u"safety")
        action = &_callbacks.onSafetyTools;
    else if (hit.value == u"add")
        action = &_callbacks.onAddToContacts;
    else if (hit.value == u"block")
        action = &_callbacks.onBlock;
    else if (hit.value == u"card")
        action = &_callbacks.onTap;
    if (action && *action)
        (*action)();
}
