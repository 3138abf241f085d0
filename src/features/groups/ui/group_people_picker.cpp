/*
 * Turns the user's loaded conversations into a list of people to tick for a group. The constructor
 * starts load(), which stores either the conversations or an error text, and rebuild() then picks
 * the page to show and fills the model through groupCandidates(). setQuery() runs rebuild() again
 * on the stored list, without a new request. Ticks are kept in the model as user ids apart from
 * the rows, so filtering replaces the rows and leaves the selection alone. The delegate holds no
 * state and paints what the model's roles return.
 */
#include "features/groups/ui/group_people_picker.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "data/chats/chat_repository.h"
#include "features/groups/ui/group_admin_style.h"
#include "widgets/progress_ring.h"
#include "widgets/shell_glyphs.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

QList<User> groupCandidates(const QList<ConversationSummary> &conversations, const GroupCandidateRules &rules, const QString &query)
{
    QList<User> users;
    // Index in `users` of each id met so far. The indexes hold only while the list is just
    // appended to, so the sort must stay after this loop.
    QHash<qint64, qsizetype> placeOf;
    for (const ConversationSummary &conversation : conversations) {
        if (rules.skipSavedMessages && conversation.isSavedMessages)
            continue;
        User user = conversation.otherUser;
        if (rules.excludedIds.contains(user.id))
            continue;
        // Replaced before the sort and the filter, so such a user sorts under "unknown" and is
        // found by the query "unk".
        if (rules.blankNameIsUnknown && user.name.trimmed().isEmpty())
            user.name = QStringLiteral("Unknown");
        // Conversations with the users 7, 9 and 7 give two entries: 7 keeps index 0 but carries
        // the record of the third conversation.
        if (const auto at = placeOf.constFind(user.id); at != placeOf.cend()) {
            users[*at] = user;
            continue;
        }
        placeOf.insert(user.id, users.size());
        users.append(user);
    }
    // The sort is stable, so names equal but for case, such as "Ann" and "ann", stay in the order
    // of their conversations.
    std::stable_sort(users.begin(), users.end(), [](const User &a, const User &b) { return a.name.toLower() < b.name.toLower(); });
    if (query.isEmpty())
        return users;
    QList<User> kept;
    // Only the name and phone are lower-cased here, so a query holding a capital letter matches
    // nothing. A user without a phone is compared as an empty text and can then match by name
    // alone.
    for (const User &user : users)
        if (user.name.toLower().contains(query) || user.phone.value_or(QString()).toLower().contains(query))
            kept.append(user);
    return kept;
}

void GroupCandidatesModel::setRows(QList<User> rows)
{
    // A full reset, since a new query can change any number of rows. `_selected` is not touched,
    // so a person the filter hides stays ticked and shows the tick again when the row returns.
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

int GroupCandidatesModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant GroupCandidatesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const User &user = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return user.name;
    case PhoneRole:
        return user.phone.value_or(QString());
    case UserIdRole:
        return user.id;
    case Qt::CheckStateRole:
        return _selected.contains(user.id) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

Qt::ItemFlags GroupCandidatesModel::flags(const QModelIndex &index) const
{
    return QAbstractListModel::flags(index) | Qt::ItemIsUserCheckable;
}

bool GroupCandidatesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid())
        return false;
    // setTicked() sends the change signals itself, so none are sent here. The result is true even
    // when the row already had the asked state.
    setTicked(_rows.at(index.row()).id, value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

// Adds to the selection and never unticks. Ids without a row are accepted, which lets a form
// preselect members before the list has loaded.
void GroupCandidatesModel::select(const QList<qint64> &ids)
{
    for (const qint64 id : ids)
        if (!_selected.contains(id))
            _selected.append(id);
    // With no rows there is no first or last index to report. Otherwise the whole range is
    // announced once instead of searching a row for each id.
    if (!_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(_rows.size()) - 1), {Qt::CheckStateRole});
    Q_EMIT selectionChanged();
}

void GroupCandidatesModel::setTicked(qint64 userId, bool ticked)
{
    // Keeps an id from entering the list twice, and sends no signal when nothing changes.
    if (ticked == _selected.contains(userId))
        return;
    if (ticked)
        _selected.append(userId);
    else
        _selected.removeAll(userId);
    // An id hidden by the filter has no row here; the selection has still changed, so
    // selectionChanged() is sent regardless.
    for (int row = 0; row < _rows.size(); ++row)
        if (_rows.at(row).id == userId)
            Q_EMIT dataChanged(index(row), index(row), {Qt::CheckStateRole});
    Q_EMIT selectionChanged();
}

namespace {

// One candidate row: tick box, initial circle, name and phone.
class GroupCandidateDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // rebuild() multiplies the same constant by the row count, so the row height must not be
        // changed here alone.
        return {option.rect.width(), GroupAdminStyle::kPickerRowHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const GroupAdminStyle style = GroupAdminStyle::current();
        // The view paints its rows with one painter, so the pen, brush, font and render hint set
        // below must be put back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(r, style.hover);
        const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        const QRectF box(r.left() + 16, r.center().y() - 9, 18, 18);
        painter->setPen(QPen(ticked ? style.accent : style.muted, 2));
        painter->setBrush(ticked ? style.accent : Qt::transparent);
        painter->drawRoundedRect(box, 3, 3);
        if (ticked)
            painter->drawPixmap(box.toRect(), ShellGlyphs::pixmap(ShellGlyph::check, 18, Qt::white, painter->device()->devicePixelRatioF()));

        const QString name = index.data(Qt::DisplayRole).toString();
        const int radius = GroupAdminStyle::kPickerAvatarRadius;
        const QRectF circle(r.left() + 48, r.center().y() - radius, 2 * radius, 2 * radius);
        painter->setPen(Qt::NoPen);
        // The hue is the name's hash reduced to 0 to 359, so a name keeps its colour from one
        // repaint to the next and people with the same name share it.
        painter->setBrush(QColor::fromHsv(int(qHash(name) % 360), 120, 200));
        painter->drawEllipse(circle);
        painter->setPen(Qt::white);
        QFont initialFont = option.font;
        initialFont.setPixelSize(16);
        initialFont.setWeight(QFont::DemiBold);
        painter->setFont(initialFont);
        // For a blank name this draws no letter and leaves a plain circle.
        painter->drawText(circle, Qt::AlignCenter, name.trimmed().left(1).toUpper());

        const QString phone = index.data(GroupCandidatesModel::PhoneRole).toString();
        // Starts 12 pixels right of the circle and ends about 12 before the row's right edge,
        // hence the 24 taken off the width.
        const QRect text(int(circle.right()) + 12, r.top(), r.right() - int(circle.right()) - 24, r.height());
        QFont nameFont = option.font;
        nameFont.setPixelSize(15);
        painter->setFont(nameFont);
        painter->setPen(style.text);
        const QFontMetrics nameMetrics(nameFont);
        // With a phone, the bottom of the name's box is raised so that the centred text moves up
        // by half as much. At a text height of 18 the box loses 11 pixels and the name rises about
        // 5. The phone's box below is cut by the same amount at its top, which moves the phone
        // down equally.
        painter->drawText(text.adjusted(0, 0, 0, phone.isEmpty() ? 0 : -nameMetrics.height() / 2 - 2), Qt::AlignVCenter | Qt::AlignLeft,
                          nameMetrics.elidedText(name, Qt::ElideRight, text.width()));
        if (!phone.isEmpty()) {
            QFont phoneFont = option.font;
            phoneFont.setPixelSize(13);
            painter->setFont(phoneFont);
            painter->setPen(style.muted);
            painter->drawText(text.adjusted(0, nameMetrics.height() / 2 + 2, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, phone);
        }
        painter->setPen(style.divider);
        painter->drawLine(text.left(), r.bottom(), r.right(), r.bottom());
        painter->restore();
    }
};

} // namespace

GroupPeoplePicker::GroupPeoplePicker(ChatRepository &chats, GroupCandidateRules rules, bool fullHeight, QWidget *parent)
    : QWidget(parent), _chats(chats), _rules(std::move(rules)), _fullHeight(fullHeight), _model(new GroupCandidatesModel(this)),
      _stack(new QStackedWidget(this)), _ring(ProgressRing::centredPage()), _state(new QLabel(this)), _view(new QListView(this))
{
    setObjectName(QStringLiteral("peoplePicker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_stack);
    _state->setObjectName(QStringLiteral("stateText"));
    _state->setAlignment(Qt::AlignCenter);
    _state->setWordWrap(true);
    _state->setMinimumHeight(80);
    _ring->setMinimumHeight(80);
    _view->setObjectName(QStringLiteral("people"));
    _view->setModel(_model);
    _view->setItemDelegate(new GroupCandidateDelegate(_view));
    _view->setUniformItemSizes(true);
    _view->setMouseTracking(true);
    _view->setSelectionMode(QAbstractItemView::NoSelection);
    _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // rebuild() sets the view to the height of all its rows in this mode, so it has nothing to
    // scroll.
    if (_fullHeight)
        _view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The first page added to a QStackedWidget becomes the current one, so the ring shows until
    // load() has finished.
    _stack->addWidget(_ring);
    _stack->addWidget(_state);
    _stack->addWidget(_view);
    connect(_view, &QListView::clicked, this, [this](const QModelIndex &index) {
        const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        _model->setTicked(index.data(GroupCandidatesModel::UserIdRole).toLongLong(), !ticked);
    });
    // Must stay last: the coroutine runs at once up to its first suspension, and with an answer
    // already at hand it would reach rebuild() from in here, which needs the model and all three
    // pages.
    launchGuarded(load(), QStringLiteral("Group people picker load"));
}

QString GroupPeoplePicker::stateText() const
{
    return _stack->currentWidget() == _state ? _state->text() : QString();
}

// May be called before the list has loaded: the query is kept, and the rebuild() at the end of
// load() applies it.
void GroupPeoplePicker::setQuery(const QString &query)
{
    _query = query;
    rebuild();
}

std::optional<User> GroupPeoplePicker::candidate(qint64 userId) const
{
    if (!_conversations)
        return std::nullopt;
    // Builds and sorts the whole list anew for each call. Going through the same rules keeps
    // excluded users out and gives the same "Unknown" name that the rows show.
    for (const User &user : groupCandidates(*_conversations, _rules, QString()))
        if (user.id == userId)
            return user;
    return std::nullopt;
}

QCoro::Task<> GroupPeoplePicker::load()
{
    // The picker may be destroyed while the request is under way. The result therefore goes into
    // locals of the coroutine, and no member is touched after the await until this pointer has
    // been checked.
    QPointer<GroupPeoplePicker> self(this);
    std::optional<QList<ConversationSummary>> loaded;
    std::optional<QString> failure;
    try {
        loaded = co_await _chats.getConversations();
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!stillAlive(self))
        co_return;
    // Exactly one of the two holds a value from here on, which is what ends isLoading().
    _conversations = std::move(loaded);
    _error = std::move(failure);
    rebuild();
}

void GroupPeoplePicker::rebuild()
{
    // Tested first because a failed load leaves `_conversations` empty as well, and the next test
    // would then show the ring for good.
    if (_error) {
        _state->setText(QStringLiteral("Failed to load people: ") + *_error);
        _stack->setCurrentWidget(_state);
        return;
    }
    if (!_conversations) {
        _stack->setCurrentWidget(_ring);
        return;
    }
    _model->setRows(groupCandidates(*_conversations, _rules, _query));
    // Reached both when the rules leave nobody and when the query matches nobody.
    if (_model->rowCount() == 0) {
        _state->setText(QStringLiteral("No people found"));
        _stack->setCurrentWidget(_state);
        return;
    }
    // Follows the filtered count, so the view shrinks and grows with the query and the form around
    // it does the scrolling.
    if (_fullHeight)
        _view->setFixedHeight(_model->rowCount() * GroupAdminStyle::kPickerRowHeight + 2);
    _stack->setCurrentWidget(_view);
}
