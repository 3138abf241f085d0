/*
 * Draws one toast as a child widget of its host: a rounded pill with icon, wrapped message and
 * optional action, surrounded by a margin for the shadow. relayout measures the texts, stores
 * their rectangles relative to the pill body and places the widget near the host's bottom edge; it
 * runs on construction and on each host resize. Painting and hit testing both use those
 * rectangles. hideAnimated only plays the fade and slide, so whoever created the pill has to
 * remove it afterwards.
 */
#include "widgets/toast_pill.h"

#include "utils/text_cap.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
constexpr int kRadius = 12;
constexpr int kInsetH = 16;
constexpr int kInsetV = 12;
constexpr int kPillIconSize = 20;
constexpr int kIconGap = 10;
constexpr int kActionGap = 16;
constexpr int kSideMargin = 16;
constexpr int kBottomGap = 24;
// Used when an action brings no colour of its own.
constexpr QRgb kDefaultActionColor = 0xFF64B5F6;

TextStyle messageStyle()
{
    return DesktopTypography::_sans(Qt::white, 500, 14);
}

TextStyle actionStyle()
{
    return DesktopTypography::_sans(QColor::fromRgba(kDefaultActionColor), 600, 14);
}

// The offsets are fixed pixels from the centre and fit a 20 px box. Painter state is saved and
// restored, so pen and brush changes do not reach the text drawn next.
void paintIcon(QPainter &p, ToastIcon icon, const QRectF &box, const QColor &accent)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(accent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // The inset of 2 leaves a circle of radius 8 in a 20 px box, which keeps the 1.8 px stroke
    // inside.
    const QRectF ring = box.adjusted(2, 2, -2, -2);
    const QPointF c = box.center();
    switch (icon) {
    case ToastIcon::checkCircle: {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(ring);
        QPen tick(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        const QPointF pts[3] = {c + QPointF(-4, 0), c + QPointF(-1, 3), c + QPointF(4.5, -3)};
        p.drawPolyline(pts, 3);
        break;
    }
    case ToastIcon::infoOutline:
    case ToastIcon::errorOutline: {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
        const bool info = icon == ToastIcon::infoOutline;
        // "i" has its dot on top, "!" at the bottom.
        const double dotY = info ? -4 : 4;
        // Both signs share this code with the stroke mirrored: "i" runs from -0.5 to 4.5 below its
        // dot at -4, "!" from -4.5 to 0.5 above its dot at 4.
        p.drawLine(c + QPointF(0, info ? -0.5 : -4.5), c + QPointF(0, info ? 4.5 : 0.5));
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(c + QPointF(0, dotY), 1.2, 1.2);
        break;
    }
    case ToastIcon::warningTriangle: {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath tri;
        tri.moveTo(c.x(), box.top() + 2.5);
        tri.lineTo(box.right() - 1.5, box.bottom() - 3);
        tri.lineTo(box.left() + 1.5, box.bottom() - 3);
        tri.closeSubpath();
        p.drawPath(tri);
        p.drawLine(c + QPointF(0, -2.5), c + QPointF(0, 2));
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(c + QPointF(0, 4.8), 1.1, 1.1);
        break;
    }
    }
    p.restore();
}
} // namespace

// The host must not be null: it is the parent, the source of resize events and the measure for the
// layout. The message is capped before it is stored, so measuring, painting and the accessible
// name use the same text.
ToastPill::ToastPill(QWidget *host, QString message, ToastIcon icon, QColor accent, std::optional<ToastAction> action,
                     std::function<void()> dismiss)
    : QWidget(host), _message(capDisplayText(message)), _icon(icon), _accent(std::move(accent)), _action(std::move(action)),
      _dismiss(std::move(dismiss))
{
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(_message);
    host->installEventFilter(this);
    relayout();
}

// The visible body in widget coordinates, without the shadow margin on each side.
QRect ToastPill::pillRect() const
{
    return rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

QRect ToastPill::actionRect() const
{
    // The stored rectangle counts from the body's corner; mouse positions count from the widget's
    // corner, so it is shifted by the shadow margin.
    return _actionRect.translated(pillRect().topLeft());
}

QColor ToastPill::surface() const
{
    return QColor::fromRgba(DesktopTheme::isDark() ? 0xFF1E2428 : 0xFF32373A);
}

void ToastPill::relayout()
{
    const QWidget *host = parentWidget();
    // A host 400 px wide allows a pill of 368. Without an action 62 px go to insets, icon and gap,
    // leaving 306 for text; a 500 px message wraps at 306, while one of 200 takes 201 and the pill
    // shrinks to 263.
    const int maxWidth = std::max(120, host->width() - 2 * kSideMargin);
    const QFontMetrics messageMetrics(messageStyle().font);
    const QFontMetrics actionMetrics(actionStyle().font);
    const int actionWidth = _action ? actionMetrics.horizontalAdvance(_action->label) + 1 : 0;
    const int fixed = 2 * kInsetH + kPillIconSize + kIconGap + (_action ? kActionGap + actionWidth : 0);
    // The floor of 40 keeps some room for text when the action takes up most of a narrow pill,
    // even if the pill then exceeds maxWidth.
    const int available = std::max(40, maxWidth - fixed);
    const int natural = messageMetrics.horizontalAdvance(_message) + 1;
    const int textWidth = std::min(natural, available);
    // The tall rectangle leaves the height open, so the result is the real height of the wrapped
    // text.
    const QRect textBounds = messageMetrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, _message);
    // The tallest of icon, text and action sets the height, and each is centred in it: a 17 px
    // line gives 20, so the body is 44 px high with its insets.
    const int contentHeight = std::max({kPillIconSize, textBounds.height(), _action ? actionMetrics.height() : 0});
    const QSize body(fixed + textWidth, contentHeight + 2 * kInsetV);

    _textRect = QRect(kInsetH + kPillIconSize + kIconGap, kInsetV + (contentHeight - textBounds.height()) / 2, textWidth, textBounds.height());
    // QRect::right() is the last column inside the rectangle, hence the + 1 before the gap.
    _actionRect = _action ? QRect(_textRect.right() + 1 + kActionGap, kInsetV + (contentHeight - actionMetrics.height()) / 2, actionWidth,
                                  actionMetrics.height())
                          : QRect();

    const QSize full = body + QSize(2 * kShadowMargin, 2 * kShadowMargin);
    // Position and size include the shadow margin, but the body is what gets centred. In a host
    // 600 px high the bottom edge is 576, so a 44 px body starts at 532 and the widget one margin
    // above that.
    const int x = (host->width() - body.width()) / 2 - kShadowMargin;
    const int bottom = host->height() - kBottomGap; // no system inset on the desktop
    setGeometry(x, bottom - body.height() - kShadowMargin, full.width(), full.height());
}

void ToastPill::hideAnimated()
{
    // Only the first call starts the exit; repeated dismissals do not restart the fade.
    if (!_visible)
        return;
    _visible = false;
    _exitAnimation = new QVariantAnimation(this);
    _exitAnimation->setStartValue(0.0);
    _exitAnimation->setEndValue(1.0);
    _exitAnimation->setDuration(kExitMs);
    _exitAnimation->setEasingCurve(QEasingCurve::InCubic);
    // One value from 0 to 1 drives both fade and slide in paintEvent. At 1 the pill is fully
    // transparent but still exists.
    connect(_exitAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _exit = v.toDouble();
        update();
    });
    _exitAnimation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At exit 0.5 a 44 px body is half transparent and 7.7 px lower; at 1 it is invisible and 15.4
    // px lower.
    p.setOpacity(1.0 - _exit);
    const QRect body = pillRect();
    p.translate(0, 0.35 * body.height() * _exit);

    // A soft shadow: black at 25 % spread by stacked translucent rounded rects, offset 6 down.
    const QRectF shadowBase = QRectF(body).translated(0, 6);
    constexpr int kLayers = 8;
    for (int i = kLayers; i >= 1; --i) {
        // The spread goes from 8 px down to 1, each layer with an alpha of 7. The outer rim is
        // covered by one layer and the centre by all eight, which gives the soft edge; the corner
        // radius grows with the spread to keep the curves parallel.
        const double spread = 16.0 * i / kLayers / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, static_cast<int>(255 * 0.25 / kLayers)));
        p.drawRoundedRect(shadowBase.adjusted(-spread, -spread, spread, spread), kRadius + spread, kRadius + spread);
    }

    // The pen is still off from the shadow loop, so the body gets no outline.
    p.setBrush(surface());
    p.drawRoundedRect(body, kRadius, kRadius);

    // Moves the origin to the body's corner, from which the icon box and the stored text
    // rectangles are measured.
    p.translate(body.topLeft());
    paintIcon(p, _icon, QRectF(kInsetH, (body.height() - kPillIconSize) / 2.0, kPillIconSize, kPillIconSize), _accent);
    const TextStyle message = messageStyle();
    p.setFont(message.font);
    p.setPen(message.color);
    p.drawText(_textRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, _message);
    if (_action) {
        const TextStyle action = actionStyle();
        p.setFont(action.font);
        p.setPen(_action->color.value_or(action.color));
        p.drawText(_actionRect, Qt::AlignCenter, _action->label);
    }
}

void ToastPill::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the action reacts to clicks; the rest of the pill is inert.
    if (!_action || event->button() != Qt::LeftButton || !actionRect().contains(event->position().toPoint()))
        return;
    // Copies: the dismissal may delete this pill.
    const auto dismiss = _dismiss;
    const auto onPressed = _action->onPressed;
    // Dismissal comes first, so a toast shown by onPressed finds the active slot free and this
    // pill can still play its exit. The dismiss callback must be set, while onPressed may be
    // empty.
    dismiss();
    if (onPressed)
        onPressed();
}

bool ToastPill::eventFilter(QObject *watched, QEvent *event)
{
    // A resized host changes both the wrapping width and the position. The event is only observed
    // and still reaches the host.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}
