#pragma once

#include "core/database/sqlite_statement.h"
#include "core/database/table_schema.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

// Row records (one immutable value per table row, read by column name) and partial rows
// ("companions": each column absent, null or given) of the local tables. The chat record
// Message and the row record MessageRow are different types; only the store converts between
// them.
//
// Each table is described once, below, as a column list: member, SQL name, kind, nullable,
// default, schema version that added it, required on insert.

// clang-format off
#define CORVESSA_CONVERSATIONS_COLUMNS(X) \
    X(id,                        "id",                           Integer,  false, "",    0, false) \
    X(otherUserId,               "other_user_id",                Integer,  true,  "",    0, false) \
    X(otherUserName,             "other_user_name",              Text,     true,  "",    0, false) \
    X(otherUserPhone,            "other_user_phone",             Text,     true,  "",    0, false) \
    X(otherUserAvatarUrl,        "other_user_avatar_url",        Text,     true,  "",    0, false) \
    X(lastMessage,               "last_message",                 Text,     true,  "",    0, false) \
    X(lastMessageFromMe,         "last_message_from_me",         Boolean,  false, "0",   4, false) \
    X(lastMessageOutgoingStatus, "last_message_outgoing_status", Text,     true,  "",    4, false) \
    X(unreadCount,               "unread_count",                 Integer,  false, "0",   0, false) \
    X(updatedAt,                 "updated_at",                   DateTime, true,  "",    0, false) \
    X(isPinned,                  "is_pinned",                    Boolean,  false, "0",   0, false) \
    X(isMuted,                   "is_muted",                     Boolean,  false, "0",   0, false) \
    X(archivedAt,                "archived_at",                  DateTime, true,  "",    0, false) \
    X(lastSyncedAt,              "last_synced_at",               DateTime, true,  "",    0, false) \
    X(labelIdsJson,              "label_ids_json",               Text,     false, "'[]'", 6, false)

#define CORVESSA_MESSAGES_COLUMNS(X) \
    X(id,               "id",                 Integer,  true,  "",          0, false) \
    X(clientUuid,       "client_uuid",        Text,     false, "",          0, true)  \
    X(conversationId,   "conversation_id",    Integer,  true,  "",          0, false) \
    X(groupId,          "group_id",           Integer,  true,  "",          0, false) \
    X(senderId,         "sender_id",          Integer,  false, "",          0, true)  \
    X(senderName,       "sender_name",        Text,     true,  "",          0, false) \
    X(senderAvatarUrl,  "sender_avatar_url",  Text,     true,  "",          0, false) \
    X(body,             "body",               Text,     false, "",          0, true)  \
    X(status,           "status",             Text,     false, "'pending'", 0, false) \
    X(createdAt,        "created_at",         DateTime, false, "",          0, true)  \
    X(serverCreatedAt,  "server_created_at",  DateTime, true,  "",          0, false) \
    X(replyToId,        "reply_to_id",        Integer,  true,  "",          0, false) \
    X(forwardedFromId,  "forwarded_from_id",  Integer,  true,  "",          0, false) \
    X(attachmentsJson,  "attachments_json",   Text,     true,  "",          0, false) \
    X(readAt,           "read_at",            DateTime, true,  "",          0, false) \
    X(deliveredAt,      "delivered_at",       DateTime, true,  "",          0, false) \
    X(reactionsJson,    "reactions_json",     Text,     true,  "",          0, false) \
    X(locationDataJson, "location_data_json", Text,     true,  "",          0, false) \
    X(contactDataJson,  "contact_data_json",  Text,     true,  "",          0, false) \
    X(callDataJson,     "call_data_json",     Text,     true,  "",          0, false) \
    X(linkPreviewsJson, "link_previews_json", Text,     true,  "",          0, false) \
    X(isDeleted,        "is_deleted",         Boolean,  false, "0",         0, false) \
    X(deletedForMe,     "deleted_for_me",     Boolean,  false, "0",         0, false) \
    X(isSystem,         "is_system",          Boolean,  false, "0",         5, false) \
    X(systemAction,     "system_action",      Text,     true,  "",          5, false) \
    X(lastSyncedAt,     "last_synced_at",     DateTime, true,  "",          0, false)

#define CORVESSA_GROUPS_COLUMNS(X) \
    X(id,                        "id",                           Integer,  false, "",     0, false) \
    X(name,                      "name",                         Text,     false, "",     0, true)  \
    X(avatarUrl,                 "avatar_url",                   Text,     true,  "",     0, false) \
    X(unreadCount,               "unread_count",                 Integer,  false, "0",    0, false) \
    X(memberCount,               "member_count",                 Integer,  true,  "",     0, false) \
    X(updatedAt,                 "updated_at",                   DateTime, true,  "",     0, false) \
    X(type,                      "type",                         Text,     true,  "",     0, false) \
    X(isVerified,                "is_verified",                  Boolean,  true,  "",     0, false) \
    X(lastMessage,               "last_message",                 Text,     true,  "",     0, false) \
    X(lastMessageFromMe,         "last_message_from_me",         Boolean,  false, "0",    4, false) \
    X(lastMessageOutgoingStatus, "last_message_outgoing_status", Text,     true,  "",     4, false) \
    X(isPinned,                  "is_pinned",                    Boolean,  false, "0",    0, false) \
    X(isMuted,                   "is_muted",                     Boolean,  false, "0",    0, false) \
    X(lastSyncedAt,              "last_synced_at",               DateTime, true,  "",     0, false) \
    X(labelIdsJson,              "label_ids_json",               Text,     false, "'[]'", 6, false)

#define CORVESSA_OFFLINE_MESSAGES_COLUMNS(X) \
    X(id,                       "id",                          Integer,  false, "", 0, false) \
    X(clientUuid,               "client_uuid",                 Text,     true,  "", 5, false) \
    X(conversationId,           "conversation_id",             Integer,  true,  "", 0, false) \
    X(groupId,                  "group_id",                    Integer,  true,  "", 0, false) \
    X(body,                     "body",                        Text,     false, "", 0, true)  \
    X(replyToId,                "reply_to_id",                 Integer,  true,  "", 0, false) \
    X(forwardFromId,            "forward_from_id",             Integer,  true,  "", 0, false) \
    X(attachmentsJson,          "attachments_json",            Text,     true,  "", 0, false) \
    X(locationDataJson,         "location_data_json",          Text,     true,  "", 0, false) \
    X(contactDataJson,          "contact_data_json",           Text,     true,  "", 0, false) \
    X(messageType,              "message_type",                Text,     true,  "", 5, false) \
    X(viewOnce,                 "view_once",                   Boolean,  false, "0", 5, false) \
    X(scheduledAt,              "scheduled_at",                DateTime, true,  "", 5, false) \
    X(expiresInHours,           "expires_in_hours",            Integer,  true,  "", 5, false) \
    X(referencedStatusId,       "referenced_status_id",        Integer,  true,  "", 3, false) \
    X(referencedGroupId,        "referenced_group_id",         Integer,  true,  "", 3, false) \
    X(referencedGroupMessageId, "referenced_group_message_id", Integer,  true,  "", 3, false) \
    X(referencedContextJson,    "referenced_context_json",     Text,     true,  "", 3, false) \
    X(createdAt,                "created_at",                  DateTime, false, "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))", 0, false) \
    X(isSent,                   "is_sent",                     Boolean,  false, "0", 0, false) \
    X(serverMessageId,          "server_message_id",           Integer,  true,  "", 0, false) \
    X(errorMessage,             "error_message",               Text,     true,  "", 0, false) \
    X(retryCount,               "retry_count",                 Integer,  false, "0", 0, false)

// What each message still on its way to the service was sent with, in the order it was sent
// (the table's row order): its draft (texts, ids, local file paths), whether it waits its turn or
// failed for good, and how often it was tried. A row leaves when the service took the message or
// the user discarded it.
#define CORVESSA_PENDING_SENDS_COLUMNS(X) \
    X(clientUuid,     "client_uuid",     Text,     false, "",         8, true)  \
    X(conversationId, "conversation_id", Integer,  true,  "",         8, false) \
    X(groupId,        "group_id",        Integer,  true,  "",         8, false) \
    X(draftJson,      "draft_json",      Text,     false, "",         8, true)  \
    X(state,          "state",           Text,     false, "'queued'", 8, false) \
    X(errorText,      "error_text",      Text,     true,  "",         8, false) \
    X(attempts,       "attempts",        Integer,  false, "0",        8, false) \
    X(createdAt,      "created_at",      DateTime, false, "",         8, true)
// clang-format on

// A slot of a partial row: absent, given as null, or given a value.
template <typename T>
class ColumnValue {
public:
    ColumnValue() = default;
    ColumnValue(T value) : _present(true), _value(std::move(value)) {}            // NOLINT: implicit on purpose
    ColumnValue(std::optional<T> value) : _present(true), _value(std::move(value)) {} // NOLINT
    ColumnValue(std::nullopt_t) : _present(true) {}                                 // NOLINT

    [[nodiscard]] static ColumnValue absent() { return ColumnValue(); }
    [[nodiscard]] bool isPresent() const { return _present; }
    [[nodiscard]] bool isNull() const { return _present && !_value; }
    [[nodiscard]] const std::optional<T> &value() const { return _value; }

private:
    bool _present = false;
    std::optional<T> _value;
};

// One slot as the statements see it: the column and, when present, its SQL value (a null QVariant
// for NULL).
struct BoundSlot {
    const ColumnInfo *column = nullptr;
    bool present = false;
    QVariant sqlValue;
};

// The outcome of validating a partial row: failures keyed by member name.
struct VerificationResult {
    QList<QPair<QString, QString>> failures;
    [[nodiscard]] bool isValid() const { return failures.isEmpty(); }
    [[nodiscard]] QString describe() const;
};

namespace RowCodec {
template <ColumnKind K, bool Nullable>
using Member = std::conditional_t<Nullable, std::optional<typename KindTraits<K>::Type>, typename KindTraits<K>::Type>;

QVariant toSql(qint64 v);
QVariant toSql(const QString &v);
QVariant toSql(bool v);
QVariant toSql(const QDateTime &v);
template <typename T>
QVariant toSql(const std::optional<T> &v)
{
    return v ? toSql(*v) : QVariant();
}

// Reads one non-null SQL value of a kind.
qint64 readInteger(const QVariant &v);
QString readText(const QVariant &v);
bool readBoolean(const QVariant &v);
QDateTime readDateTime(const QVariant &v);
QDateTime readDateTime(qint64 secsSinceEpoch);

template <ColumnKind K>
typename KindTraits<K>::Type readKind(const QVariant &v)
{
    if constexpr (K == ColumnKind::Integer)
        return readInteger(v);
    else if constexpr (K == ColumnKind::Text)
        return readText(v);
    else if constexpr (K == ColumnKind::Boolean)
        return readBoolean(v);
    else
        return readDateTime(v);
}

[[noreturn]] void throwNullValue(const char *column);

// Reads column `index` of the statement's current row by kind; throws for NULL in a non-null
// column.
template <ColumnKind K, bool Nullable>
Member<K, Nullable> readAt(const SqliteStatement &row, int index, const char *column)
{
    if (row.isNull(index)) {
        if constexpr (Nullable)
            return std::nullopt;
        else
            throwNullValue(column);
    }
    if constexpr (K == ColumnKind::Integer)
        return row.intAt(index);
    else if constexpr (K == ColumnKind::Text)
        return row.textAt(index);
    else if constexpr (K == ColumnKind::Boolean)
        return row.intAt(index) != 0;
    else
        return readDateTime(row.intAt(index));
}

// Throws StorageException (a null-value error) for NULL in a non-null column.
template <ColumnKind K, bool Nullable>
Member<K, Nullable> read(const QVariant &v, const char *column)
{
    if (v.isNull()) {
        if constexpr (Nullable)
            return std::nullopt;
        else
            throwNullValue(column);
    }
    return readKind<K>(v);
}

QString printValue(qint64 v);
QString printValue(const QString &v);
QString printValue(bool v);
QString printValue(const QDateTime &v);
template <typename T>
QString printValue(const std::optional<T> &v)
{
    return v ? printValue(*v) : QStringLiteral("null");
}

QJsonValue jsonValue(qint64 v);
QJsonValue jsonValue(const QString &v);
QJsonValue jsonValue(bool v);
QJsonValue jsonValue(const QDateTime &v);
template <typename T>
QJsonValue jsonValue(const std::optional<T> &v)
{
    return v ? jsonValue(*v) : QJsonValue(QJsonValue::Null);
}

template <typename T>
size_t hashValue(const T &v, size_t seed)
{
    return qHash(v, seed);
}
template <typename T>
size_t hashValue(const std::optional<T> &v, size_t seed)
{
    return v ? qHash(*v, seed) : seed ^ 0x9e3779b9U;
}

template <typename T>
QString printSlot(const ColumnValue<T> &slot)
{
    if (!slot.isPresent())
        return QStringLiteral("Value.absent()");
    return QStringLiteral("Value(%1)").arg(printValue(slot.value()));
}

// The checks of one slot of a partial row: NULL in a column that takes none; on insert, a
// required column left absent.
void checkSlot(const ColumnInfo &column, bool present, bool null, bool isInserting, VerificationResult &result);

// Binds a present slot's value at `position` as toSql() would give it.
void bind(SqliteStatement &statement, int position, qint64 v);
void bind(SqliteStatement &statement, int position, const QString &v);
void bind(SqliteStatement &statement, int position, bool v);
void bind(SqliteStatement &statement, int position, const QDateTime &v);
template <typename T>
void bind(SqliteStatement &statement, int position, const std::optional<T> &v)
{
    if (v)
        bind(statement, position, *v);
    else
        statement.bindNull(position);
}
} // namespace RowCodec

#define CORVESSA_ROW_MEMBER(member, sql, kind, nullable, def, added, required) \
    RowCodec::Member<ColumnKind::kind, nullable> member{};
#define CORVESSA_COMPANION_MEMBER(member, sql, kind, nullable, def, added, required) \
    ColumnValue<KindTraits<ColumnKind::kind>::Type> member;

// Declares the row record `Row` and the partial row `Companion` of one table.
#define CORVESSA_DECLARE_TABLE(Row, Companion, COLUMNS, EXTRA_SLOTS)                              \
    struct Row {                                                                                  \
        COLUMNS(CORVESSA_ROW_MEMBER)                                                              \
        /* Reads a result row by column name ("prefix.column" with a prefix); throws on NULL in a \
           non-null column. */                                                                    \
        [[nodiscard]] static Row map(const QVariantMap &row, const QString &tablePrefix = {});    \
        [[nodiscard]] static Row map(const QSqlRecord &row, const QString &tablePrefix = {});     \
        [[nodiscard]] static Row readWith(const std::function<QVariant(const QString &)> &get);   \
        /* Reads the current row of a statement that selects every column in column order (a    \
           column it does not need may be selected as NULL when it is nullable). */              \
        [[nodiscard]] static Row read(const SqliteStatement &row);                                \
        [[nodiscard]] QString toString() const;                                                   \
        [[nodiscard]] QJsonObject toJson() const;                                                 \
        friend bool operator==(const Row &, const Row &) = default;                               \
    };                                                                                            \
    size_t qHash(const Row &row, size_t seed = 0);                                                \
    struct Companion {                                                                            \
        COLUMNS(CORVESSA_COMPANION_MEMBER)                                                        \
        EXTRA_SLOTS                                                                               \
        [[nodiscard]] static const TableInfo &table();                                            \
        [[nodiscard]] QList<BoundSlot> boundSlots() const;                                             \
        /* Bit i set: slot i of boundSlots() is present. */                                    \
        [[nodiscard]] quint64 presentMask() const;                                                \
        /* Binds the present slots in slot order from position 1; returns how many. */            \
        int bindPresent(SqliteStatement &statement) const;                                        \
        [[nodiscard]] VerificationResult validateIntegrity(bool isInserting = false) const;       \
        [[nodiscard]] QString toString() const;                                                   \
    };

CORVESSA_DECLARE_TABLE(ConversationRow, ConversationsCompanion, CORVESSA_CONVERSATIONS_COLUMNS, )
CORVESSA_DECLARE_TABLE(MessageRow, MessagesCompanion, CORVESSA_MESSAGES_COLUMNS, ColumnValue<qint64> rowid;)
CORVESSA_DECLARE_TABLE(GroupRow, GroupsCompanion, CORVESSA_GROUPS_COLUMNS, )
CORVESSA_DECLARE_TABLE(OfflineMessageRow, OfflineMessagesCompanion, CORVESSA_OFFLINE_MESSAGES_COLUMNS, )
CORVESSA_DECLARE_TABLE(PendingSendRow, PendingSendsCompanion, CORVESSA_PENDING_SENDS_COLUMNS, )
