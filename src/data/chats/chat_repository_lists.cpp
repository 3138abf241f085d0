// The conversation and group lists: the service's rows joined with the cache.
#include "data/chats/chat_repository.h"

#include "core/database/app_database.h"
#include "core/database/local_storage_service.h"
#include "core/json/json_reader.h"
#include "core/json/list_rows.h"
#include "core/logging/log_categories.h"
#include "data/chats/chat_failure.h"
#include "data/chats/chat_list_merge.h"
#include "data/chats/chat_list_order.h"
#include "data/chats/chat_read_marks.h"

#include <QDebug>
#include <QHash>
#include <QJsonDocument>

namespace {

// Text for error messages: a string as it stands, an object as compact JSON. Other kinds come out
// as "{}", so the kind name printed beside it tells what really arrived.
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
        throw CorvessaException(QStringLiteral("Unexpected response format: %1. Response: %2").arg(Json::kindName(body), bodyText(body)));
    const QJsonObject object = body.toObject();
    const QJsonValue data = object.value(QStringLiteral("data"));
    // With "data" null, the rows under `key` are used. With "data" an object, the answer is
    // rejected even if `key` holds a list, and an empty "data" list is a valid empty result.
    const QJsonValue rows = !data.isUndefined() && !data.isNull() ? data : object.value(key);
    if (rows.isArray())
        return rows.toArray();
    // With no rows at all the message names the keys that did arrive; rows of a wrong kind are
    // reported with their kind and content.
    if (rows.isUndefined() || rows.isNull())
        throw CorvessaException(QStringLiteral("Unexpected response format: expected \"data\" or \"%1\" key. Got: %2")
                                    .arg(key, object.keys().join(QStringLiteral(", "))));
    throw CorvessaException(QStringLiteral("Unexpected response format: %1. Response: %2").arg(Json::kindName(rows), bodyText(rows)));
}

// Where the service and the cache keep each list, and the words of its failure.
template <typename Row>
struct ChatListKind;

// Lets loadList and mergeWithLocalPreview be written once for both lists. Each specialization must
// offer the same names, and a row type without one does not compile.
template <>
struct ChatListKind<ConversationSummary> {
    static constexpr bool kGroups = false;
    static QString path() { return QStringLiteral("/conversations"); }
    static QString key() { return QStringLiteral("conversations"); }
    static QString action() { return QStringLiteral("load conversations"); }
    static QCoro::Task<QList<ConversationSummary>> load(LocalStorageService &storage) { return storage.loadConversations(); }
    static QCoro::Task<> save(LocalStorageService &storage, QList<ConversationSummary> rows) { return storage.saveConversations(std::move(rows)); }
    static ConversationSummary read(const QJsonObject &row, const StorageUrlResolver &urls) { return ConversationSummary::fromJson(row, urls); }
};

// The resolver is unused for groups, but the parameter stays so that loadList can call `read` the
// same way for both kinds.
template <>
struct ChatListKind<GroupSummary> {
    static constexpr bool kGroups = true;
    static QString path() { return QStringLiteral("/groups"); }
    static QString key() { return QStringLiteral("groups"); }
    static QString action() { return QStringLiteral("load groups"); }
    static QCoro::Task<QList<GroupSummary>> load(LocalStorageService &storage) { return storage.loadGroups(); }
    static QCoro::Task<> save(LocalStorageService &storage, QList<GroupSummary> rows) { return storage.saveGroups(std::move(rows)); }
    static GroupSummary read(const QJsonObject &row, const StorageUrlResolver &) { return GroupSummary::fromJson(row); }
};

} // namespace

// To be called after an await and before the result is used or stored. The lifetime test comes
// first because the account test reads `_storage`, a member of the object that may be gone.
void ChatRepository::ensureStill(const QPointer<ChatRepository> &self, const QString &account) const
{
    if (!stillAlive(self))
        throw CorvessaException(QStringLiteral("The chat repository was closed"));
    // The database file name stands for the account, so callers take it before their first await
    // and compare it here.
    if (_storage.storedAccountFileName() != account)
        throw AccountChangedException();
}

template <typename Row>
QCoro::Task<QList<Row>> ChatRepository::mergeWithLocalPreview(QList<Row> fetched, QString account)
{
    // An empty list has no row that could take a preview, so the cache is not read.
    if (fetched.isEmpty())
        co_return fetched;
    QList<Row> cached;
    // A cache that cannot be read counts as empty: the service's rows still go through the merge
    // with the read marks.
    try {
        cached = co_await ChatListKind<Row>::load(_storage);
    } catch (...) {
    }
    co_return ChatListMerge::withLocalPreview(fetched, cached, _readMarks, account, ChatListKind<Row>::kGroups);
}

// Offline, the cache alone answers. Online, the service's rows are merged, sorted, saved and
// returned, and a failure falls back to the cache. The fallback comes after the handler because
// C++ allows no co_await inside one. The error finally thrown is the request's, not the cache's.
template <typename Row>
QCoro::Task<QList<Row>> ChatRepository::loadList()
{
    using Kind = ChatListKind<Row>;
    QPointer<ChatRepository> self(this);
    const QString account = _storage.storedAccountFileName();
    // Offline, an unreadable cache gives an empty list and no error.
    if (!isOnline()) {
        QList<Row> cached;
        try {
            cached = co_await Kind::load(_storage);
        } catch (...) {
        }
        // Outside the try, whose empty handler would hide an account change.
        ensureStill(self, account);
        sortChatList(cached);
        co_return cached;
    }
    std::exception_ptr failure;
    // The try also covers reading and saving the rows, so a malformed answer or a failed save
    // leads to the cached list as well.
    try {
        const ApiResponse response = co_await _api.get(Kind::path());
        ensureStill(self, account);
        QList<Row> rows = ListRows::read<Row>(listRows(response.data, Kind::key()), Kind::key(),
                                              [this](const QJsonObject &row) { return Kind::read(row, _urls); });
        rows = co_await mergeWithLocalPreview(rows, account);
        // The merge awaited the cache, so the account is checked again: without this the save
        // below could write one account's chats into another's list.
        ensureStill(self, account);
        sortChatList(rows);
        co_await Kind::save(_storage, rows);
        co_return rows;
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the fallback, since the cache would now be that of the other account.
    if (ChatFailure::isAccountChange(failure))
        std::rethrow_exception(failure);
    // The request may have ended because this repository went away with its services: nothing
    // of it may be touched then.
    if (!stillAlive(self))
        std::rethrow_exception(failure);
    // Kept apart from `failure`, so that a broken cache does not hide why the request failed.
    std::exception_ptr cacheFailure;
    try {
        QList<Row> cached = co_await Kind::load(_storage);
        ensureStill(self, account);
        sortChatList(cached);
        co_return cached;
    } catch (...) {
        cacheFailure = std::current_exception();
    }
    // The account check inside the try above also lands in that handler; this passes it on, while
    // other cache failures are dropped.
    if (ChatFailure::isAccountChange(cacheFailure))
        std::rethrow_exception(cacheFailure);
    // Reached only when the cache could not be loaded, because a loaded cache, even an empty one,
    // has already been returned. A 401 then gives an empty list instead of an error.
    if (ChatFailure::httpStatus(failure) == 401)
        co_return QList<Row>{};
    throw CorvessaException(ChatFailure::text(Kind::action(), failure));
}

QCoro::Task<QList<ConversationSummary>> ChatRepository::getConversations()
{
    return loadList<ConversationSummary>();
}

QCoro::Task<QList<GroupSummary>> ChatRepository::getGroups()
{
    return loadList<GroupSummary>();
}

// Goes straight to the service without asking whether the device is online, and has no cache to
// fall back on, so a failure other than a 401 is thrown.
QCoro::Task<QList<ConversationSummary>> ChatRepository::getArchivedConversations()
{
    QPointer<ChatRepository> self(this);
    const QString account = _storage.storedAccountFileName();
    std::exception_ptr failure;
    try {
        const ApiResponse response = co_await _api.getArchivedConversations();
        ensureStill(self, account);
        // The rows are looked up under "data" or "conversations"; "archived conversations" is only
        // the name handed to the row reader.
        co_return ListRows::read<ConversationSummary>(listRows(response.data, QStringLiteral("conversations")), QStringLiteral("archived conversations"),
                                                     [this](const QJsonObject &row) { return ConversationSummary::fromJson(row, _urls); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (ChatFailure::isAccountChange(failure))
        std::rethrow_exception(failure);
    if (ChatFailure::httpStatus(failure) == 401)
        co_return QList<ConversationSummary>{};
    throw CorvessaException(ChatFailure::text(QStringLiteral("load archived conversations"), failure));
}

// The answer's top-level object is read as the conversation itself, without looking for a "data"
// key. There is no fallback to the cache.
QCoro::Task<ConversationSummary> ChatRepository::getConversation(qint64 conversationId)
{
    QPointer<ChatRepository> self(this);
    const QString account = _storage.storedAccountFileName();
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/conversations/%1").arg(conversationId));
        ensureStill(self, account);
        if (!response.data.isObject())
            throw CorvessaException(QStringLiteral("Unexpected response format: ") + Json::kindName(response.data));
        co_return ConversationSummary::fromJson(response.data.toObject(), _urls);
    } catch (const AccountChangedException &) {
        throw;
    } catch (...) {
        throw RepositoryException(QStringLiteral("load conversation"), describeException(std::current_exception()));
    }
}

// Loads the cached list, changes one entry and saves the whole list. A cache failure reaches the
// caller.
QCoro::Task<> ChatRepository::cacheGroupToDatabase(GroupSummary group)
{
    QPointer<ChatRepository> self(this);
    const QString account = _storage.storedAccountFileName();
    QList<GroupSummary> groups = co_await _storage.loadGroups();
    // Between load and save, so that the former account's groups are never written into the new
    // account's cache.
    ensureStill(self, account);
    const auto same = std::find_if(groups.begin(), groups.end(), [&group](const GroupSummary &g) { return g.id == group.id; });
    // A known group keeps its place and a new one goes last. The order needs no care here, because
    // loadList sorts whatever it reads from the cache.
    if (same != groups.end())
        *same = group;
    else
        groups.append(group);
    co_await _storage.saveGroups(groups);
}

QCoro::Task<> ChatRepository::markAsReadLocally(ChatRef chat)
{
    // Recorded before the cache write and outside the try, so later list merges in this run know
    // of the read even when that write fails.
    _readMarks.markReadNow(_storage.storedAccountFileName(), chat);
    try {
        co_await _storage.markAsReadLocally(chat);
    } catch (...) {
        qCDebug(lcChats).noquote() << (chat.isGroup() ? QStringLiteral("markGroupAsReadLocally: ") : QStringLiteral("markConversationAsReadLocally: "))
                                          + describeException(std::current_exception());
    }
}
