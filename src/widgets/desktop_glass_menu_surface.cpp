/*
 * Builds a menu as a barrier over the whole window that holds a content widget with the panel of
 * rows and, when asked for, a bar of emoji buttons. The caller constructs the surface with a box
 * that is already placed, then calls open(), which animates a picture of the content before the
 * live widgets take over. Clicks on rows and buttons all run through choose(), which closes the
 * menu before it acts, while a press on the barrier only closes it. Rows and buttons paint
 * themselves and repaint when their ripple or animation changes.
 */
#include "widgets/desktop_glass_menu_surface.h"

#include "widgets/desktop_glass_panel.h"
#include "widgets/desktop_glass_placement.h"
#include "widgets/desktop_typography.h"
#include "widgets/ink_ripple.h"
#include "widgets/shell_glyphs.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr QRgb kDestructive = 0xFFEA4335;
constexpr int kReactionGap = 8;
constexpr int kMenuRadius = 18;
// Half of the bar's height of 56 - 8 = 48, which makes its ends full half circles.
constexpr int kReactionRadius = 24;

// The icon box of the more-reactions button and its ripple.
class MoreReactionsButton : public QAbstractButton {
public:
    MoreReactionsButton(bool dark, QWidget *parent) : QAbstractButton(parent), _dark(dark), _ripple(new InkRipple(this))
    {
        setObjectName(QStringLiteral("moreReactions"));
        setAccessibleName(QStringLiteral("More reactions"));
        setCursor(Qt::PointingHandCursor);
        connect(_ripple, &InkRipple::changed, this, qOverload<>(&QWidget::update));
    }
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ShellGlyphs::paint(p, ShellGlyph::addInCircle, QRectF(5, 5, 20, 20), QColor::fromRgba(_dark ? 0xB3FFFFFF : 0xFF54656F));
        _ripple->paint(p);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        QPainterPath shape;
        // The circle is larger than the 30 px button, whose edges cut it. The corners lie about 21
        // px from the centre, so the ripple leaves only their tips free.
        shape.addEllipse(QRectF(rect()).center(), 20, 20);
        _ripple->start(event->position(), shape, InkRipple::pressColor(_dark));
        QAbstractButton::mousePressEvent(event);
    }

private:
    bool _dark;
    InkRipple *_ripple;
};
} // namespace

DesktopGlassMenuRow::DesktopGlassMenuRow(const DesktopGlassMenuItem &item, bool dark, QWidget *parent)
    : QAbstractButton(parent), _item(item), _dark(dark), _ripple(new InkRipple(this))
{
    setAccessibleName(item.label);
    if (!item.isDivider)
        setCursor(Qt::PointingHandCursor);
    // A disabled row gets no clicks. Qt passes a press on it up to the panel, which accepts it, so
    // pressing a divider leaves the menu open.
    setEnabled(!item.isDivider);
    connect(_ripple, &InkRipple::changed, this, qOverload<>(&QWidget::update));
}

QSize DesktopGlassMenuRow::sizeHint() const
{
    // These heights must match the ones menuHeight() adds up in the placement code, since the
    // panel is sized from that sum and not from the rows.
    return {DesktopGlassPlacement::kMenuWidth, _item.isDivider ? kDividerHeight : kHeight};
}

QColor DesktopGlassMenuRow::labelColor() const
{
    // An explicit colour wins over the destructive red, which wins over the theme's default.
    // iconColor() keeps the same order and differs only in its default.
    if (_item.color)
        return *_item.color;
    if (_item.isDestructive)
        return QColor::fromRgba(kDestructive);
    return QColor::fromRgba(_dark ? 0xFFFFFFFF : 0xFF111B21);
}

QColor DesktopGlassMenuRow::iconColor() const
{
    if (_item.color)
        return *_item.color;
    if (_item.isDestructive)
        return QColor::fromRgba(kDestructive);
    return QColor::fromRgba(_dark ? 0xB3FFFFFF : 0xFF54656F);
}

void DesktopGlassMenuRow::mousePressEvent(QMouseEvent *event)
{
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    // The position is local to the row, as is the shape that bounds the ripple. The base class
    // must still get the press, or clicked() would never follow.
    _ripple->start(event->position(), shape, InkRipple::pressColor(_dark));
    QAbstractButton::mousePressEvent(event);
}

void DesktopGlassMenuRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_item.isDivider) {
        // The line takes the middle pixel of the 5 px row, with two empty pixels on either side.
        p.fillRect(QRect(12, 2, width() - 24, 1), QColor::fromRgba(_dark ? 0xFF2A3942 : 0xFFE9EDEF));
        return;
    }
    const QRectF iconBox(14, (height() - 22) / 2.0, 22, 22);
    // A given image takes precedence over a glyph. It is centred on the icon box at its own
    // logical size, not scaled to fit, while the source rectangle is in device pixels so that
    // high-density images are drawn whole.
    if (!_item.iconImage.isNull()) {
        const QSizeF size = _item.iconImage.deviceIndependentSize();
        p.drawPixmap(QRectF(iconBox.center() - QPointF(size.width() / 2, size.height() / 2), size), _item.iconImage,
                     QRectF(_item.iconImage.rect()));
    } else if (_item.icon) {
        ShellGlyphs::paint(p, *_item.icon, iconBox.adjusted(1, 1, -1, -1), iconColor());
    }
    // The icon box ends at 14 + 22 = 36, so text starts at 48. In a 248 px row that leaves 248 -
    // 14 - 48 = 186 px, and a longer label is elided.
    const int textLeft = static_cast<int>(iconBox.right()) + 12;
    const TextStyle style = DesktopTypography::_sans(labelColor(), 500, 14);
    p.setFont(style.font);
    p.setPen(style.color);
    const QRect textBox(textLeft, 7, width() - 14 - textLeft, height() - 14);
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(style.font).elidedText(_item.label, Qt::ElideRight, textBox.width()));
    // Painted last so that the ripple lies over the icon and the label.
    _ripple->paint(p);
}

DesktopGlassReactionButton::DesktopGlassReactionButton(QString emoji, QWidget *parent)
    : QAbstractButton(parent), _emoji(std::move(emoji)), _animation(new QVariantAnimation(this))
{
    setAccessibleName(_emoji);
    setCursor(Qt::PointingHandCursor);
    _animation->setDuration(120);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _scale = v.toDouble();
        update();
    });
}

void DesktopGlassReactionButton::scaleTo(double target)
{
    _animation->stop();
    // Starting from the current scale avoids a jump when the pointer leaves early: at 1.1 on the
    // way up, the button shrinks from 1.1 and not from 1.2.
    _animation->setStartValue(_scale);
    _animation->setEndValue(target);
    _animation->start();
}

void DesktopGlassReactionButton::enterEvent(QEnterEvent *event)
{
    scaleTo(1.2);
    QAbstractButton::enterEvent(event);
}

void DesktopGlassReactionButton::leaveEvent(QEvent *event)
{
    scaleTo(1.0);
    QAbstractButton::leaveEvent(event);
}

void DesktopGlassReactionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Moving the origin to the centre makes the emoji grow evenly to all sides; the text rectangle
    // below is centred on that origin to match.
    p.translate(QRectF(rect()).center());
    p.scale(_scale, _scale);
    QFont font = DesktopTypography::_sans(Qt::black, 400, 20).font;
    p.setFont(font);
    p.drawText(QRectF(-width() / 2.0, -height() / 2.0, width(), height()), Qt::AlignCenter, _emoji);
}

DesktopGlassMenuSurface::DesktopGlassMenuSurface(QWidget *window, Kind kind, QRect box, QList<DesktopGlassMenuItem> items,
                                                 DesktopGlassMenuOptions options, bool dark)
    : NavigatorSurface(window), _kind(kind), _box(box), _content(new QWidget(this)), _transition(new QVariantAnimation(this))
{
    setObjectName(kind == Kind::contextMenu ? QStringLiteral("desktopGlassContextMenu") : QStringLiteral("desktopGlassPopup"));
    setAccessibleName(accessibleBarrierLabel());
    setGeometry(window->rect());
    // The window's resize events are watched so that the barrier can keep covering it.
    window->installEventFilter(this);
    // The content reaches 40 px beyond the box on each side, because the panels' shadows are its
    // children too and would be cut off otherwise. With a box at (100, 200) the content sits at
    // (60, 160), and a panel at (40, 40) inside it lands on the box's corner.
    _content->setGeometry(box.adjusted(-DesktopGlassPanel::kShadowMargin, -DesktopGlassPanel::kShadowMargin, DesktopGlassPanel::kShadowMargin,
                                       DesktopGlassPanel::kShadowMargin));
    const int margin = DesktopGlassPanel::kShadowMargin;
    int top = margin;

    const bool withReactions = !options.quickReactions.isEmpty() && options.onQuickReaction;
    if (withReactions) {
        constexpr int kBarHeight = DesktopGlassPlacement::kReactionBarHeight - kReactionGap;
        _reactionBar = new DesktopGlassPanel(dark, kReactionRadius, true, true, _content);
        _reactionBar->setObjectName(QStringLiteral("reactionBar"));
        _reactionBar->setGeometry(margin, top, DesktopGlassPlacement::kReactionBarWidth, kBarHeight);
        auto *row = new QHBoxLayout(_reactionBar);
        row->setContentsMargins(10, 5, 10, 5);
        row->setSpacing(0);
        row->addStretch(1);
        for (const QString &emoji : options.quickReactions) {
            auto *button = new DesktopGlassReactionButton(emoji, _reactionBar);
            // The lambda holds its own copies of the emoji and the callback, as the options are
            // gone once the constructor returns.
            connect(button, &QAbstractButton::clicked, this, [this, emoji, pick = options.onQuickReaction] { choose([pick, emoji] { pick(emoji); }); });
            row->addWidget(button);
            row->addStretch(1);
        }
        if (options.onMoreReactions) {
            auto *more = new MoreReactionsButton(dark, _reactionBar);
            connect(more, &QAbstractButton::clicked, this, [this, more = options.onMoreReactions] { choose(more); });
            row->addWidget(more);
            row->addStretch(1);
        }
        // The menu panel starts 48 + 8 = 56 px lower, exactly the height contextMenuRect()
        // reserved for the bar.
        top += kBarHeight + kReactionGap;
    }

    const int menuHeight = DesktopGlassPlacement::menuHeight(items);
    _menuPanel = new DesktopGlassPanel(dark, kMenuRadius, true, true, _content);
    _menuPanel->setObjectName(QStringLiteral("menuPanel"));
    _menuPanel->setGeometry(margin, top, DesktopGlassPlacement::kMenuWidth, menuHeight);
    auto *column = new QVBoxLayout(_menuPanel);
    // The 4 px above and below make up the 8 px that menuHeight() adds to the rows.
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    for (const DesktopGlassMenuItem &item : items) {
        auto *row = new DesktopGlassMenuRow(item, dark, _menuPanel);
        row->setFixedHeight(row->sizeHint().height());
        // An entry without a callback still closes the menu, since choose() accepts an empty
        // function.
        if (!item.isDivider)
            connect(row, &QAbstractButton::clicked, this, [this, tap = item.onTap] { choose(tap); });
        column->addWidget(row);
    }
    column->addStretch(1);

    _transition->setDuration(kind == Kind::contextMenu ? 130 : 140);
    _transition->setStartValue(0.0);
    _transition->setEndValue(1.0);
    connect(_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _progress = v.toDouble();
        update();
    });
    // Dropping the picture stops paintEvent() from drawing, and showing the content in the same
    // step leaves no gap between the two.
    connect(_transition, &QVariantAnimation::finished, this, [this] {
        _progress = 1.0;
        _snapshot = QPixmap();
        _content->show();
        update();
    });
}

QString DesktopGlassMenuSurface::accessibleBarrierLabel() const
{
    return _kind == Kind::contextMenu ? QStringLiteral("Dismiss menu") : QStringLiteral("Dismiss");
}

void DesktopGlassMenuSurface::open()
{
    show();
    raise();
    // The appearance is played on a picture of the content; the live rows take over at its end.
    _content->ensurePolished();
    // The picture must be taken before the content is hidden. While it plays, the rows are not
    // there to be hit, so a press anywhere reaches the barrier and dismisses the menu.
    _snapshot = _content->grab();
    _content->hide();
    _progress = 0.0;
    _transition->start();
}

void DesktopGlassMenuSurface::choose(const std::function<void()> &action)
{
    // Once the menu is closed, by a choice or a dismissal, further clicks are ignored, so at most
    // one action runs.
    if (isClosed())
        return;
    // Closing first means that the action already finds this menu marked closed, for instance when
    // it opens another surface.
    markClosed();
    if (action)
        action();
}

void DesktopGlassMenuSurface::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from travelling on to the window below. Presses on a panel do
    // not get here, because the panel accepts them itself.
    event->accept();
    dismiss();
}

bool DesktopGlassMenuSurface::eventFilter(QObject *watched, QEvent *event)
{
    // Only the barrier follows the new size; the box and the content keep the place computed at
    // opening.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return NavigatorSurface::eventFilter(watched, event);
}

void DesktopGlassMenuSurface::paintEvent(QPaintEvent *)
{
    if (_snapshot.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(QEasingCurve(QEasingCurve::OutQuad).valueForProgress(_progress));
    const double from = _kind == Kind::contextMenu ? 0.94 : 0.96;
    // Halfway through, the cubic curve gives 0.875, so a context menu is drawn at 0.94 + 0.06 ×
    // 0.875 = 0.9925 of its size, while the opacity is 0.75.
    const double scale = from + (1.0 - from) * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(_progress);
    const QPointF origin = _kind == Kind::contextMenu ? QPointF(_box.topLeft()) : QPointF(_box.center().x(), _box.top());
    // Shifting to the origin, scaling and shifting back leaves that one point fixed, so the menu
    // seems to grow out of it.
    p.translate(origin);
    p.scale(scale, scale);
    p.translate(-origin);
    // A hidden widget keeps its geometry, so the picture lies exactly where the live content will
    // appear, shadow margin included.
    p.drawPixmap(_content->geometry().topLeft(), _snapshot);
}
