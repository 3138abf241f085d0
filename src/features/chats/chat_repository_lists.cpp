// The conversation and group lists: the service's rows joined with the cache.
#include "features/chats/chat_repository.h"

#include "core/database/app_database.h"
#include "core/database/local_storage_service.h"
#include "core/logging/log_categories.h"
#include "features/chats/chat_failure.h"
#include "features/chats/chat_list_merge.h"
#include "features/chats/chat_list_order.h"
#include "features/chats/chat_read_marks.h"

#include <QDebug>
#include <QHash>
#include <QJsonDocument>

namespace {

// Names a JSON value's type for the error texts below. Undefined, the result of looking up a
// missing key, has no case of its own and comes out through `default`.
QString jsonKind(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("Null");
    case QJsonValue::Bool: return QStringLiteral("bool");
    case QJsonValue::Double: return QStringLiteral("num");
    case QJsonValue::String: return QStringLiteral("String");
    case QJsonValue::Array: return QStringLiteral("List");
    case QJsonValue::Object: return QStringLiteral("Map");
    default: return QStringLiteral("Undefined");
    }
}

// Puts a body into an error text: a string as it is, an object as compact JSON. A number, bool or
// null has no object in it, so `toObject()` gives an empty one and the text reads `{}`.
QString bodyText(const QJsonValue &body)
{
    return body.isString() ? body.toString() : QString::fromUtf8(QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact));
}

// The rows of a list answer: "data" when not null, else `key`; either must be a list. A list body
// is the rows itself.
QJsonArray listRows(const QJsonValue &body, const QString &key)
{
    if (body.isArray())
        return body.toArray();
    if (!body.isObject())
        throw CorvessaException(QStringLiteral("Unexpected response format: %1. Response: %2").arg(jsonKind(body), bodyText(body)));
    const QJsonObject object = body.toObject();
    const QJsonValue data = object.value(QStringLiteral("data"));
    // An Undefined or null "data" counts as absent, so `{"data":null,"groups":[]}` yields the rows
    // under `key`. A "data" of some other kind is chosen even when `key` holds a list, and then
    // ends in the last throw.
    const QJsonValue rows = !data.isUndefined() && !data.isNull() ? data : object.value(key);
    if (rows.isArray())
        return rows.toArray();
    // Neither key held anything: the message lists the keys that did arrive. A value of the wrong
    // kind is reported separately below, with its type and content.
    if (rows.isUndefined() || rows.isNull())
        throw CorvessaException(QStringLiteral("Unexpected response format: expected \"data\" or \"%1\" key. Got: %2")
                                    .arg(key, object.keys().join(QStringLiteral(", "))));
    throw CorvessaException(QStringLiteral("Unexpected response format: %1. Response: %2").arg(jsonKind(rows), bodyText(rows)));
}

// Turns the rows into `Row` records in the order received. One row that is not an object fails the
// whole list, so callers get either every row or an exception, not a shortened list.
template <typename Row>
QList<Row> readRows(const QJsonArray &rows)
{
    QList<Row> out;
    out.reserve(rows.size());
    for (const QJsonValue &row : rows) {
        if (!row.isObject())
            throw CorvessaException(QStringLiteral("Unexpected row format: ") + jsonKind(row));
        out.append(Row::fromJson(row.toObject()));
    }
    return out;
}

} // namespace

// Called after a `co_await`, when the repository may have been closed or the user may have
// switched accounts. `account` must be the name read before the first suspension; reading it later
// would compare the new account with itself.
void ChatRepository::ensureStill(const QPointer<ChatRepository> &self, const QString &account) const
{
    // Liveness is tested first, because the account check reads the repository's own `_storage`.
    if (!stillAlive(self))
        throw CorvessaException(QStringLiteral("The chat repository was closed"));
    if (_storage.storedAccountFileName() != account)
        throw AccountChangedException();
}

// Adds what the cache and the read marks know to freshly fetched rows. Both parameters are taken
// by value, so the coroutine keeps its own copies while it is suspended.
QCoro::Task<QList<ConversationSummary>> ChatRepository::mergeConversationsWithLocalPreview(QList<ConversationSummary> fetched, QString account)
{
    // With no rows there is nothing to add a preview to, so the cache is not read.
    if (fetched.isEmpty())
        co_return fetched;
    QList<ConversationSummary> cached;
    // The cache is optional here: if it fails to load, `cached` stays empty and the fetched rows
    // still go through the merge.
    try {
        cached = co_await _storage.loadConversations();
    } catch (...) {
    }
    co_return ChatListMerge::withLocalPreview(fetched, cached, _readMarks, account, false);
}

// The group counterpart of `mergeConversationsWithLocalPreview`; the last argument of the merge is
// true for groups and false for conversations.
QCoro::Task<QList<GroupSummary>> ChatRepository::mergeGroupsWithLocalPreview(QList<GroupSummary> fetched, QString account)
{
    if (fetched.isEmpty())
        co_return fetched;
    QList<GroupSummary> cached;
    try {
        cached = co_await _storage.loadGroups();
    } catch (...) {
    }
    co_return ChatListMerge::withLocalPreview(fetched, cached, _readMarks, account, true);
}

// Online, the order is fetch, merge, sort, save, return; a failure along the way falls back to the
// cached list. Offline, the cache is the sole source, and one that cannot be read gives an empty
// list instead of an error.
QCoro::Task<QList<ConversationSummary>> ChatRepository::getConversations()
{
    QPointer<ChatRepository> self(this);
    const QString account = _storage.storedAccountFileName();
    if (!_online) {
        QList<ConversationSummary> cached;
        try {
            cached = co_await _storage.loadConversations();
        } catch (...) {
        }
        ensureStill(self, account);
        sortChatList(cached);
        co_return cached;
    }
    // The failure is kept and handled after the `catch` block, since C++ does not allow `co_await`
    // inside a handler and the fallback has to await the cache.
    std::exception_ptr failure;
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/conversations"));
        ensureStill(self, account);
        QList<ConversationSummary> rows = readRows<ConversationSummary>(listRows(response.data, QStringLiteral("conversations")));
        rows = co_await mergeConversationsWithLocalPreview(rows, account);
        // Checked again because the merge suspended too: without it, rows fetched for one account
        // could be saved after a switch to another.
        ensureStill(self, account);
        sortChatList(rows);
        co_await _storage.saveConversations(rows);
        co_return rows;
    } catch (...) {
        failure = std::current_exception();
    }
    // An account change must not reach the fallback, which would read the cache for a list the
    // former account asked for.
    if (ChatFailure::isAccountChange(failure))
        std::rethrow_exception(failure);
    std::exception_ptr cacheFailure;
    try {
        QList<ConversationSummary> cached = co_await _storage.loadConversations();
        ensureStill(self, account);
        sortChatList(cached);
        co_return cached;
    } catch (...) {
        cacheFailure = std::current_exception();
    }
    if (ChatFailure::isAccountChange(cacheFailure))
        std::rethrow_exception(cacheFailure);
    // Reached when both the service and the cache failed. A 401 then gives an empty list; other
    // failures are reported with the service's error, not the cache's.
    if (ChatFailure::httpStatus(failure) == 401)
        co_return QList<ConversationSummary>{};
    throw CorvessaException(ChatFailure::text(QStringLiteral("load conversations"), failure));
}

// Follows the same path as `getConversations`, with the group endpoint, cache and merge. A change
// to the fallback or the account checks in one normally belongs in the other.
QCoro::Task<QList<GroupSummary>> ChatRepository::getGroups()
{
    QPointer<ChatRepository> self(this);
    const QString account = _storage.storedAccountFileName();
    if (!_online) {
        QList<GroupSummary> cached;
        try {
            cached = co_await _storage.loadGroups();
        } catch (...) {
        }
        ensureStill(self, account);
        sortChatList(cached);
        co_return cached;
    }
    std::exception_ptr failure;
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/groups"));
        ensureStill(self, account);
        QList<GroupSummary> rows = readRows<GroupSummary>(listRows(response.data, QStringLiteral("groups")));
        rows = co_await mergeGroupsWithLocalPreview(rows, account);
        // Guards the save below, as the merge may have suspended while the account changed.
        ensureStill(self, account);
        sortChatList(rows);
        co_await _storage.saveGroups(rows);
        co_return rows;
    } catch (...) {
        failure = std::current_exception();
    }
    if (ChatFailure::isAccountChange(failure))
        std::rethrow_exception(failure);
    std::exception_ptr cacheFailure;
    try {
        QList<GroupSummary> cached = co_await _storage.loadGroups();
        ensureStill(self, account);
        sortChatList(cached);
        co_return cached;
    } catch (...) {
        cacheFailure = std::current_exception();
    }
    if (ChatFailure::isAccountChange(cacheFailure))
        std::rethrow_exception(cacheFailure);
    // As for conversations, a 401 turns into an empty list once the cached groups could not be
    // loaded either.
    if (ChatFailure::httpStatus(failure) == 401)
        co_return QList<GroupSummary>{};
    throw CorvessaException(ChatFailure::text(QStringLiteral("load groups"), failure));
}

// Asks the service whatever `_online` says and neither reads nor writes the cache. The rows are
// returned in the service's order, without a merge or sort, and a 401 gives an empty list straight
// away.
QCoro::Task<QList<ConversationSummary>> ChatRepository::getArchivedConversations()
{
    QPointer<ChatRepository> self(this);
    const QString account = _storage.storedAccountFileName();
    std::exception_ptr failure;
    try {
        const ApiResponse response = co_await _api.getArchivedConversations();
        ensureStill(self, account);
        co_return readRows<ConversationSummary>(listRows(response.data, QStringLiteral("conversations")));
    } catch (...) {
        failure = std::current_exception();
    }
    if (ChatFailure::isAccountChange(failure))
        std::rethrow_exception(failure);
    if (ChatFailure::httpStatus(failure) == 401)
        co_return QList<ConversationSummary>{};
    throw CorvessaException(ChatFailure::text(QStringLiteral("load archived conversations"), failure));
}

// Fetches one conversation, with no cached copy to fall back on. The body must be an object and is
// itself read as the record.
QCoro::Task<ConversationSummary> ChatRepository::getConversation(qint64 conversationId)
{
    QPointer<ChatRepository> self(this);
    const QString account = _storage.storedAccountFileName();
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/conversations/%1").arg(conversationId));
        ensureStill(self, account);
        if (!response.data.isObject())
            throw CorvessaException(QStringLiteral("Unexpected response format: ") + jsonKind(response.data));
        co_return ConversationSummary::fromJson(response.data.toObject());
    } catch (const AccountChangedException &) {
        throw;
    } catch (...) {
        throw RepositoryException(QStringLiteral("load conversation"), describeException(std::current_exception()));
    }
}

// Inserts or replaces one group in the cached list by loading the whole list, changing it and
// saving it back. A failed load or save reaches the caller.
QCoro::Task<> ChatRepository::cacheGroupToDatabase(GroupSummary group)
{
    QPointer<ChatRepository> self(this);
    const QString account = _storage.storedAccountFileName();
    QList<GroupSummary> groups = co_await _storage.loadGroups();
    // The list belongs to the account it was loaded for; this stops it from being written back
    // after a switch.
    ensureStill(self, account);
    // A group with the same id is overwritten in place and keeps its position; a new one goes to
    // the end. The list getters sort after loading, so the stored order does not matter to them.
    const auto same = std::find_if(groups.begin(), groups.end(), [&group](const GroupSummary &g) { return g.id == group.id; });
    if (same != groups.end())
        *same = group;
    else
        groups.append(group);
    co_await _storage.saveGroups(groups);
}

// Records the read twice: in `_readMarks`, which the list merges consult, and in the stored cache.
QCoro::Task<> ChatRepository::markAsReadLocally(ChatRef chat)
{
    // Set before the first suspension, so a list merged while the storage write is pending already
    // sees the mark. It also stays when that write fails, which is only logged.
    _readMarks.markReadNow(_storage.storedAccountFileName(), chat);
    try {
        co_await _storage.markAsReadLocally(chat);
    } catch (...) {
        qCDebug(lcChats).noquote() << (chat.isGroup() ? QStringLiteral("markGroupAsReadLocally: ") : QStringLiteral("markConversationAsReadLocally: "))
                                          + describeException(std::current_exception());
    }
}
