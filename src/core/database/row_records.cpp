/*
 * Generates the reading, writing, checking and printing code of five tables from one column list
 * per table. CORVESSA_DEFINE_TABLE passes a small macro to the list, which expands it once per
 * column, and the RowCodec overloads convert each value by its C++ type. Rows are read by column
 * name or by position; companions hold a slot per column that may be absent, and yield slots, a
 * presence mask or direct bindings from it. These three walk the list in the same order and put
 * the extra rowid slot last, so positions agree between them. Reordering a list therefore changes
 * what positional reads and statements must look like.
 */
#include "core/database/row_records.h"

#include "core/async/exceptions.h"

#include <QSqlField>

// Joins the failures into one line: a missing id and a null body read "Invalid data: id: required
// value is missing; body: this column may not be null".
QString VerificationResult::describe() const
{
    QStringList parts;
    for (const auto &[member, reason] : failures)
        parts.append(member + QStringLiteral(": ") + reason);
    return QStringLiteral("Invalid data: ") + parts.join(QStringLiteral("; "));
}

namespace RowCodec {

// The overload is chosen by the member's C++ type. Integers, booleans and dates all end up as
// 64-bit integers in the database, which is what the read functions below expect.
QVariant toSql(qint64 v) { return QVariant::fromValue<qlonglong>(v); }
// The driver binds a null QString as NULL; an empty text must stay an empty text.
QVariant toSql(const QString &v) { return v.isNull() ? QVariant(QStringLiteral("")) : QVariant(v); }
// Stored as 1 or 0, the same values the direct bind of a boolean writes.
QVariant toSql(bool v) { return QVariant::fromValue<qlonglong>(v ? 1 : 0); }
// Whole seconds: the fraction of a second is dropped.
QVariant toSql(const QDateTime &v) { return QVariant::fromValue<qlonglong>(v.toSecsSinceEpoch()); }

// A null or unconvertible value gives 0 here, so a caller that must tell NULL from 0 has to test
// for it first.
qint64 readInteger(const QVariant &v) { return v.toLongLong(); }
QString readText(const QVariant &v) { return v.toString(); }
// Accepts every nonzero integer as true, not just the 1 that toSql writes.
bool readBoolean(const QVariant &v) { return v.toLongLong() != 0; }
// Takes the stored number as seconds since the epoch, so 0 becomes 1970-01-01 00:00:00 UTC and not
// an invalid date.
QDateTime readDateTime(const QVariant &v) { return readDateTime(v.toLongLong()); }
// The instant in UTC: showing it converts it to local time, and keeping it in UTC spares every
// read, comparison and sort the system's zone rules (Qt 6.4 consults them at each conversion of a
// local time).
QDateTime readDateTime(qint64 secsSinceEpoch) { return QDateTime::fromSecsSinceEpoch(secsSinceEpoch, Qt::UTC); }

// Does not return: a NULL where the column forbids it ends the read with an exception that names
// the column. The name is taken as Latin-1.
void throwNullValue(const char *column)
{
    throw StorageException(QStringLiteral("Null value in non-null column \"%1\"").arg(QLatin1String(column)));
}

QString printValue(qint64 v) { return QString::number(v); }
QString printValue(const QString &v) { return v; }
QString printValue(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
// Shows milliseconds although the database keeps whole seconds. A date at 1.5 seconds past the
// epoch prints with .500 before it is stored and with .000 once it has been read back.
QString printValue(const QDateTime &v) { return v.toString(Qt::ISODateWithMs); }

QJsonValue jsonValue(qint64 v) { return QJsonValue(v); }
QJsonValue jsonValue(const QString &v) { return QJsonValue(v); }
QJsonValue jsonValue(bool v) { return QJsonValue(v); }
// JSON carries dates in milliseconds while SQL carries seconds: the instant stored as 1700000000
// appears here as 1700000000000. A number from one must not be handed to the other without
// converting it.
QJsonValue jsonValue(const QDateTime &v) { return QJsonValue(v.toMSecsSinceEpoch()); }

// Records at most one failure per slot, since the first test needs the slot present and the second
// needs it absent. An absent required column fails an insert but passes an update, which leaves
// that column as it is. Nothing is thrown; the caller reads the collected result.
void checkSlot(const ColumnInfo &column, bool present, bool null, bool isInserting, VerificationResult &result)
{
    if (present && null && !column.nullable)
        result.failures.append({column.member, QStringLiteral("this column may not be null")});
    if (isInserting && !present && column.requiredOnInsert)
        result.failures.append({column.member, QStringLiteral("required value is missing")});
}

void bind(SqliteStatement &statement, int position, qint64 v) { statement.bindInt(position, v); }
void bind(SqliteStatement &statement, int position, const QString &v) { statement.bindText(position, v); }
// The direct bindings have to write the same form as toSql, because both fill the same columns and
// the same readers decode them.
void bind(SqliteStatement &statement, int position, bool v) { statement.bindInt(position, v ? 1 : 0); }
// Seconds, as readDateTime expects; milliseconds would read back as a date a thousand times
// further from the epoch.
void bind(SqliteStatement &statement, int position, const QDateTime &v) { statement.bindInt(position, v.toSecsSinceEpoch()); }

} // namespace RowCodec

// Each of these per-column macros takes the same seven arguments, because the column lists call
// whichever one they are given; a new argument has to be added to all of them. The trailing comma
// lets the expansions form an initializer list. The last field, autoIncrementKey, starts false and
// is set in table() where it applies.
#define CORVESSA_COLUMN_INFO(member, sql, kind, nullable, def, added, required) \
    ColumnInfo{QStringLiteral(sql), QStringLiteral(#member), ColumnKind::kind, nullable, QStringLiteral(def), added, required, false},
// Looks the value up by its SQL name, so the order of the result's columns does not matter here,
// unlike in the positional variant below.
#define CORVESSA_READ_MEMBER(member, sql, kind, nullable, def, added, required) \
    row.member = RowCodec::read<ColumnKind::kind, nullable>(get(QStringLiteral(sql)), sql);
// Reads by position: the first listed column comes from result column 0, the next from 1. The
// SELECT has to name the columns in list order, or values land in the wrong members.
#define CORVESSA_READ_MEMBER_AT(member, sql, kind, nullable, def, added, required) \
    row.member = RowCodec::readAt<ColumnKind::kind, nullable>(statement, index++, sql);
#define CORVESSA_PRINT_MEMBER(member, sql, kind, nullable, def, added, required) \
    parts.append(QStringLiteral(#member ": ") + RowCodec::printValue(member));
// The key is the C++ member name, not the SQL column name, so renaming a member changes the JSON.
#define CORVESSA_JSON_MEMBER(member, sql, kind, nullable, def, added, required) \
    json.insert(QStringLiteral(#member), RowCodec::jsonValue(member));
// Feeds the hash so far into the next one, which makes the order of values count. From a seed of 0
// the first member is hashed with 7, and the second with 31 times that result plus 7.
#define CORVESSA_HASH_MEMBER(member, sql, kind, nullable, def, added, required) \
    seed = RowCodec::hashValue(row.member, seed * 31 + 7);
// Adds an entry for absent columns too, marked as not present, so the entries line up with the
// column list. The entry points into the static table description, which outlives it.
#define CORVESSA_SLOT(member, sql, kind, nullable, def, added, required) \
    out.append(BoundSlot{&info.columns.at(index++), member.isPresent(), RowCodec::toSql(member.value())});
// Sets the bit of each present column and moves on for absent ones as well: with columns 0 and 2
// present the mask is 1 + 4 = 5. The mask has 64 bits, so the columns and the rowid together may
// not exceed 64, as a wider shift is undefined.
#define CORVESSA_MASK_SLOT(member, sql, kind, nullable, def, added, required) \
    mask |= member.isPresent() ? quint64(1) << index : 0;                        \
    ++index;
// Positions start at 1 and count present columns only: with columns 0 and 2 present, they bind at
// 1 and 2. The statement must therefore have placeholders for just the present columns, in list
// order.
#define CORVESSA_BIND_SLOT(member, sql, kind, nullable, def, added, required) \
    if (member.isPresent())                                                   \
        RowCodec::bind(statement, ++position, member.value());
// Relies on info, index, isInserting and result in the function around it. The index moves for
// each column, so a slot is checked against its own description.
#define CORVESSA_CHECK_SLOT(member, sql, kind, nullable, def, added, required) \
    RowCodec::checkSlot(info.columns.at(index++), member.isPresent(), member.isNull(), isInserting, result);
#define CORVESSA_PRINT_SLOT(member, sql, kind, nullable, def, added, required) \
    parts.append(QStringLiteral(#member ": ") + RowCodec::printSlot(member));

// Defines the members of a row type and its companion. The map functions put a prefix and a dot
// before each name, so prefix "m" looks up "m.id", as needed when joined tables share column
// names. The table description is built on first use and kept for the life of the program, which
// lets slots point into it. With autoKey set, the first listed column is marked as the
// auto-increment key, so that column must lead the list. Companion functions handle the listed
// columns first and then call the extra-slot helpers, which add the rowid where there is one.
#define CORVESSA_DEFINE_TABLE(Row, Companion, COLUMNS, tableName, key, autoKey)                        \
    Row Row::readWith(const std::function<QVariant(const QString &)> &get)                            \
    {                                                                                                  \
        Row row;                                                                                       \
        COLUMNS(CORVESSA_READ_MEMBER)                                                                  \
        return row;                                                                                    \
    }                                                                                                  \
    Row Row::read(const SqliteStatement &statement)                                                    \
    {                                                                                                  \
        Row row;                                                                                       \
        int index = 0;                                                                                 \
        COLUMNS(CORVESSA_READ_MEMBER_AT)                                                               \
        return row;                                                                                    \
    }                                                                                                  \
    Row Row::map(const QVariantMap &data, const QString &tablePrefix)                                  \
    {                                                                                                  \
        const QString prefix = tablePrefix.isEmpty() ? QString() : tablePrefix + u'.';                 \
        return readWith([&](const QString &column) { return data.value(prefix + column); });           \
    }                                                                                                  \
    Row Row::map(const QSqlRecord &record, const QString &tablePrefix)                                 \
    {                                                                                                  \
        const QString prefix = tablePrefix.isEmpty() ? QString() : tablePrefix + u'.';                 \
        return readWith([&](const QString &column) { return record.value(prefix + column); });         \
    }                                                                                                  \
    QString Row::toString() const                                                                      \
    {                                                                                                  \
        QStringList parts;                                                                             \
        COLUMNS(CORVESSA_PRINT_MEMBER)                                                                 \
        return QStringLiteral(#Row "(") + parts.join(QStringLiteral(", ")) + u')';                     \
    }                                                                                                  \
    QJsonObject Row::toJson() const                                                                    \
    {                                                                                                  \
        QJsonObject json;                                                                              \
        COLUMNS(CORVESSA_JSON_MEMBER)                                                                  \
        return json;                                                                                   \
    }                                                                                                  \
    size_t qHash(const Row &row, size_t seed)                                                          \
    {                                                                                                  \
        COLUMNS(CORVESSA_HASH_MEMBER)                                                                  \
        return seed;                                                                                   \
    }                                                                                                  \
    const TableInfo &Companion::table()                                                                \
    {                                                                                                  \
        static const TableInfo info = [] {                                                             \
            TableInfo t{QStringLiteral(tableName), {COLUMNS(CORVESSA_COLUMN_INFO)}, QStringLiteral(key)}; \
            if (autoKey)                                                                               \
                t.columns.first().autoIncrementKey = true;                                             \
            return t;                                                                                  \
        }();                                                                                           \
        return info;                                                                                   \
    }                                                                                                  \
    QList<BoundSlot> Companion::boundSlots() const                                                          \
    {                                                                                                  \
        const TableInfo &info = table();                                                               \
        QList<BoundSlot> out;                                                                          \
        out.reserve(info.columns.size() + 1);                                                          \
        qsizetype index = 0;                                                                           \
        COLUMNS(CORVESSA_SLOT)                                                                         \
        appendExtraSlots(*this, out);                                                                  \
        return out;                                                                                    \
    }                                                                                                  \
    quint64 Companion::presentMask() const                                                             \
    {                                                                                                  \
        quint64 mask = 0;                                                                              \
        int index = 0;                                                                                 \
        COLUMNS(CORVESSA_MASK_SLOT)                                                                    \
        return mask | extraSlotsMask(*this, index);                                                    \
    }                                                                                                  \
    int Companion::bindPresent(SqliteStatement &statement) const                                       \
    {                                                                                                  \
        int position = 0;                                                                              \
        COLUMNS(CORVESSA_BIND_SLOT)                                                                    \
        bindExtraSlots(*this, statement, position);                                                    \
        return position;                                                                               \
    }                                                                                                  \
    VerificationResult Companion::validateIntegrity(bool isInserting) const                            \
    {                                                                                                  \
        const TableInfo &info = table();                                                               \
        VerificationResult result;                                                                     \
        qsizetype index = 0;                                                                           \
        COLUMNS(CORVESSA_CHECK_SLOT)                                                                   \
        checkExtraSlots(*this, isInserting, result);                                                   \
        return result;                                                                                 \
    }                                                                                                  \
    QString Companion::toString() const                                                                \
    {                                                                                                  \
        QStringList parts;                                                                             \
        COLUMNS(CORVESSA_PRINT_SLOT)                                                                   \
        appendExtraText(*this, parts);                                                                 \
        return QStringLiteral(#Companion "(") + parts.join(QStringLiteral(", ")) + u')';               \
    }

namespace {

// The hidden row id of table messages is the one slot outside the column list.
const ColumnInfo &rowidColumn()
{
    // Not nullable yet not required on insert: leaving the rowid out is fine and lets SQLite
    // assign one, while an explicit null is reported. It is static because the slots keep its
    // address.
    static const ColumnInfo column{QStringLiteral("rowid"), QStringLiteral("rowid"), ColumnKind::Integer, false, QString(), 0, false, false};
    return column;
}

// The test is made at compile time, so a companion without a rowid member adds nothing and one
// macro serves every table. These helpers have to be templates: outside one, naming a missing
// member in the requires expression would be an error.
template <typename C>
void appendExtraSlots(const C &companion, QList<BoundSlot> &out)
{
    if constexpr (requires { companion.rowid; })
        out.append(BoundSlot{&rowidColumn(), companion.rowid.isPresent(), RowCodec::toSql(companion.rowid.value())});
}

// Receives the index just past the listed columns, so in a table with N columns the rowid takes
// bit N and cannot collide with a column's bit.
template <typename C>
quint64 extraSlotsMask(const C &companion, int index)
{
    if constexpr (requires { companion.rowid; })
        return companion.rowid.isPresent() ? quint64(1) << index : 0;
    return 0;
}

// Binds after the listed columns, so the rowid's placeholder has to be the last of them. The
// position is passed by reference so that the count bindPresent returns includes it.
template <typename C>
void bindExtraSlots(const C &companion, SqliteStatement &statement, int &position)
{
    if constexpr (requires { companion.rowid; }) {
        if (companion.rowid.isPresent())
            RowCodec::bind(statement, ++position, companion.rowid.value());
    }
}

// Checked like a listed column, but as the rowid is not required, only an explicit null can fail.
template <typename C>
void checkExtraSlots(const C &companion, bool isInserting, VerificationResult &result)
{
    if constexpr (requires { companion.rowid; })
        RowCodec::checkSlot(rowidColumn(), companion.rowid.isPresent(), companion.rowid.isNull(), isInserting, result);
}

template <typename C>
void appendExtraText(const C &companion, QStringList &parts)
{
    if constexpr (requires { companion.rowid; })
        parts.append(QStringLiteral("rowid: ") + RowCodec::printSlot(companion.rowid));
}

} // namespace

// The expansions stand below the helpers because the generated functions call them, and a helper
// has to be declared before that point. offline_messages alone sets autoKey, so its first listed
// column becomes the auto-increment key; the messages and pending_sends tables are keyed by
// client_uuid instead, which the sender's side supplies.
CORVESSA_DEFINE_TABLE(ConversationRow, ConversationsCompanion, CORVESSA_CONVERSATIONS_COLUMNS, "conversations", "id", false)
CORVESSA_DEFINE_TABLE(MessageRow, MessagesCompanion, CORVESSA_MESSAGES_COLUMNS, "messages", "client_uuid", false)
CORVESSA_DEFINE_TABLE(GroupRow, GroupsCompanion, CORVESSA_GROUPS_COLUMNS, "groups", "id", false)
CORVESSA_DEFINE_TABLE(OfflineMessageRow, OfflineMessagesCompanion, CORVESSA_OFFLINE_MESSAGES_COLUMNS, "offline_messages", "", true)
CORVESSA_DEFINE_TABLE(PendingSendRow, PendingSendsCompanion, CORVESSA_PENDING_SENDS_COLUMNS, "pending_sends", "client_uuid", false)
