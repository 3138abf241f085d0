/*
 * Shows broadcast lists as painted cards and turns clicks on them into signals. The model hands
 * out the whole record under ListRole, and both the delegate's painting and the view's mouse
 * handling read it from there. The menu button is not a widget: menuButtonRect alone decides where
 * it lies, for painting, hit testing and menuButtonCentre, so a change there moves all three
 * together. A left release on a row emits either menuRequested or cardClicked.
 */
#include "features/broadcast_lists/ui/broadcast_list_cards.h"

#include "features/broadcast_lists/ui/broadcast_style.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kCardMargin = 12;
constexpr int kCardPadding = 14;
constexpr int kCardTextGap = 14;

} // namespace

void BroadcastListModel::setLists(QList<BroadcastList> lists)
{
    // The reset makes the view drop its old indexes and ask for the rows again, so the lists must
    // be replaced between the two calls.
    beginResetModel();
    _lists = std::move(lists);
    endResetModel();
}

int BroadcastListModel::rowCount(const QModelIndex &parent) const
{
    // The model is flat: a valid parent is a card, and a card has no children.
    return parent.isValid() ? 0 : int(_lists.size());
}

QVariant BroadcastListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _lists.size())
        return {};
    const BroadcastList &list = _lists.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return list.name;
    case Qt::AccessibleDescriptionRole: return countText(list.recipientCount);
    // Hands out a copy of the record, which needs BroadcastList declared as a metatype; the copy
    // stays good after a later setLists.
    case ListRole: return QVariant::fromValue(list);
    default: return {};
    }
}

QString BroadcastListModel::countText(qint64 count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" recipient") : QStringLiteral(" recipients"));
}

QSize BroadcastListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The half margin is the gap below the card. paint takes the same 6 pixels off the row's
    // bottom, which leaves the card kCardHeight tall.
    return {option.rect.width(), BroadcastStyle::kCardHeight + kCardMargin / 2};
}

QRect BroadcastListDelegate::menuButtonRect(const QRect &rowRect)
{
    const int size = BroadcastStyle::kMenuButtonSize;
    // The 8 pixels push the button into the card's padding, and paint insets the glyph by the same
    // 8, so the glyph's box ends exactly at the padding. In a row whose right() is 399 the glyph's
    // box ends at 399 - 12 - 14 = 373. Vertically the button is centred on the card, not on the
    // row with its gap.
    return {rowRect.right() - kCardMargin - kCardPadding - size + 8, rowRect.top() + (BroadcastStyle::kCardHeight - size) / 2, size, size};
}

void BroadcastListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const BroadcastList list = index.data(BroadcastListModel::ListRole).value<BroadcastList>();
    const BroadcastStyle style = BroadcastStyle::current();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(kCardMargin, 0, -kCardMargin, -kCardMargin / 2);
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    painter->fillPath(shape, (option.state & QStyle::State_MouseOver) ? style.hover : style.surface);

    const int radius = BroadcastStyle::kCardAvatarRadius;
    const QRect avatar(card.left() + kCardPadding, card.center().y() - radius, radius * 2, radius * 2);
    painter->setPen(Qt::NoPen);
    painter->setBrush(style.accent);
    painter->drawEllipse(avatar);
    // Inset by half a radius on each side, the glyph's box is one radius wide, half the circle's
    // diameter.
    ShellGlyphs::paint(*painter, ShellGlyph::megaphone, QRectF(avatar).adjusted(radius * 0.5, radius * 0.5, -radius * 0.5, -radius * 0.5), Qt::white);

    const QRect menu = menuButtonRect(option.rect);
    ShellGlyphs::paint(*painter, ShellGlyph::moreVertical, QRectF(menu).adjusted(8, 8, -8, -8), style.muted);

    const int left = avatar.right() + kCardTextGap;
    const int width = menu.left() - 8 - left;
    // An empty description counts as none, so it leaves no blank line in the card.
    const bool described = list.description && !list.description->isEmpty();
    QFont title = DesktopTypography::sansFont(500, 15);
    QFont body = DesktopTypography::sansFont(400, 13);
    QFont small = DesktopTypography::sansFont(400, 12);
    // The height of the whole text block, so that two lines and three are both centred. With line
    // heights of 20 (title), 18 (description) and 15 (count) it is 37 without a description and 57
    // with one, and the text starts 18 or 28 pixels above the card's centre.
    const int lines = QFontMetrics(title).height() + QFontMetrics(small).height() + (described ? QFontMetrics(body).height() + 2 : 0) + 2;
    int y = card.center().y() - lines / 2;
    painter->setPen(style.text);
    painter->setFont(title);
    painter->drawText(QRect(left, y, width, QFontMetrics(title).height()), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(title).elidedText(list.name, Qt::ElideRight, width));
    y += QFontMetrics(title).height() + 1;
    if (described) {
        painter->setPen(style.muted);
        painter->setFont(body);
        painter->drawText(QRect(left, y, width, QFontMetrics(body).height()), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(body).elidedText(*list.description, Qt::ElideRight, width));
        y += QFontMetrics(body).height() + 2;
    }
    painter->setPen(style.muted);
    painter->setFont(small);
    painter->drawText(QRect(left, y, width, QFontMetrics(small).height()), Qt::AlignLeft | Qt::AlignVCenter,
                      BroadcastListModel::countText(list.recipientCount));
    painter->restore();
}

BroadcastListView::BroadcastListView(QWidget *parent) : QListView(parent), _model(new BroadcastListModel(this))
{
    setObjectName(QStringLiteral("broadcastListView"));
    setModel(_model);
    setItemDelegate(new BroadcastListDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; padding-top: 8px; }"));
}

QPoint BroadcastListView::menuButtonCentre(int row) const
{
    // visualRect follows the scroll position, so the point holds only until the view scrolls or
    // changes size.
    return BroadcastListDelegate::menuButtonRect(visualRect(_model->index(row))).center();
}

void BroadcastListView::mouseReleaseEvent(QMouseEvent *event)
{
    // A row is larger than its card, so a release in the margin around the card counts as a click
    // on it too.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    // A copy, because a slot may replace the model's lists while the signal is being handled. The
    // base class is not called from here on, so the view's own clicked() is not emitted for these
    // releases.
    const BroadcastList list = index.data(BroadcastListModel::ListRole).value<BroadcastList>();
    if (BroadcastListDelegate::menuButtonRect(visualRect(index)).contains(event->position().toPoint()))
        Q_EMIT menuRequested(list, viewport()->mapToGlobal(event->position().toPoint()));
    else
        Q_EMIT cardClicked(list);
    event->accept();
}
