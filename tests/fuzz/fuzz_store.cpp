// The message cache's row codec through a real (in-memory) SQLite table. Two properties: a row of
// any stored values reads back into a message without crashing (a cache written by another
// version, or damaged, must still open), and a message read from the cache, written again and
// read back, equals itself (nothing is lost or changed by storing).
#include "fuzz_input.h"

#include "core/database/message_row_codec.h"
#include "core/database/sqlite_statement.h"
#include "core/models/message.h"

#include <QJsonDocument>


#include <sqlite3.h>

namespace {
class MemoryTable {
public:
    MemoryTable()
    {
        sqlite3_open(":memory:", &_db);
        sqlite3_exec(_db, MessagesCompanion::table().createSql().toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    MemoryTable(const MemoryTable &) = delete;
    MemoryTable &operator=(const MemoryTable &) = delete;
    ~MemoryTable() { sqlite3_close(_db); }

    // Writes `row` as the table's only row and reads it back as the cache does.
    MessageRow roundTrip(const MessagesCompanion &row)
    {
        sqlite3_exec(_db, "DELETE FROM messages", nullptr, nullptr, nullptr);
        QStringList names;
        for (const BoundSlot &slot : row.boundSlots()) {
            if (slot.present)
                names.append(u'"' + slot.column->name + u'"');
        }
        const TableInfo &table = MessagesCompanion::table();
        {
            SqliteStatement insert(_db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(table.name, names.join(u','), QStringList(names.size(), QStringLiteral("?")).join(u',')));
            row.bindPresent(insert);
            insert.step();
        }
        SqliteStatement select(_db, QStringLiteral("SELECT %1 FROM %2").arg(table.selectList(), table.name));
        FUZZ_CHECK(select.step(), "the written row is there");
        return MessageRow::read(select);
    }

    // Stores arbitrary values of every column, as a damaged cache holds them, and reads them back.
    void readRaw(FuzzInput &input)
    {
        sqlite3_exec(_db, "DELETE FROM messages", nullptr, nullptr, nullptr);
        const TableInfo &table = MessagesCompanion::table();
        QStringList names;
        for (const ColumnInfo &column : table.columns)
            names.append(u'"' + column.name + u'"');
        SqliteStatement insert(_db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                        .arg(table.name, names.join(u','), QStringList(names.size(), QStringLiteral("?")).join(u',')));
        for (int i = 0; i < table.columns.size(); ++i) {
            switch (input.upTo(3)) {
            case 0:
                insert.bindNull(i + 1);
                break;
            case 1:
                insert.bindInt(i + 1, qint64(input.byte()) - 64);
                break;
            default:
                insert.bindText(i + 1, input.text());
                break;
            }
        }
        try {
            insert.step();
            SqliteStatement select(_db, QStringLiteral("SELECT %1 FROM %2").arg(table.selectList(), table.name));
            if (select.step())
                (void)MessageRowCodec::storedRowToChatModel(MessageRow::read(select));
        } catch (...) {
            // A row the table refuses, or a NULL where none may be, is refused as a whole.
        }
    }

private:
    sqlite3 *_db = nullptr;
};

Message storedOnce(MemoryTable &table, const Message &message)
{
    const QDateTime syncedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    const QString key = message.clientId.value_or(QString::number(message.id));
    return MessageRowCodec::storedRowToChatModel(
        table.roundTrip(MessageRowCodec::toCompanion(message, key, message.conversationId, message.groupId, message.body, syncedAt)));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static MemoryTable table;
    FuzzInput input(data, size);
    if (input.byte() & 1) {
        table.readRaw(input);
        return 0;
    }
    const QJsonDocument document = QJsonDocument::fromJson(input.restBytes());
    if (!document.isObject())
        return 0;
    Message message;
    try {
        message = Message::fromJson(document.object(), StorageUrlResolver());
    } catch (...) {
        return 0;
    }
    try {
        const Message cached = storedOnce(table, message);
        const Message again = storedOnce(table, cached);
        FUZZ_CHECK(again == cached, "a message read from the cache is stored and read back unchanged");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "storing refused: %s\n", e.what());
        FUZZ_CHECK(false, "a message the service sent is stored");
    }
    return 0;
}
