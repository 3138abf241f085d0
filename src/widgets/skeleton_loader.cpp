/*
 * Paints shimmering placeholder boxes and arranges them into rows that stand in for chats,
 * contacts and messages. Each box owns an animation that lives from show to hide and feeds
 * setSweep, which repaints with the gradient moved along. A box sized by window fraction gets its
 * width from sizeHint and watches the window for resizes, because its own layout would not ask
 * again. The row classes only build layouts; SkeletonList stacks rows from a factory inside a
 * scroll area.
 */
#include "widgets/skeleton_loader.h"

#include "widgets/desktop_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

SkeletonLoader::SkeletonLoader(double width, double height, double radius, QWidget *parent)
    : QWidget(parent), _width(width), _height(height), _radius(radius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Infinity marks a box that takes whatever width the layout has; a finite width is fixed and
    // comes from sizeHint.
    const bool fill = std::isinf(width);
    setSizePolicy(fill ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(std::lround(height)));
}

SkeletonLoader *SkeletonLoader::ofWindowWidth(double fraction, double height, double radius, QWidget *parent)
{
    auto *box = new SkeletonLoader(0, height, radius, parent);
    box->_windowFraction = fraction;
    return box;
}

// With a fraction the width is worked out anew on each call: 0.6 in a window 1000 px wide gives
// 600. A filling box reports 0, since infinity cannot be rounded to a pixel count, and relies on
// its expanding policy.
QSize SkeletonLoader::sizeHint() const
{
    double width = _width;
    if (_windowFraction > 0)
        width = _windowFraction * window()->width();
    else if (std::isinf(width))
        width = 0;
    return {static_cast<int>(std::lround(width)), static_cast<int>(std::lround(_height))};
}

void SkeletonLoader::setSweep(double value)
{
    _sweep = value;
    update();
}

void SkeletonLoader::showEvent(QShowEvent *event)
{
    // The window is looked up on show, because a box built before its row is placed may still have
    // another top-level widget. A box that is itself the window is left out, as its width would
    // depend on itself. Installing the same filter again on a later show does not double it.
    if (_windowFraction > 0 && window() != this) {
        window()->installEventFilter(this);
        updateGeometry();
    }
    if (!_animation) {
        _animation = new QVariantAnimation(this);
        // The position is in box widths and the band reaches 0.5 to each side, so it touches the
        // box only between -0.5 and 1.5. The rest of the range is a pause in plain base colour
        // between passes.
        _animation->setStartValue(-2.0);
        _animation->setEndValue(2.0);
        _animation->setDuration(1500);
        _animation->setEasingCurve(QEasingCurve::InOutSine);
        _animation->setLoopCount(-1);
        connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setSweep(v.toDouble()); });
        _animation->start();
    }
    QWidget::showEvent(event);
}

void SkeletonLoader::hideEvent(QHideEvent *event)
{
    // Hidden boxes cost no timer ticks. Clearing the pointer makes isAnimating() false and lets
    // the next show build a fresh animation starting at -2.
    delete _animation;
    _animation = nullptr;
    QWidget::hideEvent(event);
}

bool SkeletonLoader::eventFilter(QObject *watched, QEvent *event)
{
    // The fractional width has changed with the window, so the layout must drop its cached size
    // hint.
    if (watched == window() && event->type() == QEvent::Resize)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void SkeletonLoader::paintEvent(QPaintEvent *)
{
    const bool dark = DesktopTheme::isDark();
    const QColor base = QColor::fromRgba(dark ? 0xFF2A2A2A : 0xFFE0E0E0);
    const QColor highlight = QColor::fromRgba(dark ? 0xFF3A3A3A : 0xFFF5F5F5);
    QLinearGradient gradient(0, 0, width(), 0);
    // Setting a colour at an existing position replaces it, so the order of these three calls
    // matters. At sweep 0.5 the stops are base 0, highlight 0.5, base 1; at -2 all three land on 0
    // and the last one, base, wins.
    gradient.setColorAt(std::clamp(_sweep - 0.5, 0.0, 1.0), base);
    gradient.setColorAt(std::clamp(_sweep, 0.0, 1.0), highlight);
    gradient.setColorAt(std::clamp(_sweep + 0.5, 0.0, 1.0), base);
    // Stops clamped to the same end collapse; the ends must still show the base colour.
    if (_sweep - 0.5 > 0)
        gradient.setColorAt(0, base);
    if (_sweep + 0.5 < 1)
        gradient.setColorAt(1, base);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    // Limits the radius to half the shorter side, so a box 14 px high with radius 12 is drawn with
    // 7.
    const double r = std::min(_radius, std::min(width(), height()) / 2.0);
    p.drawRoundedRect(QRectF(rect()), r, r);
}

namespace {
QVBoxLayout *column(int spacing)
{
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}
} // namespace

SkeletonConversationItem::SkeletonConversationItem(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(12);
    row->addWidget(new SkeletonCircle(50, this));
    auto *lines = column(8);
    lines->addWidget(new SkeletonLoader(SkeletonLoader::kFill, 16, 4, this));
    // The alignment stops the layout from stretching the box over the whole column, so it keeps
    // the width from sizeHint.
    lines->addWidget(SkeletonLoader::ofWindowWidth(0.6, 14, 4, this), 0, Qt::AlignLeft);
    row->addLayout(lines, 1);
    auto *trailing = column(8);
    trailing->addWidget(new SkeletonLoader(40, 12, 4, this), 0, Qt::AlignRight);
    trailing->addWidget(new SkeletonCircle(20, this), 0, Qt::AlignRight);
    row->addLayout(trailing);
}

SkeletonContactItem::SkeletonContactItem(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(new SkeletonCircle(48, this));
    auto *lines = column(6);
    lines->addWidget(new SkeletonLoader(SkeletonLoader::kFill, 16, 4, this));
    lines->addWidget(SkeletonLoader::ofWindowWidth(0.4, 14, 4, this), 0, Qt::AlignLeft);
    row->addLayout(lines, 1);
}

SkeletonMessageBubble::SkeletonMessageBubble(bool own, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(4);
    // One's own message has no avatar or name line, so the bubble alone is added and the header
    // below is skipped.
    if (own) {
        layout->addWidget(SkeletonLoader::ofWindowWidth(0.5, 60, 12, this), 0, Qt::AlignRight);
        return;
    }
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new SkeletonCircle(24, this));
    header->addWidget(new SkeletonLoader(80, 12, 4, this));
    header->addStretch(1);
    layout->addLayout(header);
    layout->addWidget(SkeletonLoader::ofWindowWidth(0.6, 60, 12, this), 0, Qt::AlignLeft);
}

// The factory gets the row index and the content widget, which it should use as the parent. A
// count of 0 leaves an empty list.
SkeletonList::SkeletonList(const std::function<QWidget *(int, QWidget *)> &makeRow, int count, QWidget *parent) : QWidget(parent)
{
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *rows = column(0);
    content->setLayout(rows);
    for (int i = 0; i < count; ++i)
        rows->addWidget(makeRow(i, content));
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    rows->addStretch(1);
    // The content already has its layout and rows here, as QScrollArea expects; the scroll area
    // now owns it.
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    auto *layout = column(0);
    setLayout(layout);
    layout->addWidget(scroll);
}
