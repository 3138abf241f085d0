/*
 * Lets the user tick people in a list that starts with given recipients and grows by pages from a
 * contact directory. RecipientRowsModel holds both the rows and the ticked user ids; the view
 * turns a click into a toggle on the model, and the delegate paints what the model's roles answer.
 * The picker seeds the model first and then loads pages in a coroutine, one at a time, dropping
 * people who already have a row. What is visible is worked out in showState from the loading flag,
 * the last error and the row count, so it has to run after these change.
 */
#include "features/broadcast_lists/ui/recipient_picker.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "features/broadcast_lists/ui/broadcast_style.h"
#include "widgets/desktop_typography.h"
#include "widgets/progress_ring.h"
#include "widgets/shell_glyphs.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The delegate asks for these through index.data() and RecipientRowsModel::data answers them, so a
// new role needs both ends.
enum RecipientRole { RecipientCheckedRole = Qt::UserRole + 1, RecipientPhoneRole };

// A row: the check box, the initial in a circle, the name and the number under it.
class RecipientRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), BroadcastStyle::kRowHeight};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const BroadcastStyle style = BroadcastStyle::current();
        const QString name = index.data(Qt::DisplayRole).toString();
        const QString phone = index.data(RecipientPhoneRole).toString();
        const bool checked = index.data(RecipientCheckedRole).toBool();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect;
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(row, style.hover);
        // QRect::right() is left + width - 1: with the row at 0 the box covers 8 to 25, and the
        // circle below starts at 25 + 14 = 39.
        const QRect box(row.left() + 8, row.center().y() - 9, 18, 18);
        painter->setPen(QPen(checked ? style.accent : style.muted, 2));
        painter->setBrush(checked ? style.accent : Qt::transparent);
        // The pen is 2 wide and centred on the outline, so one pixel of inset keeps the stroke
        // inside the 18 pixel box.
        painter->drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 3, 3);
        if (checked)
            ShellGlyphs::paint(*painter, ShellGlyph::check, QRectF(box).adjusted(2, 2, -2, -2), Qt::white);
        const int radius = BroadcastStyle::kRowAvatarRadius;
        const QRect avatar(box.right() + 14, row.center().y() - radius, radius * 2, radius * 2);
        painter->setPen(Qt::NoPen);
        // QColor::lighter takes a percentage, and a factor below 100 darkens: 80 gives a deeper
        // accent in the dark theme, 130 a brighter one in the light theme.
        painter->setBrush(style.accent.lighter(style.dark ? 80 : 130));
        painter->drawEllipse(avatar);
        painter->setPen(Qt::white);
        painter->setFont(DesktopTypography::sansFont(600, radius * 0.8));
        painter->drawText(avatar, Qt::AlignCenter, name.left(1).toUpper());
        const int left = avatar.right() + 12;
        const int width = row.right() - 8 - left;
        const QFont title = DesktopTypography::sansFont(500, 14);
        const QFont small = DesktopTypography::sansFont(400, 12);
        const int titleHeight = QFontMetrics(title).height();
        // Without a number the second line has no height, so the name alone is centred in the row.
        // The list's own recipients are added without a phone and look like this until the picker
        // is rebuilt.
        const int smallHeight = phone.isEmpty() ? 0 : QFontMetrics(small).height();
        int y = row.center().y() - (titleHeight + smallHeight) / 2;
        painter->setPen(style.text);
        painter->setFont(title);
        painter->drawText(QRect(left, y, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(title).elidedText(name, Qt::ElideRight, width));
        if (!phone.isEmpty()) {
            y += titleHeight;
            painter->setPen(style.muted);
            painter->setFont(small);
            painter->drawText(QRect(left, y, width, smallHeight), Qt::AlignLeft | Qt::AlignVCenter, phone);
        }
        painter->restore();
    }
};

// A list view that toggles the row it is clicked on and grows to show every row.
class RecipientRowsView : public QListView {
public:
    explicit RecipientRowsView(RecipientRowsModel *model, QWidget *parent) : QListView(parent), _model(model)
    {
        setObjectName(QStringLiteral("recipientRows"));
        setModel(model);
        // A view does not take ownership of its delegate, so the parent given here is what deletes
        // it.
        setItemDelegate(new RecipientRowDelegate(this));
        setFrameShape(QFrame::NoFrame);
        setMouseTracking(true);
        // Ticks live in the model's list of ids; the view's own selection would be a second,
        // competing state.
        setSelectionMode(QAbstractItemView::NoSelection);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setUniformItemSizes(true);
        setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        // With both scroll bars off, rows beyond the view's height could not be reached, so the
        // height must follow the row count. It uses the same kRowHeight as the delegate's
        // sizeHint; change them together. The model only ever adds rows, hence no handler for
        // removal.
        const auto fit = [this] { setFixedHeight(_model->rowCount() * BroadcastStyle::kRowHeight); };
        connect(model, &QAbstractItemModel::rowsInserted, this, fit);
        connect(model, &QAbstractItemModel::modelReset, this, fit);
        fit();
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && index.isValid())
            _model->toggle(index.row());
        // The base handler is not called, so this view does not emit clicked(); accepting the
        // event also keeps it from the parent widget.
        event->accept();
    }

private:
    RecipientRowsModel *_model;
};

} // namespace

// Adds rows at the end; the caller must have dropped people who already have one. An empty list
// returns early because the inserted range would end before it starts. With 3 rows present and 2
// added, the range is 3 to 4. The insertion signal is also what makes the view grow.
void RecipientRowsModel::append(const QList<RecipientRow> &rows)
{
    if (rows.isEmpty())
        return;
    beginInsertRows({}, int(_rows.size()), int(_rows.size() + rows.size() - 1));
    _rows.append(rows);
    endInsertRows();
}

bool RecipientRowsModel::hasUser(qint64 userId) const
{
    return std::any_of(_rows.cbegin(), _rows.cend(), [userId](const RecipientRow &row) { return row.userId == userId; });
}

int RecipientRowsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant RecipientRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const RecipientRow &row = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return row.name;
    case RecipientPhoneRole: return row.phone.value_or(QString());
    case RecipientCheckedRole: return _selected.contains(row.userId);
    case Qt::CheckStateRole: return _selected.contains(row.userId) ? Qt::Checked : Qt::Unchecked;
    default: return {};
    }
}

void RecipientRowsModel::setSelected(QList<qint64> ids)
{
    _selected = std::move(ids);
    // With no rows, index(-1) would be invalid, so only the selection signal goes out. Ids without
    // a row are kept as they are.
    if (!_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(_rows.size()) - 1));
    Q_EMIT selectionChanged();
}

// The index must be an existing row. removeOne tells whether the id was ticked: with 5, 9
// selected, toggling 5 leaves 9, and toggling it again gives 9, 5. It removes a single occurrence,
// so the ids must be unique for an untick to work.
void RecipientRowsModel::toggle(int rowIndex)
{
    const qint64 userId = _rows.at(rowIndex).userId;
    if (!_selected.removeOne(userId))
        _selected.append(userId);
    Q_EMIT dataChanged(index(rowIndex), index(rowIndex));
    Q_EMIT selectionChanged();
}

RecipientPicker::RecipientPicker(BroadcastContactDirectory &directory, const QList<BroadcastRecipient> &current, QWidget *parent)
    : QWidget(parent), _directory(directory), _model(new RecipientRowsModel(this))
{
    setObjectName(QStringLiteral("recipientPicker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _view = new RecipientRowsView(_model, this);
    column->addWidget(_view);
    _ring = new ProgressRing(28, this);
    column->addWidget(_ring, 0, Qt::AlignHCenter);
    _state = new QLabel(this);
    _state->setObjectName(QStringLiteral("emptyText"));
    _state->setAlignment(Qt::AlignCenter);
    _state->setWordWrap(true);
    column->addWidget(_state);
    _more = new QPushButton(QStringLiteral("Show more contacts"), this);
    _more->setObjectName(QStringLiteral("flatButton"));
    _more->setCursor(Qt::PointingHandCursor);
    column->addWidget(_more, 0, Qt::AlignHCenter);
    connect(_more, &QPushButton::clicked, this, &RecipientPicker::loadMore);
    connect(_model, &RecipientRowsModel::selectionChanged, this, &RecipientPicker::selectionChanged);

    // The list's own recipients come first, so each of them can be unticked even when the
    // directory's pages never reach them.
    QList<RecipientRow> own;
    QList<qint64> ids;
    // A recipient listed twice gets one row and one id, at its first place: 7, 3, 7 becomes 7, 3.
    // These rows must be in the model before loadMore, since loadPage compares contacts with them.
    for (const BroadcastRecipient &recipient : current) {
        if (ids.contains(recipient.id))
            continue;
        own.append({recipient.id, recipient.name, std::nullopt, recipient.avatarUrl});
        ids.append(recipient.id);
    }
    _model->append(own);
    _model->setSelected(ids);
    loadMore();
}

QString RecipientPicker::stateText() const
{
    // isHidden tests the label's own flag, so this also works before the picker is on screen. When
    // a later page fails, the error text is returned although rows show as well.
    return _state->isHidden() ? QString() : _state->text();
}

void RecipientPicker::loadMore()
{
    // One page at a time, and none after the last. The flag is set before the coroutine starts, so
    // a second click cannot request the same page twice. An earlier error stays on show until this
    // attempt ends.
    if (_loading || !_mayHaveMore)
        return;
    _loading = true;
    showState();
    launchGuarded(loadPage(_nextPage), QStringLiteral("Broadcast recipients page"));
}

QCoro::Task<> RecipientPicker::loadPage(int page)
{
    // The picker may be destroyed while the request runs; no member may be touched after the wait
    // until this pointer has been checked.
    QPointer<RecipientPicker> self(this);
    QList<BroadcastContact> contacts;
    std::optional<QString> failure;
    try {
        QCoro::Task<QList<BroadcastContact>> request = _directory.listContacts(page, kPageSize);
        contacts = co_await std::move(request);
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!stillAlive(self))
        co_return;
    _loading = false;
    _error = failure;
    if (!failure) {
        // The page number moves on only after success, so a failed page is requested again by the
        // next loadMore.
        ++_nextPage;
        // Counted before filtering, so a full page with few registered contacts still offers the
        // next one. 50 contacts mean more may follow, 49 end the paging; a directory of exactly 50
        // costs one further, empty page.
        _mayHaveMore = contacts.size() >= kPageSize;
        QList<RecipientRow> rows;
        for (const BroadcastContact &contact : _directory.filterRegistered(contacts)) {
            if (!contact.userId) {
                qCDebug(lcChats).noquote() << QStringLiteral("Warning: Contact %1 is registered but has no userId").arg(contact.id);
                continue;
            }
            // hasUser sees only rows already in the model; the second test catches a user who
            // appears twice within this page, whose rows are not appended yet.
            if (_model->hasUser(*contact.userId) || std::any_of(rows.cbegin(), rows.cend(), [&](const RecipientRow &r) { return r.userId == *contact.userId; }))
                continue;
            rows.append({*contact.userId, contact.displayName, contact.phone, contact.avatarUrl});
        }
        _model->append(rows);
    }
    showState();
}

void RecipientPicker::showState()
{
    const bool firstLoad = _loading && _model->rowCount() == 0;
    _ring->setVisible(_loading);
    QString text;
    // An error wins over the empty text, and the empty text waits until loading has ended, so it
    // never shows beside the ring.
    if (_error)
        text = QStringLiteral("Error loading contacts: ") + *_error;
    else if (!_loading && _model->rowCount() == 0)
        text = QStringLiteral("No contacts available");
    _state->setText(text);
    _state->setVisible(!text.isEmpty());
    _view->setVisible(_model->rowCount() > 0 && !firstLoad);
    // After a failure the button asks for the same page again.
    _more->setVisible(!_loading && _mayHaveMore);
}
