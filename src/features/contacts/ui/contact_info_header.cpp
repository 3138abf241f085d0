/*
 * Paints a contact's card by hand (avatar, name, phone and presence), with a row of real buttons
 * laid over its lower part. setPerson stores the person and the moment to judge them at, and the
 * painting, the presence text and the height are worked out from those stored values.
 * heightForWidth adds up the same gaps and text heights that paintEvent walks down, so the two
 * must change together or the text runs into the buttons. Pictures are asked for while painting,
 * and the loader's ready signal brings the repaint that shows them.
 */
#include "features/contacts/ui/contact_info_header.h"

#include "core/media/image_loader.h"
#include "features/contacts/ui/contact_list_model.h"
#include "features/contacts/ui/last_seen_text.h"
#include "utils/avatar_utils.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QtMath>

namespace {

constexpr QRgb kHeaderGreen = 0xFF008069;
constexpr QRgb kQuickActionGreen = 0xFF00A884;
constexpr double kQuickActionHeight = 58; // a 26 px icon over a 12 px label
constexpr double kActionsGap = 16;

QFont headerFont(double px, int weight = QFont::Normal)
{
    QFont f(DesktopTypography::fontFamily());
    // Qt takes whole pixel sizes here, so a computed size is rounded: the initial in an avatar of
    // radius 42 asks for 33.6 and gets 34.
    f.setPixelSize(qRound(px));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QColor headerMuted(bool dark)
{
    return dark ? QColor(0xFF8696A0) : QColor(0, 0, 0, 138);
}

} // namespace

ContactInfoHeaderMetrics ContactInfoHeaderMetrics::forWidth(int width)
{
    // The limit itself takes the roomy set: a width of 399 gives a radius of 42, a width of 400
    // gives 50.
    if (width < kCompactBelow)
        return {42, 16, 12, 20, 13};
    return {50, 24, 16, 24, 14};
}

ContactInfoHeader::ContactInfoHeader(bool dark, ImageLoader *images, QWidget *parent)
    : QWidget(parent), _dark(dark), _images(images), _actions(new QWidget(this))
{
    setObjectName(QStringLiteral("contactInfoHeader"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(_actions);
    row->setContentsMargins(0, 0, 0, 0);
    const auto action = [this, row](ShellGlyph glyph, const QString &label) {
        auto *button = new QToolButton(_actions);
        button->setText(label);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(26, 26));
        button->setIcon(ShellGlyphs::pixmap(glyph, 26, QColor::fromRgba(kQuickActionGreen), devicePixelRatioF()));
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(headerFont(12, QFont::DemiBold));
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 10px; color: #00A884; padding: 4px 12px; }"
                                             "QToolButton:hover { background: rgba(0, 168, 132, 30); }"));
        // A stretch goes before each button and one more after the last, so the three buttons
        // share the free width as four equal gaps.
        row->addStretch();
        row->addWidget(button);
        return button;
    };
    _message = action(ShellGlyph::chatBubble, QStringLiteral("Message"));
    // Calls start from the call log and the chat's header; here they do nothing.
    action(ShellGlyph::phone, QStringLiteral("Audio"));
    action(ShellGlyph::videoCamera, QStringLiteral("Video"));
    row->addStretch();
    connect(_message, &QToolButton::clicked, this, &ContactInfoHeader::messageRequested);
    // A picture that is missing while painting is only requested there; without this repaint the
    // initial would stay until something else redrew the card.
    if (_images)
        connect(_images, &ImageLoader::ready, this, qOverload<>(&QWidget::update));
}

void ContactInfoHeader::setPerson(const User &user, bool savedMessages, const QDateTime &now)
{
    _user = user;
    _savedMessages = savedMessages;
    _now = now;
    // showsDetails reads _savedMessages, so the fields have to be set before this.
    _actions->setVisible(showsDetails());
    // Phone, presence and buttons change the height, so the layout has to ask heightForWidth
    // again.
    updateGeometry();
    placeActions();
    update();
}

QString ContactInfoHeader::presenceText() const
{
    if (!showsDetails())
        return {};
    // Online wins over a stored last-seen time. That time is told against _now, so the text does
    // not age until the next setPerson.
    if (_user.isOnline.value_or(false))
        return QStringLiteral("Online");
    if (_user.lastSeenAt)
        return QStringLiteral("Last seen ") + formatLastSeen(*_user.lastSeenAt, _now);
    return {};
}

int ContactInfoHeader::heightForWidth(int width) const
{
    const ContactInfoHeaderMetrics m = ContactInfoHeaderMetrics::forWidth(width);
    // At a width of 400 the fixed part is 24 * 2 + 50 * 2 + 16 = 164 px, plus one line for the
    // name; the buttons add 16 + 58 = 74 px.
    double h = m.padding * 2 + m.avatarRadius * 2 + m.avatarGap + QFontMetricsF(headerFont(m.namePx, QFont::DemiBold)).height();
    if (showsDetails()) {
        if (hasPhone())
            h += 4 + QFontMetricsF(headerFont(m.detailPx)).height();
        if (!presenceText().isEmpty())
            h += (_user.isOnline.value_or(false) ? 8 : 4) + QFontMetricsF(headerFont(m.detailPx)).height();
        h += kActionsGap + kQuickActionHeight;
    }
    return qCeil(h);
}

void ContactInfoHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeActions();
}

void ContactInfoHeader::placeActions()
{
    // The row hangs from the bottom edge: at a height of 300 with the roomy padding it starts at
    // 300 - 24 - 58 = 218.
    _actions->setGeometry(0, qRound(height() - metrics().padding - kQuickActionHeight), width(), qRound(kQuickActionHeight));
}

void ContactInfoHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ContactInfoHeaderMetrics m = metrics();
    const double r = m.avatarRadius;
    const QRectF avatar(width() / 2.0 - r, m.padding, 2 * r, 2 * r);
    QPainterPath circle;
    circle.addEllipse(avatar);
    const QString name = _savedMessages ? QStringLiteral("Saved Messages") : _user.name;
    if (_savedMessages) {
        QColor tint = QColor::fromRgba(kHeaderGreen);
        tint.setAlphaF(0.15);
        p.fillPath(circle, tint);
        const double icon = 0.88 * r;
        ShellGlyphs::paint(p, ShellGlyph::pin, QRectF(avatar.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)), QColor::fromRgba(kHeaderGreen));
    } else {
        QImage picture;
        // Counted in device pixels: a radius of 50 at a pixel ratio of 2 asks for 200 x 200.
        const QSize decode = (QSizeF(2 * r, 2 * r) * devicePixelRatioF()).toSize();
        if (_images && _user.avatarUrl && !_user.avatarUrl->isEmpty()) {
            picture = _images->cached(*_user.avatarUrl, decode);
            if (picture.isNull())
                _images->request(*_user.avatarUrl, decode);
        }
        if (!picture.isNull()) {
            p.setClipPath(circle);
            // The picture fills the circle and keeps its shape: 200 x 100 in a 100 px avatar stays
            // 200 x 100, centred, and the clip drops 50 px on each side.
            const QSizeF cover = QSizeF(picture.size()).scaled(avatar.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(avatar.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), picture);
            // Otherwise the text below would be clipped to the circle and vanish.
            p.setClipping(false);
        } else {
            p.fillPath(circle, AvatarUtils::getColorForName(name));
            p.setPen(Qt::white);
            p.setFont(headerFont(0.8 * r, QFont::Medium));
            p.drawText(avatar, Qt::AlignCenter, ContactRowDelegate::initial(name));
        }
    }
    const double textWidth = width() - 2 * m.padding;
    double y = avatar.bottom() + m.avatarGap;
    // Draws one centred line and moves y below it, so calls must come in top-to-bottom order.
    const auto line = [&](const QString &text, const QFont &font, const QColor &colour, double indent = 0) {
        const QFontMetricsF metrics(font);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QRectF(m.padding + indent, y, textWidth - indent, metrics.height()), Qt::AlignCenter,
                   metrics.elidedText(text, Qt::ElideRight, textWidth - indent));
        y += metrics.height();
    };
    line(name, headerFont(m.namePx, QFont::DemiBold), _dark ? QColor(0xFFE9EDEF) : QColor(0, 0, 0, 222));
    if (!showsDetails())
        return;
    if (hasPhone()) {
        y += 4;
        line(*_user.phone, headerFont(m.detailPx), headerMuted(_dark));
    }
    const QString presence = presenceText();
    if (presence.isEmpty())
        return;
    // These gaps, like the 4 above the phone, are repeated in heightForWidth.
    y += _user.isOnline.value_or(false) ? 8 : 4;
    if (_user.isOnline.value_or(false)) {
        const QFont font = headerFont(m.detailPx);
        const double textW = QFontMetricsF(font).horizontalAdvance(presence);
        // Dot and text are centred as one: 8 px of dot and 4 of gap make the 12. With a 48 px text
        // at a width of 400, left is 200 - 30 = 170 and the text starts at 182.
        const double left = width() / 2.0 - (textW + 12) / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kHeaderGreen));
        p.drawEllipse(QRectF(left, y + QFontMetricsF(font).height() / 2 - 4, 8, 8));
        p.setFont(font);
        p.setPen(QColor::fromRgba(kHeaderGreen));
        p.drawText(QRectF(left + 12, y, textW + 2, QFontMetricsF(font).height()), Qt::AlignLeft | Qt::AlignVCenter, presence);
    } else {
        line(presence, headerFont(m.detailPx - 1), headerMuted(_dark));
    }
}
