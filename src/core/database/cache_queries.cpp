#include "core/database/cache_queries.h"

#include "core/database/table_schema.h"

namespace {

// A chat's visible history in (time, insertion) order; the index on (chat, created_at) carries
// the row id, so both orders and the newest-first limit are read straight off the index.
QString visibleMessagesOf(const ChatRef &chat)
{
    return QStringLiteral("SELECT %1 FROM messages WHERE \"%2\" = ? AND deleted_for_me = 0").arg(CacheQueries::messageColumns(), CacheQueries::chatColumn(chat));
}

// The list rows are read without the time of their last sync, which no list row carries.
QString listRowsOf(const TableInfo &table)
{
    return QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY is_pinned DESC, updated_at DESC, id DESC")
        .arg(table.selectList({QStringLiteral("last_synced_at")}), table.name);
}

} // namespace

namespace CacheQueries {

QString messageColumns()
{
    // A chat Message has no field for these two.
    static const QString list = Schema::messages().selectList({QStringLiteral("server_created_at"), QStringLiteral("last_synced_at")});
    return list;
}

QString chatColumn(const ChatRef &chat)
{
    return chat.isGroup() ? QStringLiteral("group_id") : QStringLiteral("conversation_id");
}

QString allMessages(const ChatRef &chat)
{
    return visibleMessagesOf(chat) + QStringLiteral(" ORDER BY created_at ASC, rowid ASC");
}

QString newestMessages(const ChatRef &chat)
{
    return visibleMessagesOf(chat) + QStringLiteral(" ORDER BY created_at DESC, rowid DESC LIMIT ?");
}

QString messagesBefore(const ChatRef &chat)
{
    return visibleMessagesOf(chat)
           + QStringLiteral(" AND (created_at, rowid) < (SELECT created_at, rowid FROM messages WHERE client_uuid = ?)"
                            " ORDER BY created_at DESC, rowid DESC LIMIT ?");
}

QString messageById(const ChatRef &chat)
{
    return visibleMessagesOf(chat) + QStringLiteral(" AND id = ?");
}

QString messageByKey()
{
    return QStringLiteral("SELECT %1 FROM messages WHERE client_uuid = ?").arg(messageColumns());
}

QString keysByServerId(const ChatRef &chat)
{
    return QStringLiteral("SELECT id, client_uuid FROM messages WHERE \"%1\" = ? AND id BETWEEN ? AND ?").arg(chatColumn(chat));
}

QString deleteMessageByKey()
{
    return QStringLiteral("DELETE FROM messages WHERE client_uuid = ?");
}

QString conversationRows()
{
    return listRowsOf(Schema::conversations());
}

QString groupRows()
{
    return listRowsOf(Schema::groups());
}

} // namespace CacheQueries
