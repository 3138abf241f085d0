/*
 * Keeps the chat list's records and turns them into the rows a view shows, with as few model
 * signals as it can. Conversations and groups are held in two lists, each beside a list of
 * prepared rows in which the row at index i belongs to the record at i. The setters store an input
 * and call rebuild(), which filters and orders the chats, joins in markers, selection and
 * activity, and lets applyRows edit the shown rows step by step. A single changed record takes the
 * shorter way through updateChat and placeChat. Both ways end in updateRow, which also starts the
 * preview fade.
 */
#include "features/chats/ui/chat_list_model.h"

#include "core/async/clock.h"
#include "features/chats/chat_list_time.h"
#include "utils/text_cap.h"
#include "utils/text_sanitize.h"
#include "widgets/desktop_chat_list_view.h"

#include <algorithm>

namespace {

// The row keeps no more of a preview than one line can show: it is compared, hashed and
// shaped on every change and paint.
QString previewOrPlaceholder(const std::optional<QString> &preview)
{
    // A missing preview and an empty one read the same.
    return preview && !preview->isEmpty() ? capLineText(*preview) : QStringLiteral("No messages yet");
}

} // namespace

QString ChatListRow::badgeText() const
{
    // 999 is shown as it is, 1000 becomes "999+", and a negative count reads "0".
    return unreadCount >= 1000 ? QStringLiteral("999+") : QString::number(std::max<qint64>(unreadCount, 0));
}

// Compares what prepare() fills in from the record. Selection, the unread marker, activity, the
// source index and the fade are left out; updateRow deals with those itself, so a new prepared
// field that shows on screen has to be added here or its change goes unnoticed.
bool ChatListRow::looksLike(const ChatListRow &o) const
{
    return isGroup == o.isGroup && id == o.id && name == o.name && avatarUrl == o.avatarUrl && preview == o.preview && fromMe == o.fromMe &&
           outgoingStatus == o.outgoingStatus && time == o.time && unreadCount == o.unreadCount && pinned == o.pinned &&
           online == o.online && isChannel == o.isChannel;
}

QString ChatListRow::activityText() const
{
    switch (activity) {
    case Activity::recording:
        return QStringLiteral("recording audio...");
    case Activity::typing:
        return QStringLiteral("typing...");
    case Activity::none:
        break;
    }
    return {};
}

ChatListModel::ChatListModel(Clock &clock, QObject *parent) : QAbstractListModel(parent), _clock(clock) {}

int ChatListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a row has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant ChatListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatListRow &r = *_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return r.name;
    case IsGroupRole:
        return r.isGroup;
    case IdRole:
        return r.id;
    case PreviewRole:
        return r.preview;
    case TimeRole:
        return r.time;
    case UnreadCountRole:
        return r.unreadCount;
    case BadgeRole:
        return r.unread() ? r.badgeText() : QString();
    case PinnedRole:
        return r.pinned;
    case ChatListRowRoles::selected:
        return r.selected;
    case ChatListRowRoles::unread:
        return r.unread();
    case ChatListRowRoles::hasMenu:
        return true;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IsGroupRole, "isGroup");
    names.insert(IdRole, "chatId");
    names.insert(PreviewRole, "preview");
    names.insert(TimeRole, "time");
    names.insert(UnreadCountRole, "unreadCount");
    names.insert(BadgeRole, "badge");
    names.insert(PinnedRole, "pinned");
    return names;
}

// Gives null for an index of another model, such as a proxy, and for a row out of range. Rows live
// on the heap and are updated in place, so the pointer survives moves of rows but not the removal
// of its own.
const ChatListRow *ChatListModel::rowOf(const QModelIndex &index)
{
    const auto *model = qobject_cast<const ChatListModel *>(index.model());
    if (!model || index.row() < 0 || index.row() >= static_cast<int>(model->_rows.size()))
        return nullptr;
    return model->_rows.at(index.row()).get();
}

const ConversationSummary *ChatListModel::conversationAt(int row) const
{
    if (row < 0 || row >= rowCount() || _rows.at(row)->isGroup)
        return nullptr;
    // sourceIndex leads from the shown row back to its record. The pointer is into the stored
    // list, so it should not be kept across a change of the lists.
    return &_conversations.at(_rows.at(row)->sourceIndex);
}

const GroupSummary *ChatListModel::groupAt(int row) const
{
    if (row < 0 || row >= rowCount() || !_rows.at(row)->isGroup)
        return nullptr;
    return &_groups.at(_rows.at(row)->sourceIndex);
}

// Compares the kind as well as the id, since a conversation and a group may have the same number.
std::optional<int> ChatListModel::rowOfChat(bool isGroup, qint64 id) const
{
    for (int i = 0; i < rowCount(); ++i)
        if (_rows.at(i)->isGroup == isGroup && _rows.at(i)->id == id)
            return i;
    return std::nullopt;
}

double ChatListModel::fadeProgress(const ChatListRow &row) const
{
    if (!row.fadingFrom)
        return 1.0;
    const qint64 elapsed = _clock.nowMs() - row.fadeStartMs;
    // 45 ms into a 180 ms fade gives 0.25. The clamp holds the result at 1 after the end, and at 0
    // if the clock is set back.
    return std::clamp(static_cast<double>(elapsed) / kPreviewFadeMs, 0.0, 1.0);
}

// Fills in just what follows from the record and the current time. Marker, selection and activity
// are joined later by wantedFor, so changing those does not need the row prepared again.
ChatListRow ChatListModel::prepare(const ConversationSummary &c) const
{
    ChatListRow row;
    row.id = c.id;
    row.name = sanitizeDisplayText(c.otherUser.name, QStringLiteral("Unknown"));
    row.avatarUrl = c.otherUser.avatarUrl;
    row.preview = previewOrPlaceholder(c.lastMessagePreview);
    row.fromMe = c.lastMessageFromMe;
    row.outgoingStatus = c.lastMessageOutgoingStatus;
    // The text depends on the present moment and goes stale as time passes; refreshTimes() renews
    // it.
    row.time = ChatListTime::format(c.lastMessageAt, _clock.now());
    row.unreadCount = c.unreadCount;
    row.pinned = c.isPinned;
    row.online = c.otherUser.isOnline.value_or(false);
    return row;
}

ChatListRow ChatListModel::prepare(const GroupSummary &g) const
{
    ChatListRow row;
    row.isGroup = true;
    row.id = g.id;
    row.name = sanitizeDisplayText(g.name, QStringLiteral("Unknown"));
    row.avatarUrl = g.avatarUrl;
    row.preview = previewOrPlaceholder(g.lastMessagePreview);
    row.fromMe = g.lastMessageFromMe;
    row.outgoingStatus = g.lastMessageOutgoingStatus;
    row.time = ChatListTime::format(g.lastMessageAt, _clock.now());
    row.unreadCount = g.unreadCount;
    row.pinned = g.isPinned;
    row.isChannel = ChatListFilter::isChannel(g);
    return row;
}

namespace {

// Prepares the rows of a new list, reusing the row of every record that did not change.
template <typename Record, typename Prepare>
QList<ChatListRow> prepareAll(const QList<Record> &before, const QList<ChatListRow> &preparedBefore, const QList<Record> &after,
                              Prepare prepare)
{
    // Maps ids to old places, so finding the old row of a record does not search the whole list.
    // If an id occurs twice, the later place wins.
    QHash<qint64, int> oldAt;
    oldAt.reserve(before.size());
    for (int i = 0; i < before.size(); ++i)
        oldAt.insert(before.at(i).id, i);
    QList<ChatListRow> rows;
    rows.reserve(after.size());
    for (int i = 0; i < after.size(); ++i) {
        const auto it = oldAt.constFind(after.at(i).id);
        // A row is reused when the entire record is equal, not just its id. It is copied with the
        // time text it had, since the clock is not asked here.
        if (it != oldAt.cend() && before.at(*it) == after.at(i))
            rows.append(preparedBefore.at(*it));
        else
            rows.append(prepare(after.at(i)));
        // A reused row may come from another place: a chat that was at 4 and is now first must
        // point to 0, or it would lead to the wrong record.
        rows.last().sourceIndex = i;
    }
    return rows;
}

// Puts one record into its list, in place of the one with its id or at the end: its place in
// the list, or none when the list holds it as it is.
template <typename Record>
std::optional<int> upsertChatRecord(QList<Record> &records, QList<ChatListRow> &prepared, const Record &record, ChatListRow row)
{
    int at = 0;
    while (at < records.size() && records.at(at).id != record.id)
        ++at;
    // An equal record returns early, so the caller touches no row and sends no signal.
    if (at < records.size() && records.at(at) == record)
        return std::nullopt;
    // The record and its prepared row are written at the same index, which keeps the two lists in
    // step.
    row.sourceIndex = at;
    if (at == records.size()) {
        records.append(record);
        prepared.append(std::move(row));
    } else {
        records[at] = record;
        prepared[at] = std::move(row);
    }
    return at;
}

} // namespace

// Handles one changed chat without filtering the full list again. The record is stored before
// placeChat runs, because the filter and the ordering read it from there.
void ChatListModel::updateChat(const ConversationSummary &conversation)
{
    if (const std::optional<int> at = upsertChatRecord(_conversations, _preparedConversations, conversation, prepare(conversation)))
        placeChat({false, *at});
}

void ChatListModel::updateChat(const GroupSummary &group)
{
    if (const std::optional<int> at = upsertChatRecord(_groups, _preparedGroups, group, prepare(group)))
        placeChat({true, *at});
}

ChatListFilter::Inputs ChatListModel::inputs() const
{
    return {_conversations, _groups, _hidden, _query, _filterKey, _markers};
}

// Brings the shown rows in line with one changed record: removes its row, inserts one, or moves
// and updates the one it has. It relies on the other rows already being in order, as the places
// are found by binary search.
void ChatListModel::placeChat(ChatListRef chat)
{
    const ChatListFilter::Inputs in = inputs();
    const ChatListRow &prepared = preparedOf(chat);
    const std::optional<int> shown = rowOfChat(chat.isGroup, prepared.id);
    // The change itself may make the chat fail the filter, so a shown row can have to go. A chat
    // that was not shown then needs nothing.
    if (!ChatListFilter::keeps(in, chat)) {
        if (shown) {
            beginRemoveRows({}, *shown, *shown);
            _rows.erase(_rows.begin() + *shown);
            endRemoveRows();
        }
        return;
    }
    // The rows other than this chat's are in order: its place is where they stop coming before it.
    const ChatListPlace place = ChatListFilter::placeOf(in, chat);
    const auto before = [this, &in, &place](const std::unique_ptr<ChatListRow> &row) {
        return ChatListFilter::placeOf(in, refOf(*row)).comesBefore(place);
    };
    const auto begin = _rows.begin();
    if (!shown) {
        const int target = static_cast<int>(std::partition_point(begin, _rows.end(), before) - begin);
        beginInsertRows({}, target, target);
        _rows.insert(_rows.begin() + target, makeRow(wantedFor(chat)));
        endInsertRows();
        return;
    }
    const int from = *shown;
    // Looks among the rows above first. If they all come before this chat, the result equals
    // `from` and the rows below are searched instead, leaving out the chat's own row. The - 1
    // there accounts for that row leaving its place: with `from` 1 and rows 2 and 3 coming before
    // it, the search stops at 4 and the target is 3.
    int target = static_cast<int>(std::partition_point(begin, begin + from, before) - begin);
    if (target == from)
        target = static_cast<int>(std::partition_point(begin + from + 1, _rows.end(), before) - begin) - 1;
    if (target < from) {
        beginMoveRows({}, from, from, {}, target);
        std::rotate(begin + target, begin + from, begin + from + 1);
        endMoveRows();
    } else if (target > from) {
        // Qt counts the destination before the row is taken out, so moving row 1 down to 3 is
        // announced as destination 4. The rotate then shifts rows 2 and 3 up by one.
        beginMoveRows({}, from, from, {}, target + 1);
        std::rotate(begin + from, begin + from + 1, begin + target + 1);
        endMoveRows();
    }
    // Runs after the move, at the final row, so the change is reported for the place the view now
    // has it.
    updateRow(target, wantedFor(chat));
}

void ChatListModel::setLists(QList<ConversationSummary> conversations, QList<GroupSummary> groups)
{
    // Must come before the new lists are stored: prepareAll compares them with the old records to
    // see which rows can be kept.
    _preparedConversations = prepareAll(_conversations, _preparedConversations, conversations,
                                        [this](const ConversationSummary &c) { return prepare(c); });
    _preparedGroups = prepareAll(_groups, _preparedGroups, groups, [this](const GroupSummary &g) { return prepare(g); });
    _conversations = std::move(conversations);
    _groups = std::move(groups);
    rebuild();
}

void ChatListModel::setHiddenConversationIds(QSet<qint64> ids)
{
    if (ids == _hidden)
        return;
    _hidden = std::move(ids);
    rebuild();
}

void ChatListModel::setFilterKey(QString key)
{
    if (key == _filterKey)
        return;
    _filterKey = std::move(key);
    rebuild();
}

void ChatListModel::setQuery(QString query)
{
    if (query == _query)
        return;
    _query = std::move(query);
    rebuild();
}

// Markers are an input of the filter, so a change can add or remove rows, not just repaint them.
void ChatListModel::setMarkers(ManualUnreadMarkers markers)
{
    if (markers == _markers)
        return;
    _markers = std::move(markers);
    rebuild();
}

void ChatListModel::setSelection(std::optional<qint64> conversationId, std::optional<qint64> groupId)
{
    if (conversationId == _selectedConversation && groupId == _selectedGroup)
        return;
    _selectedConversation = conversationId;
    _selectedGroup = groupId;
    // Selection is not an input of the filter, so this comes down to updateRow reporting the rows
    // whose selected flag changed.
    rebuild();
}

void ChatListModel::setActivity(ChatActivity activity)
{
    if (activity == _activity)
        return;
    // Activity moves no row: only the rows of chats active before or now are looked at again.
    const auto active = [](const ChatActivity &a, bool isGroup) {
        return isGroup ? a.typingGroups | a.recordingGroups : a.typingConversations | a.recordingConversations;
    };
    // Collected before _activity is replaced, because a chat that has just stopped typing is found
    // only in the old value.
    QList<QPair<bool, qint64>> touched;
    for (const bool isGroup : {false, true})
        for (const qint64 id : active(_activity, isGroup) | active(activity, isGroup))
            touched.append({isGroup, id});
    _activity = std::move(activity);
    // A chat without a shown row is skipped; wantedFor reads its activity if it appears later.
    for (const auto &[isGroup, id] : std::as_const(touched))
        if (const std::optional<int> row = rowOfChat(isGroup, id))
            updateRow(*row, wantedFor(refOf(*_rows.at(*row))));
}

void ChatListModel::refreshTimes()
{
    // One moment is used for the whole pass, so two rows cannot be formatted on different sides of
    // midnight. The rebuild then reports the rows whose text really changed.
    const QDateTime now = _clock.now();
    for (ChatListRow &row : _preparedConversations)
        row.time = ChatListTime::format(_conversations.at(row.sourceIndex).lastMessageAt, now);
    for (ChatListRow &row : _preparedGroups)
        row.time = ChatListTime::format(_groups.at(row.sourceIndex).lastMessageAt, now);
    rebuild();
}

const ChatListRow &ChatListModel::preparedOf(ChatListRef chat) const
{
    return chat.isGroup ? _preparedGroups.at(chat.index) : _preparedConversations.at(chat.index);
}

// Joins a prepared row with the state kept outside the record. The result points into the prepared
// lists, so it has to be used up before those change.
ChatListModel::Wanted ChatListModel::wantedFor(ChatListRef chat) const
{
    const ChatListRow &row = preparedOf(chat);
    const bool marked = chat.isGroup ? _markers.hasGroup(row.id) : _markers.hasConversation(row.id);
    const bool selected = chat.isGroup ? _selectedGroup == row.id : _selectedConversation == row.id;
    const bool recording = (chat.isGroup ? _activity.recordingGroups : _activity.recordingConversations).contains(row.id);
    const bool typing = (chat.isGroup ? _activity.typingGroups : _activity.typingConversations).contains(row.id);
    // Recording wins when a chat is both recording and typing.
    const ChatListRow::Activity activity =
        recording ? ChatListRow::Activity::recording : (typing ? ChatListRow::Activity::typing : ChatListRow::Activity::none);
    return {&row, marked, selected, activity};
}

void ChatListModel::rebuild()
{
    const QList<ChatListRef> refs = ChatListFilter::apply(inputs());
    QList<Wanted> wanted;
    wanted.reserve(refs.size());
    for (const ChatListRef &ref : refs)
        wanted.append(wantedFor(ref));
    applyRows(wanted);
}

// A row that enters the list is made without a fade, as there is no earlier line to fade from.
std::unique_ptr<ChatListRow> ChatListModel::makeRow(const Wanted &wanted)
{
    auto row = std::make_unique<ChatListRow>(*wanted.prepared);
    row->manuallyUnread = wanted.manuallyUnread;
    row->selected = wanted.selected;
    row->activity = wanted.activity;
    return row;
}

// Edits the shown rows until they match `wanted`: first it removes what is not wanted, then it
// walks down, and after step i the rows 0 to i are final. Small edits instead of a reset let a
// view keep its scroll position and current row. Each key must occur once in `wanted`.
void ChatListModel::applyRows(const QList<Wanted> &wanted)
{
    QHash<Key, int> wantedAt;
    wantedAt.reserve(wanted.size());
    for (int i = 0; i < wanted.size(); ++i)
        wantedAt.insert(wanted.at(i).key(), i);

    // Rows that leave, removed in runs from the bottom.
    for (int i = rowCount() - 1; i >= 0; --i) {
        if (wantedAt.contains(keyOf(*_rows.at(i))))
            continue;
        // Extends the run upwards: with A x y B and neither x nor y wanted, rows 1 to 2 go in one
        // signal. Working from the bottom leaves the indexes still to be visited valid.
        const int last = i;
        while (i > 0 && !wantedAt.contains(keyOf(*_rows.at(i - 1))))
            --i;
        beginRemoveRows({}, i, last);
        _rows.erase(_rows.begin() + i, _rows.begin() + last + 1);
        endRemoveRows();
    }

    // The chats that survived the removal. A wanted key outside this set needs a new row; one
    // inside it is somewhere at or below i and has to be moved.
    QSet<Key> shown;
    shown.reserve(rowCount());
    for (const auto &row : _rows)
        shown.insert(keyOf(*row));
    QSet<Key> movedDown;
    for (int i = 0; i < wanted.size();) {
        const Key key = wanted.at(i).key();
        if (i < rowCount() && keyOf(*_rows.at(i)) == key) {
            updateRow(i, wanted.at(i));
            ++i;
            continue;
        }
        if (!shown.contains(key)) {
            int last = i;
            // Neighbouring new chats are inserted together, so a first fill of an empty list is a
            // single insertion.
            while (last + 1 < wanted.size() && !shown.contains(wanted.at(last + 1).key()))
                ++last;
            beginInsertRows({}, i, last);
            std::vector<std::unique_ptr<ChatListRow>> added;
            added.reserve(last - i + 1);
            for (int k = i; k <= last; ++k)
                added.push_back(makeRow(wanted.at(k)));
            _rows.insert(_rows.begin() + i, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
            endInsertRows();
            i = last + 1;
            continue;
        }
        // The row here belongs further down and the wanted one is next: one row went down, so
        // move it there at once instead of moving every row it passed up by one.
        const Key here = keyOf(*_rows.at(i));
        // For A B C D wanted as B C D A, this moves A to the end once, where lifting B, C and D
        // would take three moves. i stays put after such a move, so movedDown lets a row jump down
        // once at most and the loop is sure to end.
        if (i + 1 < rowCount() && keyOf(*_rows.at(i + 1)) == key && !movedDown.contains(here)) {
            // The wanted place also counts new rows not yet inserted, so it can lie past the
            // present end and is capped there. A place that is slightly off is put right later in
            // the walk.
            const int target = std::min(wantedAt.value(here), rowCount() - 1);
            if (target > i) {
                movedDown.insert(here);
                beginMoveRows({}, i, i, {}, target + 1);
                std::rotate(_rows.begin() + i, _rows.begin() + i + 1, _rows.begin() + target + 1);
                endMoveRows();
                continue;
            }
        }
        // The search needs no bound: the key is among the shown ones, and the rows above i already
        // hold other keys.
        int from = i + 1;
        while (keyOf(*_rows.at(from)) != key)
            ++from;
        beginMoveRows({}, from, from, {}, i);
        // Lifts the row at `from` to i and shifts those between down by one. Moving up, the
        // announced destination is i itself, with no + 1.
        std::rotate(_rows.begin() + i, _rows.begin() + from, _rows.begin() + from + 1);
        endMoveRows();
        updateRow(i, wanted.at(i));
        ++i;
    }
}

// Overwrites a shown row in place and reports it if something visible changed. Works out the fade
// first, since that needs the old line.
void ChatListModel::updateRow(int row, const Wanted &wanted)
{
    ChatListRow &current = *_rows[row];
    const ChatListRow &fresh = *wanted.prepared;
    const bool previewChanged = current.preview != fresh.preview || current.outgoingStatus != fresh.outgoingStatus;
    const bool same = current.looksLike(fresh) && current.manuallyUnread == wanted.manuallyUnread && current.selected == wanted.selected &&
                      current.activity == wanted.activity;
    // Set even when the row looks the same: the record may have moved within its list, and
    // conversationAt and groupAt depend on this index.
    current.sourceIndex = fresh.sourceIndex;
    if (same)
        return;
    // A new preview or delivery status starts a fade from the line shown until now. Another
    // change, such as the unread count 60 ms into a fade, carries the running fade over; without
    // that, the assignment below would wipe it and the text would jump.
    std::optional<ChatListRow::PreviewLine> fadingFrom = previewChanged ? std::optional(current.previewLine()) : current.fadingFrom;
    const qint64 fadeStart = previewChanged ? _clock.nowMs() : current.fadeStartMs;
    current = fresh;
    current.manuallyUnread = wanted.manuallyUnread;
    current.selected = wanted.selected;
    current.activity = wanted.activity;
    current.fadingFrom = std::move(fadingFrom);
    current.fadeStartMs = fadeStart;
    // The signals come after the row is complete, so a slot that reads it at once gets the new
    // values and the new fade start.
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at);
    if (previewChanged)
        Q_EMIT previewFadeStarted(row);
}
