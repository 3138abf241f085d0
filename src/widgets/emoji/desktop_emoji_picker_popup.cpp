/*
 * Places a floating emoji picker in a window and runs its opening and closing. The popup widget
 * covers the whole window and acts as the click-catching barrier, with the glass panel and the
 * picker nested inside it. One animation drives both directions through applyProgress, forward on
 * opening and backward on dismiss. _closing, set before the backward run, tells the finished
 * handler whether to drop the fade effect or to call markClosed.
 */
#include "widgets/emoji/desktop_emoji_picker_popup.h"

#include "core/session/next_emission.h"
#include "widgets/desktop_glass_panel.h"
#include "widgets/emoji/emoji_picker_widget.h"
#include "widgets/theme_brightness.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int kRadius = 16;
constexpr int kFallbackLeft = 12;
constexpr int kFallbackBottom = 76;
// The panel rises by this share of its height while it fades in.
constexpr double kRise = 0.06;

QRegion roundedRegion(QSize size, int radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

QRect DesktopEmojiPickerPopup::panelRect(const std::optional<QRect> &anchor, QSize window)
{
    if (!anchor || anchor->isEmpty())
        return {kFallbackLeft, window.height() - kFallbackBottom - kHeight, kWidth, kHeight};
    const int centred = anchor->left() + anchor->width() / 2 - kWidth / 2;
    // For an anchor at left 600 and 40 px wide, centred is 430; in a 700 px window the right-hand
    // limit is 312 and wins. The left margin is applied last, so it also holds in a window too
    // narrow for the panel.
    const int left = std::max(kEdge, std::min(centred, window.width() - kWidth - kEdge));
    const int bottom = anchor->top() - kEdge;
    return {left, bottom - kHeight, kWidth, kHeight};
}

DesktopEmojiPickerPopup *DesktopEmojiPickerPopup::open(QWidget *context, QWidget *anchor, EmojiRecents &recents, std::function<void()> onBackspace,
                                                       std::function<void(const QString &)> onEmojiPicked)
{
    QWidget *window = context->window();
    std::optional<QRect> anchorBox;
    // A hidden or empty anchor counts as none, which sends panelRect to its fixed corner.
    if (anchor && anchor->isVisible() && !anchor->size().isEmpty())
        anchorBox = QRect(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    auto *popup = new DesktopEmojiPickerPopup(window, panelRect(anchorBox, window->size()), isDarkContext(context), recents, std::move(onBackspace),
                                              std::move(onEmojiPicked));
    // The static show of this class hides the inherited one, so the base class has to be named.
    popup->QWidget::show();
    popup->raise();
    popup->play(true);
    return popup;
}

QCoro::Task<> DesktopEmojiPickerPopup::show(QWidget *context, QWidget *anchor, EmojiRecents &recents, std::function<void()> onBackspace,
                                            std::function<void(const QString &)> onEmojiPicked)
{
    DesktopEmojiPickerPopup *popup = open(context, anchor, recents, std::move(onBackspace), std::move(onEmojiPicked));
    co_await NextEmission(popup, &NavigatorSurface::closed);
}

DesktopEmojiPickerPopup::DesktopEmojiPickerPopup(QWidget *window, QRect box, bool dark, EmojiRecents &recents, std::function<void()> onBackspace,
                                                 std::function<void(const QString &)> onEmojiPicked)
    : NavigatorSurface(window), _box(box), _panel(new DesktopGlassPanel(dark, kRadius, false, false, this)), _transition(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("desktopEmojiPickerPopup"));
    setAccessibleName(QStringLiteral("Dismiss emoji picker"));
    setGeometry(window->rect());
    window->installEventFilter(this);
    _panel->setObjectName(QStringLiteral("emojiPickerPanel"));
    _panel->setGeometry(_box);
    auto *column = new QVBoxLayout(_panel);
    column->setContentsMargins(1, 1, 1, 1);
    _picker = new EmojiPickerWidget(dark, recents, std::move(onEmojiPicked), std::move(onBackspace), _panel);
    _picker->setFixedHeight(kHeight - 2);
    // The picker paints a full rectangle that would cover the panel's rounded corners, so it is
    // masked. It lies 1 px inside the panel, which makes it 378 × 398 with radius 15, concentric
    // with the panel's 16.
    _picker->setMask(roundedRegion(QSize(kWidth - 2, kHeight - 2), kRadius - 1));
    column->addWidget(_picker);
    // The backdrop is grabbed while the panel is not drawn yet; it shows from then on.
    _panel->captureBackdrop();
    _panel->show();
    _transition->setDuration(kTransitionMs);
    _transition->setStartValue(0.0);
    _transition->setEndValue(1.0);
    connect(_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyProgress(v.toDouble()); });
    // Runs at the end of both directions. After opening, removing the effect deletes it and lets
    // the panel draw directly; play creates a new one for closing.
    connect(_transition, &QVariantAnimation::finished, this, [this] {
        if (_closing)
            markClosed();
        else
            _panel->setGraphicsEffect(nullptr);
    });
}

void DesktopEmojiPickerPopup::play(bool opening)
{
    _transition->stop();
    _transition->setDirection(opening ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    if (!_panel->graphicsEffect())
        _panel->setGraphicsEffect(new QGraphicsOpacityEffect(_panel));
    // Sets the first frame by hand, so the panel does not show in the wrong state before the
    // animation's first tick.
    applyProgress(opening ? 0.0 : 1.0);
    _transition->start();
}

void DesktopEmojiPickerPopup::applyProgress(double t)
{
    if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(_panel->graphicsEffect()))
        fade->setOpacity(QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t));
    // At t = 0 the panel sits 24 px low (0.06 × 400); at 0.5 OutCubic gives 0.875, leaving 3 px,
    // with opacity at 0.75. Counting from _box each time keeps rounding errors from adding up.
    const double rise = (1.0 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t)) * kRise * kHeight;
    _panel->move(_box.left(), _box.top() + static_cast<int>(std::lround(rise)));
}

void DesktopEmojiPickerPopup::dismiss()
{
    // A second click during the fade-out must not start it again.
    if (_closing || isClosed())
        return;
    _closing = true;
    play(false);
}

void DesktopEmojiPickerPopup::mousePressEvent(QMouseEvent *event)
{
    // Only the barrier gets here: clicks on the panel stop at the panel.
    event->accept();
    dismiss();
}

bool DesktopEmojiPickerPopup::eventFilter(QObject *watched, QEvent *event)
{
    // Keeps the barrier over the whole window; the panel stays at the box worked out on opening.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return NavigatorSurface::eventFilter(watched, event);
}
