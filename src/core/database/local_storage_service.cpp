#include "core/database/local_storage_service.h"

#include "core/async/clock.h"
#include "core/database/app_database.h"
#include "core/database/cache_queries.h"
#include "core/database/chat_list_rows.h"
#include "core/database/message_row_codec.h"
#include "core/json/list_rows.h"
#include "core/models/tombstone.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>

#include <map>

namespace {

// Room made ahead for the rows of one read: a page, not a whole history.
constexpr qsizetype kMostRowsReservedAhead = 1000;

// Runs a select of CacheQueries::messageColumns() and reads each row into a Message, with room
// for `expectedRows` made first.
QList<Message> readMessageRows(AppDatabase &db, const QString &sql, const QVariantList &args, qsizetype expectedRows)
{
    StatementRun q(db.statement(sql));
    for (qsizetype i = 0; i < args.size(); ++i)
        q->bindValue(static_cast<int>(i) + 1, args.at(i));
    QList<Message> out;
    // A caller's limit may be far beyond what the chat holds.
    out.reserve(qBound(qsizetype(0), expectedRows, kMostRowsReservedAhead));
    while (q->step())
        out.append(MessageRowCodec::storedRowToChatModel(MessageRow::read(*q)));
    return out;
}

// The list table holding the chat's row.
QString listTable(const ChatRef &chat)
{
    return ChatListRows::forKind(chat.kind, [](auto table) { return decltype(table)::Companion::table().name; });
}

QString chatColumn(const ChatRef &chat)
{
    return CacheQueries::chatColumn(chat);
}

// The key of a message cached under its server id: "srv_<id>", in a group "g<group>_m<id>".
QString serverKeyOf(std::optional<qint64> groupId, qint64 messageId)
{
    if (groupId)
        return u'g' + QString::number(*groupId) + QStringLiteral("_m") + QString::number(messageId);
    return QStringLiteral("srv_") + QString::number(messageId);
}

} // namespace

// The keys of the cached rows of each chat of a batch by server id, loaded once per chat and batch
// for the span of server ids the batch holds, so that a save finds the other rows of the same
// message without a query per message, and a page saved into a long chat reads only its part.
class LocalStorageService::ChatKeyIndex {
public:
    ChatKeyIndex(AppDatabase &db, const QList<PendingRow> &rows) : _db(db)
    {
        for (const PendingRow &row : rows) {
            const qint64 id = row.message->id;
            const std::optional<ChatRef> chat = keyedChat(row);
            if (!chat)
                continue;
            const auto [entry, added] = _chats.try_emplace({chat->isGroup(), chat->id});
            Span &span = entry->second;
            span.lowest = added ? id : std::min(span.lowest, id);
            span.highest = added ? id : std::max(span.highest, id);
        }
    }

    // The chat of a row whose server id may already be cached under another key.
    static std::optional<ChatRef> keyedChat(const PendingRow &row)
    {
        if (row.message->id <= 0)
            return std::nullopt;
        if (row.groupId)
            return ChatRef::group(*row.groupId);
        if (row.conversationId)
            return ChatRef::conversation(*row.conversationId);
        return std::nullopt;
    }

    // `chat` and `messageId` come from a row of the batch.
    QStringList &keys(const ChatRef &chat, qint64 messageId)
    {
        Span &span = _chats[{chat.isGroup(), chat.id}];
        if (!span.loaded) {
            span.loaded = true;
            StatementRun q(_db.statement(CacheQueries::keysByServerId(chat)));
            q->bindInt(1, chat.id);
            q->bindInt(2, span.lowest);
            q->bindInt(3, span.highest);
            while (q->step())
                span.byId[q->intAt(0)].append(q->textAt(1));
        }
        return span.byId[messageId];
    }

private:
    struct Span {
        qint64 lowest = 0;
        qint64 highest = 0;
        bool loaded = false;
        QHash<qint64, QStringList> byId;
    };
    AppDatabase &_db;
    std::map<std::pair<bool, qint64>, Span> _chats;
};

QString LocalStorageService::storedAccountFileName() const
{
    return _db.storedAccountFileName();
}

std::optional<qint64> LocalStorageService::storedUserId() const
{
    return _db.storedUserId();
}

void LocalStorageService::switchAccount()
{
    _db.closeForAccountChange();
}

void LocalStorageService::writeRows(const QList<PendingRow> &rows, AppDatabase::Commit commit)
{
    // One sync time for the whole batch (the rows are written in one go), in UTC so that no row
    // converts it again.
    const QDateTime syncedAt = _clock.now().toUTC();
    _db.transaction([&] {
        ChatKeyIndex index(_db, rows);
        for (const PendingRow &row : rows) {
            const Message &m = *row.message;
            // An empty client id counts as none: one key holds one row, and "" would gather
            // every such message into one.
            const bool hasClientId = m.clientId && !m.clientId->isEmpty();
            QString key = hasClientId ? *m.clientId : row.serverKey;
            // One server message, one row: the copy with a client id and the one keyed by its
            // server id would otherwise both show in the chat.
            if (const std::optional<ChatRef> chat = ChatKeyIndex::keyedChat(row)) {
                QStringList &keys = index.keys(*chat, m.id);
                if (!hasClientId && !keys.isEmpty())
                    key = keys.first();
                for (const QString &other : std::as_const(keys)) {
                    if (other != key) {
                        StatementRun deletion(_db.statement(CacheQueries::deleteMessageByKey()));
                        deletion->bindText(1, other);
                        deletion->step();
                    }
                }
                keys = QStringList{key};
            }
            _db.insert(MessageRowCodec::toCompanion(m, key, row.conversationId, row.groupId, row.body, syncedAt), true);
        }
    }, commit);
}

QCoro::Task<> LocalStorageService::saveMessages(ChatRef chat, QList<Message> messages)
{
    if (messages.isEmpty())
        co_return;
    QList<PendingRow> rows;
    rows.reserve(messages.size());
    for (const Message &m : messages) {
        if (chat.isGroup())
            rows.append({&m, std::nullopt, m.groupId.value_or(chat.id), serverKeyOf(chat.id, m.id), m.body});
        else
            rows.append({&m, m.conversationId.value_or(chat.id), m.groupId, serverKeyOf(std::nullopt, m.id), m.body});
    }
    // A page of the service's history: a copy of what it holds.
    writeRows(rows, AppDatabase::Commit::Cached);
}

QCoro::Task<> LocalStorageService::upsertMessage(Message message)
{
    writeRows({{&message, message.conversationId, message.groupId, serverKeyOf(message.groupId, message.id),
                Message::normalizeBody(message.body, !message.attachments.isEmpty())}},
              AppDatabase::Commit::Durable);
    co_return;
}

QList<Message> LocalStorageService::readMessages(const QString &sql, const QVariantList &args)
{
    return readMessageRows(_db, sql, args, 0);
}

QCoro::Task<QList<Message>> LocalStorageService::loadMessages(ChatRef chat)
{
    co_return readMessages(CacheQueries::allMessages(chat), {chat.id});
}

QCoro::Task<QList<Message>> LocalStorageService::loadMessagesByIds(ChatRef chat, QList<qint64> ids)
{
    // One indexed lookup per id through the same prepared statement; a page holds at most a few
    // hundred ids, far fewer than a long chat's rows.
    const QString sql = CacheQueries::messageById(chat);
    QList<Message> found;
    found.reserve(ids.size());
    for (const qint64 id : std::as_const(ids))
        found.append(readMessages(sql, {chat.id, id}));
    co_return found;
}

QCoro::Task<QList<Message>> LocalStorageService::loadLatestMessages(ChatRef chat, int limit)
{
    QList<Message> newestFirst = readMessageRows(_db, CacheQueries::newestMessages(chat), {chat.id, qMax(0, limit)}, limit);
    std::reverse(newestFirst.begin(), newestFirst.end());
    co_return newestFirst;
}

QCoro::Task<QList<Message>> LocalStorageService::loadMessagesBefore(ChatRef chat, QString rowKey, int limit)
{
    QList<Message> newestFirst = readMessageRows(_db, CacheQueries::messagesBefore(chat), {chat.id, rowKey, qMax(0, limit)}, limit);
    std::reverse(newestFirst.begin(), newestFirst.end());
    co_return newestFirst;
}

QCoro::Task<> LocalStorageService::applyMessageEdit(ChatRef chat, qint64 messageId, QString newBody, std::optional<ChatDateTime> editedAt)
{
    const QString where = QStringLiteral("\"%1\" = ? AND id = ?").arg(chatColumn(chat));
    // Read and write in one transaction, so a save landing in between cannot be half undone.
    _db.transaction([&] {
        const QList<Message> found = readMessages(QStringLiteral("SELECT %1 FROM messages WHERE %2 LIMIT 1").arg(CacheQueries::messageColumns(), where),
                                                  {chat.id, messageId});
        if (found.isEmpty())
            return;
        Message edited = found.first();
        edited.body = newBody;
        edited.editedAt = editedAt ? *editedAt : ChatDateTime(_clock.now());
        MessagesCompanion update;
        update.body = newBody;
        update.linkPreviewsJson = MessageRowCodec::linkPreviewsJsonListForSave(edited);
        update.lastSyncedAt = _clock.now();
        _db.update(update, where, {chat.id, messageId});
    });
    co_return;
}

QCoro::Task<> LocalStorageService::applyMessageDeletion(ChatRef chat, qint64 messageId, bool forEveryone)
{
    const QString where = QStringLiteral("\"%1\" = ? AND id = ?").arg(chatColumn(chat));
    if (!forEveryone) {
        MessagesCompanion update;
        update.deletedForMe = true;
        _db.update(update, where, {chat.id, messageId});
        co_return;
    }
    // Read and write in one transaction, so a save landing in between cannot be half undone.
    _db.transaction([&] {
        const QList<Message> found =
            readMessages(QStringLiteral("SELECT %1 FROM messages WHERE %2").arg(CacheQueries::messageColumns(), where), {chat.id, messageId});
        for (const Message &cached : found) {
            const Message tombstone = Tombstone::of(cached);
            const QString key = cached.clientId.value_or(QString());
            MessagesCompanion row = MessageRowCodec::toCompanion(tombstone, key, cached.conversationId, cached.groupId, tombstone.body, _clock.now().toUTC());
            // Deleted rows have always said "no files" with an empty list; keeping that form keeps
            // rows deleted before and after this rule alike.
            row.attachmentsJson = QStringLiteral("[]");
            // Updated in place: the row keeps its position among messages of the same second.
            _db.update(row, QStringLiteral("client_uuid = ?"), {key});
        }
    });
    co_return;
}

QCoro::Task<> LocalStorageService::applyMessageReceipt(ChatRef chat, Message message)
{
    writeReceipt(chat, message);
    co_return;
}

void LocalStorageService::writeReceipt(ChatRef chat, const Message &message)
{
    MessagesCompanion update;
    MessageRowCodec::writeTicks(update, message);
    _db.update(update, QStringLiteral("\"%1\" = ? AND id = ?").arg(chatColumn(chat)), {chat.id, message.id});
}

QCoro::Task<std::optional<qint64>> LocalStorageService::getMaxMessageId(ChatRef chat)
{
    QSqlQuery q = _db.exec(QStringLiteral("SELECT MAX(id) FROM messages WHERE \"%1\" = ? AND id > 0").arg(chatColumn(chat)), {chat.id});
    if (!q.next() || q.value(0).isNull())
        co_return std::nullopt;
    co_return q.value(0).toLongLong();
}

template <typename Summary>
void LocalStorageService::saveList(const QList<Summary> &list)
{
    using Table = ChatListTable<Summary>;
    if (list.isEmpty() && !Table::kHoldsOnlyTheList)
        return;
    const QDateTime now = _clock.now();
    QVariantList kept;
    for (const Summary &s : list) {
        if (s.id > 0 && !kept.contains(s.id))
            kept.append(s.id);
    }
    const QString table = Table::Companion::table().name;
    _db.transaction([&] {
        for (const Summary &s : list)
            _db.insert(ChatListRows::toRow(s, now), true);
        if constexpr (Table::kHoldsOnlyTheList) {
            if (kept.isEmpty()) {
                _db.exec(QStringLiteral("DELETE FROM \"%1\"").arg(table));
            } else {
                // Only "?" markers are generated; the ids themselves are bound.
                const QStringList markers(kept.size(), QStringLiteral("?"));
                _db.exec(QStringLiteral("DELETE FROM \"%1\" WHERE id NOT IN (%2)").arg(table, markers.join(QStringLiteral(", "))), kept);
            }
        }
    }, AppDatabase::Commit::Cached); // the service's list: a copy of what it holds
}

template <typename Summary>
QList<Summary> LocalStorageService::loadList()
{
    using Table = ChatListTable<Summary>;
    StatementRun q(_db.statement(Table::selectRows()));
    ListRows::Collector<Summary> out(Table::listName());
    while (q->step())
        out.add([&q] { return ChatListRows::fromRow<Summary>(Table::Row::read(*q)); });
    return out.take();
}

template <typename Fill>
void LocalStorageService::updateListRow(ChatRef chat, Fill fill)
{
    ChatListRows::forKind(chat.kind, [&](auto table) {
        typename decltype(table)::Companion update;
        fill(update);
        _db.update(update, QStringLiteral("id = ?"), {chat.id});
    });
}

QCoro::Task<> LocalStorageService::saveConversations(QList<ConversationSummary> conversations)
{
    saveList(conversations);
    co_return;
}

QCoro::Task<QList<ConversationSummary>> LocalStorageService::loadConversations()
{
    co_return loadList<ConversationSummary>();
}

QCoro::Task<> LocalStorageService::saveGroups(QList<GroupSummary> groups)
{
    saveList(groups);
    co_return;
}

QCoro::Task<QList<GroupSummary>> LocalStorageService::loadGroups()
{
    co_return loadList<GroupSummary>();
}

QCoro::Task<> LocalStorageService::bumpFromInbox(ChatRef chat, bool fromMe, bool incrementUnread, std::optional<QString> lastMessage,
                                                 std::optional<QDateTime> time)
{
    bumpRow({chat, fromMe, incrementUnread ? 1 : 0, std::move(lastMessage), std::move(time)});
    co_return;
}

void LocalStorageService::bumpRow(const ChatStoreBatch::RowBump &bump)
{
    // The table name is one of two constants, never input.
    const QString table = listTable(bump.chat);
    _db.transaction([&] {
        QSqlQuery q = _db.exec(QStringLiteral("SELECT unread_count FROM \"%1\" WHERE id = ? LIMIT 1").arg(table), {bump.chat.id});
        if (!q.next())
            return;
        const qint64 unread = q.value(0).toLongLong() + bump.unreadAdded;
        q.finish();
        _db.exec(QStringLiteral("UPDATE \"%1\" SET last_message = ?, last_message_from_me = ?, updated_at = ?, unread_count = ?, "
                                "last_synced_at = ? WHERE id = ?")
                     .arg(table),
                 {RowCodec::toSql(bump.preview), RowCodec::toSql(bump.fromMe), RowCodec::toSql(bump.time), unread,
                  RowCodec::toSql(_clock.now()), bump.chat.id});
    });
}

QCoro::Task<> LocalStorageService::markAsReadLocally(ChatRef chat)
{
    writeRead(chat);
    co_return;
}

void LocalStorageService::writeRead(ChatRef chat)
{
    updateListRow(chat, [](auto &row) { row.unreadCount = qint64(0); });
}

QCoro::Task<> LocalStorageService::setOutgoingStatus(ChatRef chat, std::optional<QString> status)
{
    writeOutgoingStatus(chat, status);
    co_return;
}

void LocalStorageService::writeOutgoingStatus(ChatRef chat, const std::optional<QString> &status)
{
    updateListRow(chat, [&status](auto &row) { row.lastMessageOutgoingStatus = status; });
}

LocalStorageService::~LocalStorageService()
{
    _db.runQueued();
}

void LocalStorageService::queueBatch(ChatStoreBatch batch, QString accountFile, std::function<void()> written)
{
    _db.queue(std::move(accountFile), [this, batch = std::move(batch), written = std::move(written)] {
        const auto tell = qScopeGuard(written);
        writeBatchNow(batch);
    });
}

void LocalStorageService::writeQueuedAfterPendingEvents()
{
    _db.runQueuedAfterPendingEvents();
}

void LocalStorageService::writeBatchNow(const ChatStoreBatch &batch)
{
    if (batch.isEmpty())
        return;
    QList<PendingRow> rows;
    rows.reserve(batch.messages.size());
    for (const Message &m : std::as_const(batch.messages))
        rows.append({&m, m.conversationId, m.groupId, serverKeyOf(m.groupId, m.id), Message::normalizeBody(m.body, !m.attachments.isEmpty())});
    const AppDatabase::Commit commit = batch.carriesSendInputs() ? AppDatabase::Commit::Durable : AppDatabase::Commit::Cached;
    _db.transaction([&] {
        if (!rows.isEmpty())
            writeRows(rows, commit);
        for (const ChatStoreBatch::RowBump &bump : std::as_const(batch.bumps))
            bumpRow(bump);
        for (const auto &[chat, message] : std::as_const(batch.receipts))
            writeReceipt(chat, message);
        for (const auto &[chat, status] : std::as_const(batch.ticks))
            writeOutgoingStatus(chat, status);
        for (const ChatRef chat : std::as_const(batch.readChats))
            writeRead(chat);
        for (const QString &clientUuid : std::as_const(batch.messagesRemoved))
            _db.exec(CacheQueries::deleteMessageByKey(), {clientUuid});
        for (const PendingSendRow &row : std::as_const(batch.pendingSaved))
            writePendingSend(row);
        for (const QString &clientUuid : std::as_const(batch.pendingDone))
            _db.exec(QStringLiteral("DELETE FROM pending_sends WHERE client_uuid = ?"), {clientUuid});
    }, commit);
}

void LocalStorageService::writePendingSend(const PendingSendRow &row)
{
    // An update keeps the row where it is in the send order; only a new message is appended.
    PendingSendsCompanion changes;
    changes.conversationId = row.conversationId;
    changes.groupId = row.groupId;
    changes.draftJson = row.draftJson;
    changes.state = row.state;
    changes.errorText = row.errorText;
    changes.attempts = row.attempts;
    if (_db.update(changes, QStringLiteral("client_uuid = ?"), {row.clientUuid}) > 0)
        return;
    changes.clientUuid = row.clientUuid;
    changes.createdAt = row.createdAt;
    _db.insert(changes);
}

QList<PendingSendRow> LocalStorageService::loadPendingSends()
{
    QSqlQuery q = _db.exec(QStringLiteral("SELECT * FROM pending_sends ORDER BY rowid"));
    QList<PendingSendRow> rows;
    while (q.next())
        rows.append(PendingSendRow::map(q.record()));
    return rows;
}

std::optional<Message> LocalStorageService::loadMessageByClientId(const QString &clientUuid)
{
    const QList<Message> found = readMessages(CacheQueries::messageByKey(), {clientUuid});
    return found.isEmpty() ? std::nullopt : std::optional<Message>(found.first());
}

QCoro::Task<QList<qint64>> LocalStorageService::getCachedConversationIds()
{
    QSqlQuery q = _db.exec(QStringLiteral("SELECT id FROM conversations WHERE id > 0"));
    QList<qint64> out;
    while (q.next())
        out.append(q.value(0).toLongLong());
    co_return out;
}

QCoro::Task<> LocalStorageService::forgetChatHistory(ChatRef chat)
{
    _db.exec(QStringLiteral("DELETE FROM messages WHERE \"%1\" = ?").arg(chatColumn(chat)), {chat.id});
    updateListRow(chat, [](auto &row) {
        row.lastMessage = std::nullopt;
        row.lastMessageFromMe = false;
        row.lastMessageOutgoingStatus = std::nullopt;
        row.unreadCount = qint64(0);
    });
    co_return;
}

QCoro::Task<> LocalStorageService::removeChat(ChatRef chat)
{
    if (chat.id > 0)
        _db.exec(QStringLiteral("DELETE FROM \"%1\" WHERE id = ?").arg(listTable(chat)), {chat.id});
    co_return;
}
