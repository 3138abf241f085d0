/*
 * Draws and wires the bar shown while messages are selected. The toolbar builds its pills and
 * cancel button once, and the callbacks it is given decide which pills exist and which may be
 * enabled; later changes of the count go through setSelectedCount(), which hands each pill its new
 * count and state. A pill measures its label and chip in sizeHint() and places the same parts by
 * hand in paintEvent(), so the insets in both must change together.
 */
#include "widgets/message_selection_toolbar.h"

#include "widgets/desktop_typography.h"
#include "widgets/ink_ripple.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr QRgb kBlue = 0xFF3390EC;
constexpr QRgb kChipBlue = 0xFF2B7CD3;
constexpr int kChipGap = 8;

TextStyle pillLabelStyle()
{
    return DesktopTypography::_sans(Qt::white, 600, 13, std::nullopt, 0.4);
}

TextStyle chipStyle()
{
    return DesktopTypography::_sans(Qt::white, 600, 12);
}

// Six pixels at each side of the digits and two above and below. Both sizeHint() and paintEvent()
// ask here, so the room reserved fits the chip drawn.
QSize chipSize(int count)
{
    const QFontMetrics metrics(chipStyle().font);
    return {metrics.horizontalAdvance(QString::number(count)) + 12, metrics.height() + 4};
}

// "CANCEL": a text button in the accent blue, as small as its text and insets.
class CancelButton : public QAbstractButton {
public:
    explicit CancelButton(QWidget *parent) : QAbstractButton(parent)
    {
        setText(QStringLiteral("CANCEL"));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(style().font);
        return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 16};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(style().font);
        p.setPen(style().color);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    static TextStyle style() { return DesktopTypography::_sans(QColor::fromRgba(kBlue), 600, 14, std::nullopt, 0.5); }
};
} // namespace

SelectionActionPill::SelectionActionPill(QString label, int count, bool enabled, QWidget *parent)
    : QAbstractButton(parent), _label(std::move(label)), _count(count), _ripple(new InkRipple(this))
{
    setAccessibleName(_label);
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // paintEvent() draws the ripple, so each change it reports has to repaint the pill.
    connect(_ripple, &InkRipple::changed, this, qOverload<>(&QWidget::update));
}

void SelectionActionPill::setCount(int count, bool enabled)
{
    _count = count;
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The count changes the width: 0 to 1 adds the chip and 9 to 10 widens it, so the layout must
    // ask for sizeHint() again; a repaint alone would keep the old size.
    updateGeometry();
    update();
}

QSize SelectionActionPill::sizeHint() const
{
    const QFontMetrics metrics(pillLabelStyle().font);
    // The 24 is a 12 px inset at each side. With a label 70 wide and a chip 20 wide the pill is 24
    // + 70 + 8 + 20 = 122, and the chip painted from x 90 ends at 110, leaving the right inset.
    int width = 24 + metrics.horizontalAdvance(_label);
    int height = metrics.height() + 16;
    if (_count > 0) {
        const QSize chip = chipSize(_count);
        width += kChipGap + chip.width();
        height = std::max(height, chip.height() + 16);
    }
    return {width, height};
}

void SelectionActionPill::mousePressEvent(QMouseEvent *event)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    _ripple->start(event->position(), shape, QColor::fromRgba(0x33FFFFFF));
    // The base class tracks the press; without this call the button would not emit clicked().
    QAbstractButton::mousePressEvent(event);
}

void SelectionActionPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor surface = QColor::fromRgba(kBlue);
    // Only the surface fades; the label and chip keep their own colours.
    if (!isEnabled())
        surface.setAlphaF(0.45f);
    p.setPen(Qt::NoPen);
    p.setBrush(surface);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    const TextStyle label = pillLabelStyle();
    p.setFont(label.font);
    p.setPen(label.color);
    const int labelWidth = QFontMetrics(label.font).horizontalAdvance(_label);
    p.drawText(QRect(12, 0, labelWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, _label);
    if (_count > 0) {
        const QSize chip = chipSize(_count);
        const QRectF box(12 + labelWidth + kChipGap, (height() - chip.height()) / 2.0, chip.width(), chip.height());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kChipBlue));
        p.drawRoundedRect(box, 10, 10);
        const TextStyle chipText = chipStyle();
        p.setFont(chipText.font);
        p.setPen(chipText.color);
        p.drawText(box, Qt::AlignCenter, QString::number(_count));
    }
    // Last, so the ripple lies over the label and chip.
    _ripple->paint(p);
}

MessageSelectionToolbar::MessageSelectionToolbar(int selectedCount, std::function<void()> onCancel, std::function<void()> onForward,
                                                 std::function<void()> onDelete, QWidget *parent)
    : QWidget(parent), _canDelete(static_cast<bool>(onDelete))
{
    setObjectName(QStringLiteral("messageSelectionToolbar"));
    const bool active = selectedCount > 0;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Tested once here, so the click handler can call onForward without a check.
    if (onForward) {
        _forward = new SelectionActionPill(QStringLiteral("FORWARD"), selectedCount, active, this);
        connect(_forward, &QAbstractButton::clicked, this, [onForward] { onForward(); });
        row->addWidget(_forward);
        row->addSpacing(8);
    }
    // Unlike FORWARD this pill is built even without its callback, and then stays disabled at
    // every count; _canDelete remembers that for setSelectedCount().
    _delete = new SelectionActionPill(QStringLiteral("DELETE"), selectedCount, active && onDelete, this);
    connect(_delete, &QAbstractButton::clicked, this, [onDelete] {
        if (onDelete)
            onDelete();
    });
    row->addWidget(_delete);
    row->addStretch(1);
    _cancel = new CancelButton(this);
    connect(_cancel, &QAbstractButton::clicked, this, [onCancel] {
        if (onCancel)
            onCancel();
    });
    row->addWidget(_cancel);
}

void MessageSelectionToolbar::setSelectedCount(int count)
{
    if (_forward)
        _forward->setCount(count, count > 0);
    _delete->setCount(count, count > 0 && _canDelete);
}
