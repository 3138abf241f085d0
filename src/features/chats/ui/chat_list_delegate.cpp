/*
 * Lays out and paints one chat row from its prepared ChatListRow, without changing the model.
 * Painting and the menu's hit area both go through layout(), which turns the content rectangle,
 * the row's data and the hover state into the place of each part. paintContent then draws those
 * parts: avatar, pin, title, dot, time, the second line and the badge. The second line is the
 * activity text, a cross-fade of two previews or the plain preview, in that order of preference.
 * Text styles are built once, and drawn initials are cached between paints.
 */
#include "features/chats/ui/chat_list_delegate.h"

#include "core/models/send_state.h"

#include "widgets/chat_avatar_images.h"
#include "widgets/desktop_chat_list_item_shell.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/kept_lines.h"
#include "widgets/shell_glyphs.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace {
constexpr int kTextGap = 14;       // avatar to text
constexpr int kPinSize = 12;
constexpr int kPinGap = 4;
constexpr int kDotGap = 5;
constexpr int kDotSize = 7;
constexpr int kTimeGap = 6;
constexpr int kLineGap = 3;
constexpr int kBadgeGap = 6;
constexpr int kBadgePadding = 6;
constexpr int kStatusIconSize = 13;
constexpr int kActivityIconSize = 13;
constexpr int kActivityIconGap = 4;
constexpr int kStatusIconGap = 3;
// Both colours are written as ARGB with full alpha, because QColor::fromRgba takes the alpha from
// the value.
constexpr QRgb kBadgeGreen = 0xFF25D366;
constexpr QRgb kFailedRed = 0xFFFF5252;

struct StatusIcon {
    ShellGlyph glyph;
    QColor color;
};

// Picks the delivery icon for a stored status text. A text that yields no state compares unequal
// to Failed, Sent and Read, so unless it counts as waiting it ends at the last return with the
// grey double check.
StatusIcon statusIcon(const QString &status, const QColor &grey)
{
    const std::optional<SendState> state = sendStateFromText(status);
    if (isWaitingToSend(state))
        return {ShellGlyph::clock, grey};
    if (state == SendState::Failed)
        return {ShellGlyph::errorOutline, QColor::fromRgba(kFailedRed)};
    if (state == SendState::Sent)
        return {ShellGlyph::check, grey};
    if (state == SendState::Read)
        return {ShellGlyph::doubleCheck, QColor::fromRgba(DesktopShellColors::accent)};
    return {ShellGlyph::doubleCheck, grey};
}

QRect contentOf(const QRect &row)
{
    return DesktopChatListItemShell::contentRect(row);
}

} // namespace

// Builds the read and unread style sets up front, so a paint just picks one by reference. They
// depend on `dark`, and this class does not rebuild them later.
ChatListDelegate::ChatListDelegate(bool dark, ChatAvatarImages *avatars, QObject *parent)
    : DesktopChatListItemDelegate(dark, parent),
      _read{DesktopTypography::listTitle(false, dark), DesktopTypography::listSubtitle(false, dark), DesktopTypography::listTime(false, dark)},
      _unread{DesktopTypography::listTitle(true, dark), DesktopTypography::listSubtitle(true, dark), DesktopTypography::listTime(true, dark)},
      _badge(DesktopTypography::_sans(Qt::white, 600, 11)),
      _avatars(avatars)
{
}

QSize ChatListDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {0, kRowHeight};
}

ChatListRowGeometry ChatListDelegate::geometry(const QRect &row, const ChatListRow &data, bool hovered) const
{
    return layout(contentOf(row), data, hovered);
}

// Computes the row from the outside in: the avatar at the left, the time column at the right, then
// the title and second line in what is left between them. The optional parts stay empty when the
// row does not show them, and the painter skips them on that basis.
ChatListRowGeometry ChatListDelegate::layout(const QRect &content, const ChatListRow &data, bool hovered) const
{
    const Styles &styles = stylesFor(data.unread());
    ChatListRowGeometry g;
    g.avatar = QRect(content.left(), content.top() + (content.height() - DesktopListAvatar::kSize) / 2, DesktopListAvatar::kSize,
                     DesktopListAvatar::kSize);
    const QRect text = content.adjusted(DesktopListAvatar::kSize + kTextGap, 0, 0, 0);
    // The time column comes first because the title ends at its left edge, and the chevron's place
    // is derived from it.
    g.timeColumn = DesktopChatListTimeMenuColumn::rect(text, styles.time, data.time);
    g.chevron = DesktopChatListTimeMenuColumn::chevronRect(g.timeColumn, styles.time, hovered, true);

    const int titleHeight = styles.title.lineHeight();
    int x = text.left();
    if (data.pinned) {
        g.pin = QRect(x, text.top() + (titleHeight - kPinSize) / 2, kPinSize, kPinSize);
        x += kPinSize + kPinGap;
    }
    const int titleRight = g.timeColumn.left() - kTimeGap;
    // Room for the dot is taken from the name before it is elided, so a long name cannot push the
    // dot into the time.
    const int dotRoom = data.online ? kDotGap + kDotSize : 0;
    // The layout's fractional advance, rounded up, so a name that fits is never elided.
    const int advance = static_cast<int>(std::ceil(shapedWidth(data.name, styles.title.font))) + 1;
    // With x at 116, the title's right limit at 294 and 12 px kept for the dot, the name may take
    // 166 px. A name measuring 80.2 px asks for 82 and gets it; one of 300 px is cut to 166 and
    // elided. The outer max keeps a very narrow row from giving a negative width.
    const int nameWidth = std::max(0, std::min(advance, titleRight - x - dotRoom));
    g.title = QRect(x, text.top(), nameWidth, titleHeight);
    // The dot follows the end of the name itself, not the edge of the column. QRect::right() is
    // the last pixel inside the rectangle, hence the + 1.
    if (data.online)
        g.onlineDot = QRect(g.title.right() + 1 + kDotGap, text.top() + (titleHeight - kDotSize) / 2, kDotSize, kDotSize);

    const int lineTop = text.top() + titleHeight + kLineGap;
    const int lineHeight = styles.subtitle.lineHeight();
    // While the chevron shows under the time, the badge steps aside for it.
    int right = g.chevron ? g.chevron->left() - kBadgeGap : text.right() + 1;
    if (data.unread()) {
        // A 7 px digit plus 12 px of padding makes 19, raised to the minimum of 20, which equals
        // the height and gives a circle. A 28 px "999+" gives a 40 px pill.
        const int width = std::max(kBadgeMinSize, QFontMetrics(_badge.font).horizontalAdvance(data.badgeText()) + 2 * kBadgePadding);
        g.badge = QRect(right - width, lineTop + (lineHeight - kBadgeMinSize) / 2, width, kBadgeMinSize);
        right = g.badge->left() - kBadgeGap;
    }
    // The second line starts under the pin, not after it, and ends before the badge or chevron.
    // Its width stops at zero when these leave no room.
    g.subtitle = QRect(text.left(), lineTop, std::max(0, right - text.left()), lineHeight);
    return g;
}

// Uses the same layout as painting, so the clickable area stays on the painted chevron. An index
// that is not a row of a ChatListModel has no chevron.
std::optional<QRect> ChatListDelegate::menuChevronRect(const QRect &row, const QModelIndex &index, bool hovered) const
{
    const ChatListRow *data = ChatListModel::rowOf(index);
    if (!data)
        return std::nullopt;
    return geometry(row, *data, hovered).chevron;
}

QImage ChatListDelegate::avatarFor(const ChatListRow &row, double devicePixelRatio) const
{
    // A null picture falls through to the initials. Nothing is remembered about the miss, so the
    // next paint asks for the picture again.
    if (_avatars && row.avatarUrl && !row.avatarUrl->isEmpty()) {
        const QImage picture = _avatars->picture(*row.avatarUrl, devicePixelRatio);
        if (!picture.isNull())
            return picture;
    }
    // The pixel ratio is part of the key, so a window moved to a screen with another scale gets
    // sharp initials of its own. Rows with the same name share one image.
    const QString key = row.name + u'@' + QString::number(devicePixelRatio);
    auto it = _initials.constFind(key);
    if (it == _initials.cend())
        it = _initials.insert(key, ChatAvatarImages::initials(row.name, devicePixelRatio));
    return *it;
}

void ChatListDelegate::paintPreview(QPainter &painter, const QRect &box, const ChatListRow::PreviewLine &line, const TextStyle &style) const
{
    QRect textBox = box;
    if (line.fromMe && line.outgoingStatus && !line.outgoingStatus->isEmpty()) {
        // The grey comes from the read style even in an unread row, so the icon keeps its tone
        // while the text beside it changes.
        const StatusIcon icon = statusIcon(*line.outgoingStatus, _read.subtitle.color);
        const QRectF iconBox(box.left(), box.top() + (box.height() - kStatusIconSize) / 2.0, kStatusIconSize, kStatusIconSize);
        ShellGlyphs::paint(painter, icon.glyph, iconBox, icon.color);
        textBox.setLeft(box.left() + kStatusIconSize + kStatusIconGap);
    }
    // simplified() turns line breaks and runs of spaces into single spaces, which keeps a
    // multi-line message on one line.
    painter.setPen(style.color);
    drawElidedLine(painter, textBox, Qt::AlignLeft, line.text.simplified(), style.font);
}

// "recording audio..." (after a microphone) or "typing...", in the accent colour and italic.
void ChatListDelegate::paintActivity(QPainter &painter, const QRect &box, const ChatListRow &row) const
{
    const QColor accent = QColor::fromRgba(DesktopShellColors::accent);
    QRect textBox = box;
    if (row.activity == ChatListRow::Activity::recording) {
        const QRectF iconBox(box.left(), box.top() + (box.height() - kActivityIconSize) / 2.0, kActivityIconSize, kActivityIconSize);
        ShellGlyphs::paint(painter, ShellGlyph::microphone, iconBox, accent);
        textBox.setLeft(box.left() + kActivityIconSize + kActivityIconGap);
    }
    // The activity text takes the unread font whether or not the row is unread; italics go on a
    // copy, so the shared style stays as it was.
    QFont font = _unread.subtitle.font;
    font.setItalic(true);
    painter.setPen(accent);
    drawElidedLine(painter, textBox, Qt::AlignLeft, row.activityText(), font);
}

void ChatListDelegate::paintContent(QPainter &painter, const QRect &content, const QModelIndex &index, bool hovered) const
{
    const ChatListRow *data = ChatListModel::rowOf(index);
    if (!data)
        return;
    const bool unread = data->unread();
    const Styles &styles = stylesFor(unread);
    const ChatListRowGeometry g = layout(content, *data, hovered);
    // The ratio belongs to the device being painted on, so the avatar is fetched at that device's
    // resolution.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    DesktopListAvatar::paint(painter, g.avatar.topLeft(), avatarFor(*data, ratio), selectedAmount(data->selected), isDark());

    const QColor accent = QColor::fromRgba(DesktopShellColors::accent);
    if (g.pin)
        ShellGlyphs::paint(painter, ShellGlyph::pin, QRectF(*g.pin), accent);
    painter.setPen(styles.title.color);
    drawElidedLine(painter, g.title, Qt::AlignLeft, data->name, styles.title.font);
    if (g.onlineDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(QRectF(*g.onlineDot));
    }
    DesktopChatListTimeMenuColumn::paint(painter, g.timeColumn, data->time, styles.time, hovered, true, isDark());

    // The cast needs no check: rowOf returned a row above, which it does just for an index of a
    // ChatListModel.
    const double progress = qobject_cast<const ChatListModel *>(index.model())->fadeProgress(*data);
    if (data->activity != ChatListRow::Activity::none) {
        paintActivity(painter, g.subtitle, *data);
    } else if (data->fadingFrom && progress < 1.0) {
        // Halfway through the fade, progress 0.5 eases to 0.875, so the old line is drawn at 12.5%
        // and the new one at 87.5%. Both are scaled by the opacity the painter arrived with, which
        // is put back afterwards so the badge is not drawn faded.
        const double shown = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress);
        const double before = painter.opacity();
        painter.setOpacity(before * (1.0 - shown));
        paintPreview(painter, g.subtitle, *data->fadingFrom, styles.subtitle);
        painter.setOpacity(before * shown);
        paintPreview(painter, g.subtitle, data->previewLine(), styles.subtitle);
        painter.setOpacity(before);
    } else {
        paintPreview(painter, g.subtitle, data->previewLine(), styles.subtitle);
    }

    if (g.badge) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kBadgeGreen));
        // Half the height as radius gives fully round ends at whatever width the text needs.
        const double radius = g.badge->height() / 2.0;
        painter.drawRoundedRect(QRectF(*g.badge), radius, radius);
        painter.setPen(_badge.color);
        drawShapedLine(painter, QRectF(*g.badge), Qt::AlignHCenter, data->badgeText(), _badge.font);
    }
}
