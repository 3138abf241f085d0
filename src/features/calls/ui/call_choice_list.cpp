/*
 * Paints a fixed-size column of choices by hand and turns mouse positions back into row numbers.
 * Drawing and hit testing both rest on kRowHeight, so a row is clicked where it is seen. Mouse
 * moves only change the hovered row and ask for a repaint; a left release over a row emits its
 * index. The static open() puts the list in a card inside a centred modal and links that signal to
 * the caller's function.
 */
#include "features/calls/ui/call_choice_list.h"

#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/desktop_typography.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

// Row look: the glyph's box, the check's, and the room around them.
struct CallChoiceLook {
    int width = 312;
    int glyph = 22;
    int padding = 12;
    int check = 18;
    QColor green{0x2E, 0xB8, 0x5C};
};
const CallChoiceLook kChoiceLook;

} // namespace

CallChoiceList::CallChoiceList(QList<CallChoice> choices, bool dark, QWidget *parent) : QWidget(parent), _choices(std::move(choices)), _dark(dark)
{
    // Without tracking, move events come only while a button is held, and the hover tint would not
    // follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // The size follows from the number of choices, which stays as given here: three choices make
    // 312 × 156.
    setFixedSize(sizeHint());
}

QSize CallChoiceList::sizeHint() const
{
    return {kChoiceLook.width, int(_choices.size()) * kRowHeight};
}

QRect CallChoiceList::rowRect(int row) const
{
    return {0, row * kRowHeight, width(), kRowHeight};
}

int CallChoiceList::rowAt(const QPoint &point) const
{
    // Integer division rounds towards zero, so y = -10 would also give row 0; hence the separate
    // test for y. With rows of 52, y = 51 is row 0 and y = 52 is row 1.
    const int row = point.y() / kRowHeight;
    return point.y() >= 0 && row < _choices.size() && rect().contains(point) ? row : -1;
}

void CallChoiceList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = _dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21);
    const QColor muted = _dark ? QColor(0x86, 0x96, 0xA0) : QColor(0x66, 0x77, 0x81);
    const QFont labelFont = DesktopTypography::sansFont(QFont::Normal, 15);
    const QFont detailFont = DesktopTypography::sansFont(QFont::Normal, 12);
    for (int row = 0; row < _choices.size(); ++row) {
        const CallChoice &choice = _choices.at(row);
        const QRect box = rowRect(row);
        if (row == _hovered)
            p.fillRect(box, _dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 12));
        const QRectF glyph(kChoiceLook.padding, box.center().y() - kChoiceLook.glyph / 2.0, kChoiceLook.glyph, kChoiceLook.glyph);
        CallControlButton::paintGlyph(p, choice.glyph, glyph, choice.current ? kChoiceLook.green : muted);
        const int textLeft = kChoiceLook.padding * 2 + kChoiceLook.glyph;
        // Room for the check is kept on every row, so labels are cut at the same width whether
        // current or not: 312 - 46 - 24 - 18 leaves 224.
        const int textWidth = box.width() - textLeft - kChoiceLook.padding * 2 - kChoiceLook.check;
        // paintGlyph() leaves its own pen on the painter, so the text colour has to be set after
        // it.
        p.setPen(ink);
        p.setFont(labelFont);
        const QFontMetrics labelMetrics(labelFont);
        const QString label = labelMetrics.elidedText(choice.label, Qt::ElideRight, textWidth);
        if (choice.detail.isEmpty()) {
            p.drawText(QRect(textLeft, box.top(), textWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        } else {
            p.drawText(QRect(textLeft, box.top() + 7, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter, label);
            p.setPen(muted);
            p.setFont(detailFont);
            p.drawText(QRect(textLeft, box.top() + 28, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter, choice.detail);
        }
        if (choice.current) {
            const qreal c = kChoiceLook.check;
            const QPointF at(box.right() - kChoiceLook.padding - c, box.center().y() - c / 2);
            p.setPen(QPen(kChoiceLook.green, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            // The three points are fractions of the check's box; at 18 pixels they are (2.7, 9.9),
            // (7.2, 14.4) and (16.2, 3.6).
            p.drawPolyline(QList<QPointF>{at + QPointF(c * 0.15, c * 0.55), at + QPointF(c * 0.4, c * 0.8), at + QPointF(c * 0.9, c * 0.2)});
        }
    }
}

void CallChoiceList::mouseMoveEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    // Moves within one row cost no repaint.
    if (row != _hovered) {
        _hovered = row;
        update();
    }
}

void CallChoiceList::leaveEvent(QEvent *)
{
    _hovered = -1;
    update();
}

void CallChoiceList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The place of the release decides, not that of the press: letting go outside the list gives
    // -1 and emits nothing.
    if (const int row = rowAt(event->position().toPoint()); row >= 0)
        emit chosen(row);
}

void CallChoiceList::open(QWidget *context, const QString &title, CallChoiceList *list, std::function<void(int row)> chosen)
{
    auto *card = new DesktopAlertCard(title);
    card->setObjectName(QStringLiteral("callChoiceCard"));
    card->setFixedWidth(360);
    card->addWidget(list, 4);
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    cancel->setObjectName(QStringLiteral("callChoiceCancel"));
    CentredModal *modal = CentredModal::open(context, card);
    // The modal is the context of both connections, so they end with it.
    QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    // The modal closes first, so what the choice opens is not covered by it.
    QObject::connect(list, &CallChoiceList::chosen, modal, [modal, chosen = std::move(chosen)](int row) {
        modal->finish(CentredModal::kNoAnswer);
        if (chosen)
            chosen(row);
    });
}
