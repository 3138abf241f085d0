/*
 * Draws the rows of search and picker lists and sorts the clicks on them. PickerRowList creates
 * the model and a delegate that refers to that same model and reads the PickerRow structs
 * directly, so fields such as the removable flag need no item roles. Callers replace the rows
 * through the model, whose reset makes the view lay out and paint anew. A click is reported as a
 * row number, which is good only until the rows are replaced.
 */
#include "features/search/ui/picker_row_list.h"

#include "utils/avatar_utils.h"
#include "utils/text_cap.h"
#include "widgets/chat_avatar_images.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

struct PickerRowMetrics {
    static constexpr int header = 34;
    static constexpr int entry = 60;
    static constexpr int twoLineEntry = 68;
    static constexpr int avatar = 40;
    static constexpr int sideMargin = 16;
    static constexpr int gap = 12;
    static constexpr int check = 18;
    static constexpr int remove = 36; // the "×" area at a removable row's end
};

// Without a given initial the trimmed title decides: " anna" gives "A", and a blank title gives
// "?".
QString initialOf(const PickerRow &row)
{
    if (!row.initial.isEmpty())
        return row.initial;
    const QString title = row.title.trimmed();
    return title.isEmpty() ? QStringLiteral("?") : title.left(1).toUpper();
}

} // namespace

void PickerRowModel::setRows(QList<PickerRow> rows)
{
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

void PickerRowModel::setChecked(int row, bool checked)
{
    // Only a row that has a check box in the other state changes, so repeating a call causes no
    // repaint; a row number out of range is ignored.
    if (row < 0 || row >= _rows.size() || !_rows[row].checked || *_rows[row].checked == checked)
        return;
    _rows[row].checked = checked;
    Q_EMIT dataChanged(index(row), index(row));
}

int PickerRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant PickerRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const PickerRow &row = _rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return row.title;
    // A row without a check box falls through to an invalid value, which stands for no check state
    // at all.
    if (role == Qt::CheckStateRole && row.checked)
        return *row.checked ? Qt::Checked : Qt::Unchecked;
    return {};
}

PickerRowDelegate::PickerRowDelegate(const PickerRowModel &model, ChatAvatarImages *pictures, bool dark, QObject *parent)
    : QStyledItemDelegate(parent), _model(model), _pictures(pictures), _dark(dark)
{
}

QSize PickerRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The height follows the row's data, not the font: a subtitleLines of 2 gives 68 only when
    // there is a subtitle to show, otherwise 60.
    const PickerRow &row = _model.rows().at(index.row());
    const int height = row.kind == PickerRow::Kind::header ? PickerRowMetrics::header
                       : row.subtitleLines > 1 && !row.subtitle.isEmpty() ? PickerRowMetrics::twoLineEntry
                                                                          : PickerRowMetrics::entry;
    return {option.rect.width(), height};
}

void PickerRowDelegate::paintAvatar(QPainter &p, const QRect &box, const PickerRow &row, double dpr) const
{
    // The picture stays null without a URL or an image source, and a null one falls through to the
    // initials below; the repaint on pictureReady brings another try.
    QImage picture;
    if (row.avatarUrl && _pictures)
        picture = _pictures->picture(*row.avatarUrl, dpr);
    QPainterPath circle;
    circle.addEllipse(box);
    if (!picture.isNull()) {
        p.save();
        p.setClipPath(circle);
        p.drawImage(box, picture);
        p.restore();
        return;
    }
    if (!row.avatarColour.isValid()) {
        p.drawImage(box, ChatAvatarImages::initials(capLineText(initialOf(row)), dpr));
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(row.avatarColour);
    p.drawPath(circle);
    p.setPen(Qt::white);
    p.setFont(DesktopTypography::sansFont(600, 16));
    p.drawText(box, Qt::AlignCenter, initialOf(row));
}

void PickerRowDelegate::paintCheck(QPainter &p, const QRect &box, bool checked) const
{
    const QColor accent = QColor::fromRgba(DesktopShellColors::accent);
    p.setPen(QPen(checked ? accent : QColor(_dark ? 0x8696A0 : 0x667781), 2));
    p.setBrush(checked ? accent : Qt::transparent);
    // The 2 px pen straddles its path, so an inset of 1 keeps the outline inside the box.
    p.drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 4, 4);
    if (!checked)
        return;
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF o = box.topLeft();
    const double s = box.width();
    // The corners are fractions of the box: at 18 px the tick runs from (4.5, 9.36) down to (7.74,
    // 12.6) and up to (13.68, 5.94).
    p.drawPolyline(QList<QPointF>{o + QPointF(s * 0.25, s * 0.52), o + QPointF(s * 0.43, s * 0.7), o + QPointF(s * 0.76, s * 0.33)});
}

void PickerRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const PickerRow &row = _model.rows().at(index.row());
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    // A header ends here with its own restore(), before hover, avatar and check box; each way out
    // of paint() has to balance the save() above.
    if (row.kind == PickerRow::Kind::header) {
        const TextStyle style = DesktopTypography::_sans(QColor::fromRgba(DesktopShellColors::accent), 600, 13);
        p.setFont(style.font);
        p.setPen(style.color);
        p.drawText(r.adjusted(PickerRowMetrics::sideMargin + 2, 8, -PickerRowMetrics::sideMargin, 0), Qt::AlignLeft | Qt::AlignVCenter, row.title);
        p.restore();
        return;
    }
    if (option.state & QStyle::State_MouseOver) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(_dark ? 0x0FFFFFFF : 0x0A000000));
        p.drawRoundedRect(r.adjusted(6, 2, -6, -2), 10, 10);
    }
    const QRect avatar(r.left() + PickerRowMetrics::sideMargin, r.top() + (r.height() - PickerRowMetrics::avatar) / 2, PickerRowMetrics::avatar,
                       PickerRowMetrics::avatar);
    paintAvatar(p, avatar, row, p.device()->devicePixelRatioF());
    // The edge the text may reach, which moves inwards with each item at the row's end. In a 400
    // px row starting at 0 it begins at 383; a check box takes 365 to 382 and leaves 353, so the
    // title, which starts at 67, gets 286 px.
    int right = r.right() - PickerRowMetrics::sideMargin;
    if (row.removable) {
        const QRect cross(r.right() - PickerRowMetrics::remove, r.top(), PickerRowMetrics::remove, r.height());
        p.setPen(DesktopTypography::listSubtitle(false, _dark).color);
        p.setFont(DesktopTypography::sansFont(400, 18));
        p.drawText(cross, Qt::AlignCenter, QStringLiteral("×"));
        right = cross.left() - PickerRowMetrics::gap;
    }
    if (row.checked) {
        const QRect check(right - PickerRowMetrics::check, r.top() + (r.height() - PickerRowMetrics::check) / 2, PickerRowMetrics::check,
                          PickerRowMetrics::check);
        paintCheck(p, check, *row.checked);
        right = check.left() - PickerRowMetrics::gap;
    }
    const int x = avatar.right() + PickerRowMetrics::gap;
    const int width = std::max(0, right - x);
    const TextStyle title = DesktopTypography::listTitle(false, _dark);
    const TextStyle subtitle = DesktopTypography::listSubtitle(false, _dark);
    // A subtitle gets at least one line even when subtitleLines is 0; without a subtitle the title
    // alone is centred.
    const int lines = row.subtitle.isEmpty() ? 0 : std::max(1, row.subtitleLines);
    const int textHeight = title.lineHeight() + (lines > 0 ? 3 + lines * subtitle.lineHeight() : 0);
    const int top = r.top() + (r.height() - textHeight) / 2;
    p.setFont(title.font);
    p.setPen(title.color);
    const QRect titleBox(x, top, width, title.lineHeight());
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(title.font).elidedText(capLineText(row.title), Qt::ElideRight, width));
    if (lines == 0) {
        p.restore();
        return;
    }
    p.setFont(subtitle.font);
    p.setPen(subtitle.color);
    const QFontMetrics metrics(subtitle.font);
    // The excerpt keeps to its lines: the last one is cut with an ellipsis.
    QString rest = capLineText(row.subtitle).simplified();
    for (int line = 0; line < lines && !rest.isEmpty(); ++line) {
        const QRect box(x, titleBox.bottom() + 3 + line * subtitle.lineHeight(), width, subtitle.lineHeight());
        QString shown = line + 1 == lines ? metrics.elidedText(rest, Qt::ElideRight, width) : rest;
        // Lines before the last break at a space: "hello big world" is tried whole, then as "hello
        // big", then as "hello". A single word that is too wide loses one character at a time, and
        // fit stops at 1 so that each pass uses up some text.
        if (line + 1 < lines) {
            int fit = static_cast<int>(rest.size());
            while (fit > 1 && metrics.horizontalAdvance(rest.left(fit)) > width)
                fit = rest.lastIndexOf(u' ', fit - 1) > 0 ? static_cast<int>(rest.lastIndexOf(u' ', fit - 1)) : fit - 1;
            shown = rest.left(fit);
        }
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, shown);
        rest = rest.mid(shown.size()).trimmed();
    }
    p.restore();
}

PickerRowList::PickerRowList(bool dark, ChatAvatarImages *pictures, QWidget *parent) : QListView(parent), _model(new PickerRowModel(this))
{
    setModel(_model);
    setItemDelegate(new PickerRowDelegate(*_model, pictures, dark, this));
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // Headers and entries differ in height, so the view has to ask sizeHint() for each row.
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The clicked signal carries only the index, so the x remembered from the press tells the "×"
    // from the rest of the row.
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (onRemove(index.row(), _pressX))
            Q_EMIT removeRequested(index.row());
        else
            activate(index.row());
    });
    // A picture may arrive after its row was painted; updating the viewport lets paintAvatar() ask
    // for it again.
    if (pictures)
        connect(pictures, &ChatAvatarImages::pictureReady, viewport(), qOverload<>(&QWidget::update));
}

void PickerRowList::activate(int row)
{
    const QList<PickerRow> &rows = _model->rows();
    if (row >= 0 && row < rows.size() && rows.at(row).kind == PickerRow::Kind::entry)
        Q_EMIT rowActivated(row);
}

bool PickerRowList::onRemove(int row, int x) const
{
    const QList<PickerRow> &rows = _model->rows();
    // The "×" area is the last 36 px over the row's full height: in a 400 px viewport, x from 364
    // on counts.
    return row >= 0 && row < rows.size() && rows.at(row).removable && x >= viewport()->width() - PickerRowMetrics::remove;
}

void PickerRowList::mousePressEvent(QMouseEvent *event)
{
    _pressX = event->position().toPoint().x();
    QListView::mousePressEvent(event);
}
