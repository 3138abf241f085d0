/*
 * Checks the app's local database on real SQLite files: its file name, schema, indexes, upgrades,
 * transactions and the separation of accounts. A test sets up preferences and a temporary
 * directory, often writes an older file with the fixture helpers, and then lets AppDatabase open
 * it. Opening is lazy: the first statement picks the file from the stored phone or user id and
 * brings it up to date, so preferences and old files must be in place before it. Results are read
 * through the store or through raw(), whose separate connection sees only what was really
 * committed.
 */
#include "core/database/app_database.h"
#include "core/database/cache_queries.h"
#include "core/database/local_storage_service.h"
#include "core/database/row_records.h"
#include "data/chat_session.h"
#include "database_fixture.h"
#include "test_registry.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using namespace DbFixture;

namespace {

// The indexes made by CREATE INDEX (the primary keys' own carry no SQL).
QStringList indexesOf(const QString &path)
{
    QStringList names;
    for (const QVariantList &row : raw(path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name")))
        names.append(row.value(0).toString());
    return names;
}

// Sorted like the ORDER BY in indexesOf(), so the two lists can be compared whole. The orders
// agree as long as index names are plain ASCII.
QStringList allIndexNames()
{
    QStringList names;
    for (const IndexInfo &index : Schema::indexes())
        names.append(index.name);
    names.sort();
    return names;
}

// The service's copy of the n-th message it took.
QCoro::Task<Message> takenCopy(qsizetype n)
{
    // The caller passes the count after adding the message, so the first copy gets id 9001 and the
    // next 9002. No two messages of one run share an id.
    Message copy;
    copy.id = 9000 + n;
    co_return copy;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once for each row. The class has no fields; each test
// makes its own sandbox and directory, so no rows or preferences pass from one test to the next
// and fixed ids such as 1 can be reused.
class AppDatabaseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fileNameFollowsTheStoredAccount_data()
    {
        // Phone and user id are held as QVariant so that a row can tell an absent setting (an
        // invalid variant) from one stored as an empty string.
        QTest::addColumn<QVariant>("phone");
        QTest::addColumn<QVariant>("userId");
        QTest::addColumn<QString>("fileName");
        const QVariant noUser;
        QTest::newRow("plus sign") << QVariant(QStringLiteral("+15551234567")) << noUser << QStringLiteral("corvessa_offline__15551234567.db");
        // Each character outside ASCII letters and digits turns into one underscore, after the
        // fixed "corvessa_offline_". Here "(555) 12-34" becomes "_555__12_34": one underscore for
        // each parenthesis, for the blank and for the dash. Nothing is trimmed or merged, hence
        // the double underscores in the name.
        QTest::newRow("blanks dashes parentheses") << QVariant(QStringLiteral("(555) 12-34")) << noUser << QStringLiteral("corvessa_offline__555__12_34.db");
        // Being a letter or digit in Unicode is not enough: the accented letter and the Arabic
        // digit are both replaced, giving "__7_x".
        QTest::newRow("non-ascii letter and digit") << QVariant(QStringLiteral("é٣7_x")) << noUser << QStringLiteral("corvessa_offline___7_x.db");
        // The emoji takes two UTF-16 units in a QString but must give a single underscore, so the
        // name has to be built by code point, not by QChar.
        QTest::newRow("character outside the BMP") << QVariant(QStringLiteral("1😀2")) << noUser << QStringLiteral("corvessa_offline_1_2.db");
        QTest::newRow("empty") << QVariant(QString()) << noUser << QStringLiteral("corvessa_offline.db");
        QTest::newRow("absent") << QVariant() << noUser << QStringLiteral("corvessa_offline.db");
        QTest::newRow("phone wins over the user id") << QVariant(QStringLiteral("+1555")) << QVariant(42) << QStringLiteral("corvessa_offline__1555.db");
        QTest::newRow("no phone: the user id") << QVariant() << QVariant(42) << QStringLiteral("corvessa_offline_user_42.db");
        // An empty phone counts as no phone, so the user id decides. With neither, as in the rows
        // "empty" and "absent", the name has no suffix at all.
        QTest::newRow("empty phone: the user id") << QVariant(QString()) << QVariant(7) << QStringLiteral("corvessa_offline_user_7.db");
    }
    void fileNameFollowsTheStoredAccount()
    {
        QFETCH(QVariant, phone);
        QFETCH(QVariant, userId);
        QFETCH(QString, fileName);
        TestSandbox sandbox;
        // An invalid variant leaves the preference unset instead of storing an empty value. Both
        // settings must be written before the first statement below, since that is when the file
        // is chosen.
        if (phone.isValid())
            sandbox.prefs().setString(QStringLiteral("user_phone"), phone.toString());
        if (userId.isValid())
            sandbox.prefs().setInt(QStringLiteral("user_id"), userId.toLongLong());
        QTemporaryDir dir;
        AppDatabase db(sandbox.prefs(), dir.path());
        QVERIFY(!db.isOpen()); // nothing touches the disk before the first statement
        db.exec(QStringLiteral("SELECT 1"));
        QCOMPARE(QFileInfo(db.openPath()).fileName(), fileName);
        QCOMPARE(QFileInfo(db.openPath()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    }

    // Compares the generated statements letter by letter. CREATE TABLE IF NOT EXISTS leaves a
    // table already in a file untouched, so a change to one of these texts reaches new files only;
    // files in use need an upgrade step that makes the same change.
    void tableStatementsAreExactlyTheSchema()
    {
        QCOMPARE(Schema::conversations().createSql(),
                 QStringLiteral(
                     "CREATE TABLE IF NOT EXISTS \"conversations\" (\"id\" INTEGER NOT NULL, \"other_user_id\" INTEGER NULL, "
                     "\"other_user_name\" TEXT NULL, \"other_user_phone\" TEXT NULL, \"other_user_avatar_url\" TEXT NULL, "
                     "\"last_message\" TEXT NULL, \"last_message_from_me\" INTEGER NOT NULL DEFAULT 0 CHECK (\"last_message_from_me\" IN (0, 1)), "
                     "\"last_message_outgoing_status\" TEXT NULL, \"unread_count\" INTEGER NOT NULL DEFAULT 0, \"updated_at\" INTEGER NULL, "
                     "\"is_pinned\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_pinned\" IN (0, 1)), "
                     "\"is_muted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_muted\" IN (0, 1)), \"archived_at\" INTEGER NULL, "
                     "\"last_synced_at\" INTEGER NULL, \"label_ids_json\" TEXT NOT NULL DEFAULT '[]', PRIMARY KEY (\"id\"));"));
        // The key is client_uuid and id may be null, so a message can be stored before it has an
        // id. A text primary key also makes SQLite create the index sqlite_autoindex_messages_1,
        // which the query plan test below expects by name.
        QCOMPARE(Schema::messages().createSql(),
                 QStringLiteral(
                     "CREATE TABLE IF NOT EXISTS \"messages\" (\"id\" INTEGER NULL, \"client_uuid\" TEXT NOT NULL, \"conversation_id\" INTEGER NULL, "
                     "\"group_id\" INTEGER NULL, \"sender_id\" INTEGER NOT NULL, \"sender_name\" TEXT NULL, \"sender_avatar_url\" TEXT NULL, "
                     "\"body\" TEXT NOT NULL, \"status\" TEXT NOT NULL DEFAULT 'pending', \"created_at\" INTEGER NOT NULL, "
                     "\"server_created_at\" INTEGER NULL, \"reply_to_id\" INTEGER NULL, \"forwarded_from_id\" INTEGER NULL, "
                     "\"attachments_json\" TEXT NULL, \"read_at\" INTEGER NULL, \"delivered_at\" INTEGER NULL, \"reactions_json\" TEXT NULL, "
                     "\"location_data_json\" TEXT NULL, \"contact_data_json\" TEXT NULL, \"call_data_json\" TEXT NULL, "
                     "\"link_previews_json\" TEXT NULL, \"is_deleted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_deleted\" IN (0, 1)), "
                     "\"deleted_for_me\" INTEGER NOT NULL DEFAULT 0 CHECK (\"deleted_for_me\" IN (0, 1)), "
                     "\"is_system\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_system\" IN (0, 1)), \"system_action\" TEXT NULL, "
                     "\"last_synced_at\" INTEGER NULL, PRIMARY KEY (\"client_uuid\"));"));
        QCOMPARE(Schema::groups().createSql(),
                 QStringLiteral(
                     "CREATE TABLE IF NOT EXISTS \"groups\" (\"id\" INTEGER NOT NULL, \"name\" TEXT NOT NULL, \"avatar_url\" TEXT NULL, "
                     "\"unread_count\" INTEGER NOT NULL DEFAULT 0, \"member_count\" INTEGER NULL, \"updated_at\" INTEGER NULL, \"type\" TEXT NULL, "
                     "\"is_verified\" INTEGER NULL CHECK (\"is_verified\" IN (0, 1)), \"last_message\" TEXT NULL, "
                     "\"last_message_from_me\" INTEGER NOT NULL DEFAULT 0 CHECK (\"last_message_from_me\" IN (0, 1)), "
                     "\"last_message_outgoing_status\" TEXT NULL, \"is_pinned\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_pinned\" IN (0, 1)), "
                     "\"is_muted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_muted\" IN (0, 1)), \"last_synced_at\" INTEGER NULL, "
                     "\"label_ids_json\" TEXT NOT NULL DEFAULT '[]', PRIMARY KEY (\"id\"));"));
        // AUTOINCREMENT is allowed only directly on an INTEGER PRIMARY KEY column, so this table
        // declares its key inline where the others use a closing PRIMARY KEY clause. The default
        // of created_at needs its outer parentheses because it is an expression, and the CAST
        // because strftime() returns text.
        QCOMPARE(Schema::offlineMessages().createSql(),
                 QStringLiteral(
                     "CREATE TABLE IF NOT EXISTS \"offline_messages\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                     "\"client_uuid\" TEXT NULL, \"conversation_id\" INTEGER NULL, \"group_id\" INTEGER NULL, \"body\" TEXT NOT NULL, "
                     "\"reply_to_id\" INTEGER NULL, \"forward_from_id\" INTEGER NULL, \"attachments_json\" TEXT NULL, "
                     "\"location_data_json\" TEXT NULL, \"contact_data_json\" TEXT NULL, \"message_type\" TEXT NULL, "
                     "\"view_once\" INTEGER NOT NULL DEFAULT 0 CHECK (\"view_once\" IN (0, 1)), \"scheduled_at\" INTEGER NULL, "
                     "\"expires_in_hours\" INTEGER NULL, \"referenced_status_id\" INTEGER NULL, \"referenced_group_id\" INTEGER NULL, "
                     "\"referenced_group_message_id\" INTEGER NULL, \"referenced_context_json\" TEXT NULL, "
                     "\"created_at\" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), "
                     "\"is_sent\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_sent\" IN (0, 1)), \"server_message_id\" INTEGER NULL, "
                     "\"error_message\" TEXT NULL, \"retry_count\" INTEGER NOT NULL DEFAULT 0);"));
        QCOMPARE(Schema::pendingSends().createSql(),
                 QStringLiteral("CREATE TABLE IF NOT EXISTS \"pending_sends\" (\"client_uuid\" TEXT NOT NULL, \"conversation_id\" INTEGER NULL, "
                                "\"group_id\" INTEGER NULL, \"draft_json\" TEXT NOT NULL, \"state\" TEXT NOT NULL DEFAULT 'queued', "
                                "\"error_text\" TEXT NULL, \"attempts\" INTEGER NOT NULL DEFAULT 0, \"created_at\" INTEGER NOT NULL, "
                                "PRIMARY KEY (\"client_uuid\"));"));
        // SQLite adds a NOT NULL column only if it has a default that is not null. Rows already in
        // the table then read as '[]', which upgradesEveryOlderVersion() checks.
        QCOMPARE(Schema::groups().addColumnSql(QStringLiteral("label_ids_json")),
                 QStringLiteral("ALTER TABLE \"groups\" ADD COLUMN \"label_ids_json\" TEXT NOT NULL DEFAULT '[]';"));
    }

    void newFileGetsTheFiveTablesAndVersion8()
    {
        TestSandbox sandbox;
        QTemporaryDir dir;
        AppDatabase db(sandbox.prefs(), dir.path());
        db.exec(QStringLiteral("SELECT 1"));
        const QString path = db.openPath();
        db.close();
        QCOMPARE(userVersion(path), 8);
        // AUTOINCREMENT on offline_messages makes SQLite add its own table sqlite_sequence;
        // without the name filter the count would be 6. Ordering by rowid lists the tables in the
        // order they were created, which the positions checked below rely on.
        const auto tables = raw(path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"));
        QCOMPARE(tables.size(), 5);
        QCOMPARE(tables.at(0).at(0).toString(), QStringLiteral("conversations"));
        QCOMPARE(tables.at(3).at(0).toString(), QStringLiteral("offline_messages"));
        QCOMPARE(tables.at(4).at(0).toString(), QStringLiteral("pending_sends"));
        QCOMPARE(raw(path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view')")).at(0).at(0).toInt(), 0);
        QCOMPARE(indexesOf(path), allIndexNames());
    }

    // A query that stops matching its index still answers, only slowly; the plan tells.
    void hotReadsUseTheirIndexes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("index");
        const ChatRef conversation = ChatRef::conversation(1);
        const ChatRef group = ChatRef::group(1);
        const QString byConversation = QStringLiteral("messages_by_conversation_time");
        const QString byGroup = QStringLiteral("messages_by_group_time");
        // The chat's id is bound as the first argument, the 1 in each list; ChatRef itself chooses
        // between the conversation and the group form of the statement.
        QTest::newRow("history of a conversation") << CacheQueries::allMessages(conversation) << QVariantList{1} << byConversation;
        QTest::newRow("history of a group") << CacheQueries::allMessages(group) << QVariantList{1} << byGroup;
        QTest::newRow("newest of a conversation") << CacheQueries::newestMessages(conversation) << QVariantList{1, 50} << byConversation;
        QTest::newRow("newest of a group") << CacheQueries::newestMessages(group) << QVariantList{1, 50} << byGroup;
        QTest::newRow("older page of a conversation") << CacheQueries::messagesBefore(conversation) << QVariantList{1, QStringLiteral("k"), 50} << byConversation;
        QTest::newRow("older page of a group") << CacheQueries::messagesBefore(group) << QVariantList{1, QStringLiteral("k"), 50} << byGroup;
        // A row names one index, so the older-page statement is listed twice: once for the time
        // index that yields the page, and here for the key's own index, which finds the message
        // the page ends at.
        QTest::newRow("anchor of an older page") << CacheQueries::messagesBefore(conversation) << QVariantList{1, QStringLiteral("k"), 50}
                                                 << QStringLiteral("sqlite_autoindex_messages_1");
        QTest::newRow("server ids of a conversation") << CacheQueries::keysByServerId(conversation) << QVariantList{1, 5, 9}
                                                      << QStringLiteral("messages_by_conversation_id");
        QTest::newRow("server ids of a group") << CacheQueries::keysByServerId(group) << QVariantList{1, 5, 9} << QStringLiteral("messages_by_group_id");
        QTest::newRow("message of a conversation by id") << CacheQueries::messageById(conversation) << QVariantList{1, 5}
                                                         << QStringLiteral("messages_by_conversation_id");
        QTest::newRow("message of a group by id") << CacheQueries::messageById(group) << QVariantList{1, 5} << QStringLiteral("messages_by_group_id");
        QTest::newRow("row by client uuid") << CacheQueries::deleteMessageByKey() << QVariantList{QStringLiteral("k")}
                                            << QStringLiteral("sqlite_autoindex_messages_1");
        QTest::newRow("conversation list") << CacheQueries::conversationRows() << QVariantList{} << QStringLiteral("conversations_by_sort_key");
        QTest::newRow("group list") << CacheQueries::groupRows() << QVariantList{} << QStringLiteral("groups_by_sort_key");
    }
    void hotReadsUseTheirIndexes()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, args);
        QFETCH(QString, index);
        TestSandbox sandbox;
        QTemporaryDir dir;
        AppDatabase db(sandbox.prefs(), dir.path());
        // The tables are empty, which does not matter: without gathered statistics SQLite plans
        // from the statement and the schema alone. EXPLAIN QUERY PLAN returns the plan and does
        // not run the statement, so even the delete in the data changes nothing.
        QSqlQuery q = db.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, args);
        QStringList steps;
        // The columns are id, parent, an unused one and the readable detail, so the text is at
        // position 3.
        while (q.next())
            steps.append(q.value(3).toString());
        const QString plan = steps.join(QStringLiteral(" | "));
        // Matches both "USING INDEX name" and "USING COVERING INDEX name". The whole plan is
        // passed as the message, so a failure shows what SQLite chose instead.
        QVERIFY2(plan.contains(QStringLiteral("INDEX ") + index), qPrintable(plan));
        // SQLite reports a temporary B-tree when it has to sort the rows itself. Its absence shows
        // that the index already delivers them in the order asked for, so a LIMIT can stop early.
        QVERIFY2(!plan.contains(QStringLiteral("TEMP B-TREE")), qPrintable(plan));
        // A step such as "SCAN messages" with no USING part reads the whole table. This catches a
        // second step that lost its index while the expected one still shows up elsewhere in the
        // plan.
        for (const QString &step : std::as_const(steps)) {
            if (step.startsWith(QStringLiteral("SCAN")) || step.startsWith(QStringLiteral("SEARCH")))
                QVERIFY2(step.contains(QStringLiteral(" USING ")), qPrintable(plan));
        }
    }

    // Older files gain the indexes at their next opening; a file where one cannot be made still
    // opens and works.
    void indexesReachOlderFilesWithoutFailingThem()
    {
        TestSandbox sandbox;
        QTemporaryDir dir;
        // With neither phone nor user id stored, AppDatabase opens the file of this name. A
        // fixture written under another name would be ignored, and the test would run on a new,
        // empty file.
        const QString path = dir.filePath(QStringLiteral("corvessa_offline.db"));
        writeOldFile(path, 4);
        {
            // The first statement opens the file and triggers the upgrade; the block then destroys
            // the database before the file is inspected.
            AppDatabase db(sandbox.prefs(), dir.path());
            db.exec(QStringLiteral("SELECT 1"));
        }
        QCOMPARE(indexesOf(path), allIndexNames());
        QCOMPARE(userVersion(path), 8);

        QTemporaryDir oddDir;
        const QString odd = oddDir.filePath(QStringLiteral("corvessa_offline.db"));
        writeOldFile(odd, 7);
        // Swaps in a groups table with two columns only. The version stays at 7, so the opening
        // still upgrades the file, but the sort index refers to columns this table does not have.
        raw(odd, QStringLiteral("DROP TABLE groups"));
        raw(odd, QStringLiteral("CREATE TABLE groups (id INTEGER NOT NULL, name TEXT NOT NULL, PRIMARY KEY (id))"));
        AppDatabase db(sandbox.prefs(), oddDir.path());
        db.exec(QStringLiteral("INSERT INTO groups (id, name) VALUES (1, 'g')"));
        QSqlQuery q = db.exec(QStringLiteral("SELECT count(*) FROM groups"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        // Just the index that cannot be made is missing. The insert and count above worked, and an
        // index on messages is there, so one failure costs speed on one table and nothing else.
        QVERIFY(!indexesOf(odd).contains(QStringLiteral("groups_by_sort_key")));
        QVERIFY(indexesOf(odd).contains(QStringLiteral("messages_by_conversation_time")));
    }

    void constraintsRefuseBadValues_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("boolean 2") << QStringLiteral("INSERT INTO conversations (id, is_pinned) VALUES (1, 2)") << false;
        QTest::newRow("boolean 1") << QStringLiteral("INSERT INTO conversations (id, is_pinned) VALUES (1, 1)") << true;
        // NULL IN (0, 1) gives NULL, and a CHECK refuses only a false result. is_verified
        // therefore has three states, while is_pinned is kept to two by its NOT NULL.
        QTest::newRow("is_verified null") << QStringLiteral("INSERT INTO groups (id, name, is_verified) VALUES (1, 'g', NULL)") << true;
        QTest::newRow("is_verified 0") << QStringLiteral("INSERT INTO groups (id, name, is_verified) VALUES (1, 'g', 0)") << true;
        QTest::newRow("is_verified 3") << QStringLiteral("INSERT INTO groups (id, name, is_verified) VALUES (1, 'g', 3)") << false;
        QTest::newRow("body null") << QStringLiteral("INSERT INTO messages (client_uuid, sender_id, body, created_at) VALUES ('k', 1, NULL, 0)") << false;
        // The name column has no default, so leaving it out means null and breaks its NOT NULL.
        QTest::newRow("group name missing") << QStringLiteral("INSERT INTO groups (id) VALUES (1)") << false;
    }
    void constraintsRefuseBadValues()
    {
        QFETCH(QString, sql);
        QFETCH(bool, accepted);
        TestSandbox sandbox;
        QTemporaryDir dir;
        AppDatabase db(sandbox.prefs(), dir.path());
        bool ok = true;
        // The exception is turned into a flag so that accepted and refused rows share one test.
        // Any other exception type is not caught here and fails the test.
        try {
            db.exec(sql);
        } catch (const StorageException &) {
            ok = false;
        }
        QCOMPARE(ok, accepted);
    }

    void partialRowsAreValidatedBeforeSqlite()
    {
        TestSandbox sandbox;
        QTemporaryDir dir;
        AppDatabase db(sandbox.prefs(), dir.path());

        // A companion is a partial row: a field never assigned is absent, which is not the same as
        // a field set to null. The three required fields are set here and createdAt is left
        // absent.
        MessagesCompanion noTime;
        noTime.clientUuid = QStringLiteral("k");
        noTime.senderId = qint64(1);
        noTime.body = QStringLiteral("hi");
        // With true the missing createdAt is a failure, because a complete row needs it and the
        // column has no default. With false the same companion passes: absent fields are not
        // required. insert() applies the strict form and throws.
        QVERIFY(!noTime.validateIntegrity(true).isValid());
        QVERIFY(noTime.validateIntegrity(false).isValid());
        QVERIFY_THROWS_EXCEPTION(StorageException, db.insert(noTime));

        MessagesCompanion full = noTime;
        full.createdAt = QDateTime::fromSecsSinceEpoch(1700000000).addMSecs(789);
        // Status is absent in `full` and may stay so, because the column's default 'pending' fills
        // it in. Set to null it is refused, since a null would be written in place of the default
        // and the column is NOT NULL.
        MessagesCompanion nullStatus = full;
        nullStatus.status = std::nullopt;
        QCOMPARE(nullStatus.validateIntegrity(true).failures.value(0).first, QStringLiteral("status"));
        db.insert(full);
        QCOMPARE(db.exec(QStringLiteral("SELECT status, created_at FROM messages")).next(), true);
        QSqlQuery q = db.exec(QStringLiteral("SELECT * FROM messages"));
        QVERIFY(q.next());
        const MessageRow row = MessageRow::map(q.record());
        QCOMPARE(row.status, QStringLiteral("pending"));
        // The file keeps whole seconds: 1700000000.789 goes in and 1700000000 comes back. JSON
        // uses milliseconds, so the same value appears there as 1700000000000, with the 789 lost
        // for good.
        QCOMPARE(row.createdAt, QDateTime::fromSecsSinceEpoch(1700000000)); // the same instant, at the whole second
        QCOMPARE(row.createdAt.timeSpec(), Qt::UTC); // shown in local time, kept as the instant
        QCOMPARE(row.toJson().value(QStringLiteral("createdAt")).toInteger(), 1700000000LL * 1000);

        GroupsCompanion unnamed;
        QVERIFY(!unnamed.validateIntegrity(true).isValid());
        GroupsCompanion named;
        // The id may be left out although its column is NOT NULL without a default. An INTEGER
        // PRIMARY KEY is SQLite's rowid, which it assigns itself: 1 for the first insert and 2 for
        // the second.
        named.name = QStringLiteral("g");
        db.insert(named);
        db.insert(named);
        QSqlQuery ids = db.exec(QStringLiteral("SELECT id FROM groups ORDER BY id"));
        QVERIFY(ids.next() && ids.value(0).toLongLong() == 1);
        QVERIFY(ids.next() && ids.value(0).toLongLong() == 2);

        OfflineMessagesCompanion queued;
        queued.body = QStringLiteral("later");
        db.insert(queued);
        db.insert(queued);
        QSqlQuery times = db.exec(QStringLiteral("SELECT created_at FROM offline_messages"));
        QVERIFY(times.next());
        // No createdAt was given, so the column's default took the time inside SQLite. The check
        // allows a few seconds between that moment and this one; a default in milliseconds or in
        // local time would be far outside.
        QVERIFY(qAbs(times.value(0).toLongLong() - QDateTime::currentSecsSinceEpoch()) < 5);
    }

    void rowRecordsReadCompareAndPrint()
    {
        // The keys carry the prefix "c.", as the columns of a joined query would, and map() is
        // told the prefix without its dot. Only six columns are given; a nullable one that is
        // missing, such as other_user_id, reads as null.
        QVariantMap data{{QStringLiteral("c.id"), 4}, {QStringLiteral("c.unread_count"), 2}, {QStringLiteral("c.is_pinned"), 5},
                         {QStringLiteral("c.is_muted"), 0}, {QStringLiteral("c.last_message_from_me"), 0},
                         {QStringLiteral("c.label_ids_json"), QStringLiteral("[1]")}};
        const ConversationRow a = ConversationRow::map(data, QStringLiteral("c"));
        const ConversationRow b = ConversationRow::map(data, QStringLiteral("c"));
        QVERIFY(a.isPinned); // any non-zero number is true
        QVERIFY(!a.otherUserId);
        QCOMPARE(a, b);
        // Equal rows must have equal hashes, or a QSet or QHash could hold the same row twice.
        QCOMPARE(qHash(a), qHash(b));
        ConversationRow c = a;
        c.labelIdsJson = QStringLiteral("[2]");
        QVERIFY(!(a == c));
        QVERIFY(a.toString().startsWith(QStringLiteral("ConversationRow(id: 4, otherUserId: null")));

        // unread_count is NOT NULL in the schema, so a null here means a broken row. map() throws
        // instead of quietly reading it as 0.
        data.insert(QStringLiteral("c.unread_count"), QVariant());
        QVERIFY_THROWS_EXCEPTION(StorageException, ConversationRow::map(data, QStringLiteral("c")));

        MessagesCompanion partial;
        partial.body = QStringLiteral("x");
        // Fields that were never set print as Value.absent(), which keeps them apart from null in
        // a log. The text also ends with a rowid entry, although no such column is declared in the
        // messages table.
        QVERIFY(partial.toString().startsWith(QStringLiteral("MessagesCompanion(id: Value.absent()")));
        QVERIFY(partial.toString().endsWith(QStringLiteral("rowid: Value.absent())")));
    }

    void upgradesEveryOlderVersion_data()
    {
        QTest::addColumn<int>("version");
        // Each version before the current 8 is a starting point of its own, since a file may skip
        // releases. Starting at 1 runs through all the upgrade steps, starting at 7 only through
        // the last.
        for (int v = 1; v <= 7; ++v)
            QTest::addRow("version %d", v) << v;
    }
    void upgradesEveryOlderVersion()
    {
        QFETCH(int, version);
        TestSandbox sandbox;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("corvessa_offline.db"));
        writeOldFile(path, version);
        // These inserts run against all seven old schemas, so they may name only columns that
        // exist since version 1. A newer column such as label_ids_json would make raw() end the
        // run.
        raw(path, QStringLiteral("INSERT INTO conversations (id, other_user_name, unread_count) VALUES (5, 'Ann', 3)"));
        raw(path, QStringLiteral("INSERT INTO groups (id, name) VALUES (8, 'Team')"));
        raw(path, QStringLiteral("INSERT INTO offline_messages (body, created_at) VALUES ('queued', 100)"));
        raw(path, QStringLiteral("INSERT INTO messages (client_uuid, sender_id, body, created_at) VALUES ('k1', 1, 'kept', 100)"));

        // Must exist before the database is opened, as the lines of interest are written during
        // the upgrade.
        LogCapture log;
        {
            AppDatabase db(sandbox.prefs(), dir.path());
            LocalStorageService storage(db, sandbox.clock());
            const QList<ConversationSummary> conversations = await(storage.loadConversations());
            QCOMPARE(conversations.size(), 1);
            QCOMPARE(conversations.first().otherUser.name, QStringLiteral("Ann"));
            QCOMPARE(conversations.first().labelIds, QList<qint64>());
            QCOMPARE(await(storage.loadGroups()).size(), 1);
        }
        // That word is logged when the messages table is dropped and built anew. An ordinary
        // upgrade has to keep the table and its rows, which the check of the 'kept' message at the
        // end confirms.
        QVERIFY(!log.lines().join(u'\n').contains(QStringLiteral("Recreating")));
        QCOMPARE(userVersion(path), 8);
        for (const TableInfo *table : Schema::allTables()) {
            QStringList expected;
            for (const ColumnInfo &c : table->columns)
                expected.append(c.name);
            QStringList actual = columnsOf(path, table->name);
            // ALTER TABLE puts a new column at the end, while a new file has it at its declared
            // place. The order may therefore differ between files, and only the set of names is
            // compared.
            expected.sort();
            actual.sort();
            QCOMPARE(actual, expected);
        }
        QCOMPARE(raw(path, QStringLiteral("SELECT label_ids_json FROM conversations")).at(0).at(0).toString(), QStringLiteral("[]"));
        QCOMPARE(raw(path, QStringLiteral("SELECT label_ids_json FROM groups")).at(0).at(0).toString(), QStringLiteral("[]"));
        // The old outbox's row waits in the pending sends.
        QCOMPARE(raw(path, QStringLiteral("SELECT count(*) FROM offline_messages")).at(0).at(0).toInt(), 0);
        const auto pending = raw(path, QStringLiteral("SELECT state, draft_json FROM pending_sends"));
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending.at(0).at(0).toString(), QStringLiteral("queued"));
        // Compares the parsed draft instead of the JSON text, so the order of keys or the spacing
        // in draft_json is free to change.
        QCOMPARE(SendDraft::fromJson(QJsonDocument::fromJson(pending.at(0).at(1).toString().toUtf8()).object()),
                 std::optional<Draft>(TextDraft{QStringLiteral("queued")}));
        // The old row was written without is_system and now reads 0, the column's default, with
        // its body unchanged.
        QCOMPARE(raw(path, QStringLiteral("SELECT is_system, body FROM messages")).at(0), QVariantList({0, QStringLiteral("kept")}));
    }

    // The old outbox of a version-7 file becomes the pending sends: every unsent row waits its
    // turn again, in the order it was queued, as the draft of its kind, a row the old outbox had
    // given up on ("Max retry attempts reached") too; a row without a client uuid gets one, and
    // rows already sent go. A session over the file then sends every one of them, each chat in
    // its order. The file is the signed-in user's own: a session never sends from the shared
    // signed-out file, whose outbox the next account to sign in adopts.
    void oldOutboxRowsBecomeQueuedSends()
    {
        TestSandbox sandbox;
        QTemporaryDir dir;
        sandbox.prefs().setInt(QStringLiteral("user_id"), 1);
        // Matches the user id stored just above, giving corvessa_offline_user_1.db. The session
        // below is created for the same user 1.
        const QString path = dir.filePath(AppDatabase::fileNameForAccount(std::nullopt, 1));
        const QString photo = dir.filePath(QStringLiteral("a.png")), plan = dir.filePath(QStringLiteral("b.pdf")), note = dir.filePath(QStringLiteral("n.m4a"));
        for (const QString &file : {photo, plan, note}) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("x");
        }
        writeOldFile(path, 7);
        const QString insert = QStringLiteral("INSERT INTO offline_messages (client_uuid, conversation_id, group_id, body, reply_to_id, attachments_json, "
                                              "view_once, referenced_status_id, referenced_context_json, created_at, is_sent, server_message_id, "
                                              "error_message, retry_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // A default QVariant binds as SQL NULL. Each call of row() has to pass 14 values in the
        // order of the columns above, since they are bound by position.
        const QVariant none;
        const auto row = [&](const QVariantList &values) { raw(path, insert, values); };
        row({"u-text", 3, none, "with a reply", 9, none, 0, 41, R"({"referenced_status":{"id":41}})", 100, 0, none, none, 0});
        // An empty client uuid counts as a missing one. This row also carries an error and 7
        // retries, none of which may survive the move: it must come out queued, with 0 attempts
        // and no error text.
        row({"", none, 5, "given up", none, none, 0, none, none, 101, 0, none, "Max retry attempts reached", 7});
        // Two attachments with a text become one MediaDraft with the text as its caption, and the
        // 1 in view_once becomes its last field, true. The next row has one sound file and an
        // empty body, and becomes a VoiceDraft.
        row({"u-album", 3, none, "album", none, QString::fromUtf8(QJsonDocument(QJsonArray{photo, plan}).toJson()), 1, none, none, 102, 0, none, none, 2});
        row({"u-voice", 3, none, "", none, QString::fromUtf8(QJsonDocument(QJsonArray{note}).toJson()), 0, none, none, 103, 0, none, none, 0});
        row({"u-sent", 3, none, "already sent", none, none, 0, none, none, 99, 1, 77, none, 0});
        // Inserted last but with the earliest time, 50. It has to come out first, which shows that
        // the order follows created_at and not the row id.
        row({"u-first", 3, none, "queued first", none, none, 0, none, none, 50, 0, none, none, 0});

        AppDatabase db(sandbox.prefs(), dir.path());
        LocalStorageService storage(db, sandbox.clock());
        // This is the first statement on the file, so the upgrade from version 7 runs inside this
        // call, before the rows are read.
        const QList<PendingSendRow> rows = storage.loadPendingSends();
        QCOMPARE(userVersion(path), 8);
        QCOMPARE(raw(path, QStringLiteral("SELECT count(*) FROM offline_messages")).at(0).at(0).toInt(), 0);
        // Six rows went in and the one marked as sent is dropped. The rest are ordered by time:
        // 50, 100, 101, 102, 103, that is u-first, u-text, the group's row, u-album and u-voice.
        // The positions used below depend on this order.
        QCOMPARE(rows.size(), 5);
        const auto draftOf = [](const PendingSendRow &r) { return SendDraft::fromJson(QJsonDocument::fromJson(r.draftJson.toUtf8()).object()); };
        QCOMPARE(rows.at(0).clientUuid, QStringLiteral("u-first"));
        QCOMPARE(draftOf(rows.at(0)), std::optional<Draft>(TextDraft{QStringLiteral("queued first")}));
        QCOMPARE(rows.at(1).clientUuid, QStringLiteral("u-text"));
        QCOMPARE(rows.at(1).conversationId, std::optional<qint64>(3));
        QCOMPARE(draftOf(rows.at(1)),
                 std::optional<Draft>(TextDraft{QStringLiteral("with a reply"), 9, {.statusId = 41, .previewJson = R"({"referenced_status":{"id":41}})"}}));
        // The length of a UUID with hyphens and without braces. The value is random, so later
        // checks take it from this row instead of spelling it out.
        QCOMPARE(rows.at(2).clientUuid.size(), 36);
        QCOMPARE(rows.at(2).groupId, std::optional<qint64>(5));
        QCOMPARE(draftOf(rows.at(2)), std::optional<Draft>(TextDraft{QStringLiteral("given up")}));
        QCOMPARE(rows.at(3).clientUuid, QStringLiteral("u-album"));
        QCOMPARE(draftOf(rows.at(3)), std::optional<Draft>(MediaDraft{{photo, plan}, QStringLiteral("album"), std::nullopt, {}, true}));
        QCOMPARE(rows.at(4).clientUuid, QStringLiteral("u-voice"));
        QCOMPARE(draftOf(rows.at(4)), std::optional<Draft>(VoiceDraft{note}));
        for (const PendingSendRow &r : rows) {
            QCOMPARE(r.state, QStringLiteral("queued"));
            QCOMPARE(r.attempts, 0);
            QVERIFY(!r.errorText);
        }

        // Declared before the session, so it is destroyed after it. The hook keeps a reference to
        // this list and may be called as long as the session lives.
        QList<QPair<ChatRef, QString>> posted;
        ChatSession::Hooks hooks;
        hooks.clock = &sandbox.clock();
        // Stands in for the network: it notes what would be posted and answers at once. The lambda
        // is no coroutine itself but passes on the task of takenCopy(), so no suspended frame
        // depends on its capture.
        hooks.sending.post = [&posted](ChatRef chat, Draft, QString clientUuid) -> QCoro::Task<Message> {
            posted.append({chat, clientUuid});
            return takenCopy(posted.size());
        };
        ChatSession session(storage, 1, std::move(hooks));
        session.sender().start();
        // Sending goes on in the event loop, which QTRY_VERIFY keeps running until the outbox is
        // empty or its time limit passes. A plain QVERIFY would look before the sends had a chance
        // to finish.
        QTRY_VERIFY(storage.loadPendingSends().isEmpty());
        QList<QString> toConversation, toGroup;
        // Splits the posts by chat, because order is promised only within a chat. How the group's
        // send falls between those of the conversation is left open.
        for (const auto &[chat, uuid] : std::as_const(posted))
            (chat == ChatRef::group(5) ? toGroup : toConversation).append(uuid);
        QCOMPARE(toConversation, (QStringList{"u-first", "u-text", "u-album", "u-voice"}));
        // The uuid made up during the upgrade is the one posted. It stays the same from the moved
        // row to the stored message, so the loop below can find each message by it.
        QCOMPARE(toGroup, QStringList{rows.at(2).clientUuid});
        for (const PendingSendRow &r : rows)
            QCOMPARE(storage.loadMessageByClientId(r.clientUuid)->sendState, std::optional<SendState>(SendState::Sent));
    }

    void repairRebuildsALegacyMessagesTable_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("inside the upgrade of version 5") << 5;
        QTest::newRow("inside the upgrade of version 7") << 7;
        // A file already at the current version goes through no upgrade step, so this row proves
        // that the check for the old table also runs on a plain opening.
        QTest::newRow("on opening a current file") << Schema::kVersion;
    }
    void repairRebuildsALegacyMessagesTable()
    {
        QFETCH(int, version);
        TestSandbox sandbox;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("corvessa_offline.db"));
        // The last argument gives the messages table just three columns: id, conversation_id and
        // body. The other tables are those of the chosen version, so the next inserts work for all
        // three rows of the data.
        writeOldFile(path, version, true);
        raw(path, QStringLiteral("INSERT INTO messages (id, conversation_id, body) VALUES (1, 5, 'old')"));
        raw(path, QStringLiteral("INSERT INTO conversations (id) VALUES (5)"));
        raw(path, QStringLiteral("INSERT INTO offline_messages (body, created_at) VALUES ('queued', 1)"));
        LogCapture log;
        {
            AppDatabase db(sandbox.prefs(), dir.path());
            db.exec(QStringLiteral("SELECT 1"));
        }
        // count() compares whole entries, so the wording must match exactly. One entry, and not
        // two, shows that the upgrade and the check on opening do not both rebuild the table.
        QCOMPARE(log.lines().count(QStringLiteral("🔄 Recreating messages table: legacy schema missing client_uuid")), 1);
        QVERIFY(columnsOf(path, QStringLiteral("messages")).contains(QStringLiteral("client_uuid")));
        // The old message is given up, as the table is replaced without copying its rows. The
        // conversation written beside it must survive: the rebuild may touch no table but
        // messages.
        QCOMPARE(raw(path, QStringLiteral("SELECT count(*) FROM messages")).at(0).at(0).toInt(), 0);
        QCOMPARE(raw(path, QStringLiteral("SELECT count(*) FROM conversations")).at(0).at(0).toInt(), 1);
        // The queued row stays: moved into the pending sends by an upgrade, left alone otherwise.
        QCOMPARE(raw(path, QStringLiteral("SELECT (SELECT count(*) FROM offline_messages) + (SELECT count(*) FROM pending_sends)")).at(0).at(0).toInt(), 1);
        QCOMPARE(userVersion(path), 8);
    }

    void missingMessagesTableIsCreatedQuietly()
    {
        TestSandbox sandbox;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("corvessa_offline.db"));
        writeOldFile(path, 7);
        // A missing table lacks client_uuid just as a legacy one does. The two cases have to be
        // told apart, because the log line about recreating belongs only where an old table was
        // really replaced.
        raw(path, QStringLiteral("DROP TABLE messages"));
        LogCapture log;
        {
            AppDatabase db(sandbox.prefs(), dir.path());
            // Counting in the table itself is part of the test: the statement would throw if the
            // table were not created before the first statement runs.
            db.exec(QStringLiteral("SELECT count(*) FROM messages"));
        }
        QVERIFY(!log.lines().join(u'\n').contains(QStringLiteral("Recreating")));
        QVERIFY(columnsOf(path, QStringLiteral("messages")).contains(QStringLiteral("client_uuid")));
    }

    void failedUpgradeLeavesTheFileAsItWas()
    {
        TestSandbox sandbox;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("corvessa_offline.db"));
        writeOldFile(path, 4);
        // The step of version 6 will find the column already there and fail, after the steps of
        // version 5 ran.
        raw(path, QStringLiteral("ALTER TABLE conversations ADD COLUMN label_ids_json TEXT"));
        AppDatabase db(sandbox.prefs(), dir.path());
        // Stays empty if nothing is thrown, and the check for "duplicate column" then fails, so a
        // wrongly successful opening does not go unnoticed.
        QString firstError;
        try {
            db.exec(QStringLiteral("SELECT 1"));
        } catch (const StorageException &e) {
            firstError = e.message();
        }
        QVERIFY(firstError.contains(QStringLiteral("duplicate column")));
        // Both columns checked below are missing from a version 4 file and are added before the
        // failing step. That they are gone, with the version still 4, shows that the steps share
        // one transaction; SQLite rolls back ALTER TABLE like any other change. Were the steps
        // kept without the new number, the next attempt would add the same columns twice.
        QCOMPARE(userVersion(path), 4);
        QVERIFY(!columnsOf(path, QStringLiteral("offline_messages")).contains(QStringLiteral("client_uuid")));
        QVERIFY(!columnsOf(path, QStringLiteral("messages")).contains(QStringLiteral("is_system")));
        // Remembered: the next statement fails with the same error without touching the file.
        try {
            db.exec(QStringLiteral("SELECT 1"));
            QFAIL("a failed opening must stay failed");
        } catch (const StorageException &e) {
            QCOMPARE(e.message(), firstError);
        }
    }

    void newerFileIsRefusedAndLeftAlone()
    {
        TestSandbox sandbox;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("corvessa_offline.db"));
        writeOldFile(path, 7);
        // Only the number is raised, to one above the current 8; the tables stay those of version
        // 7. The refusal must therefore rest on user_version alone, before any look at the tables.
        raw(path, QStringLiteral("PRAGMA user_version = 9"));
        AppDatabase db(sandbox.prefs(), dir.path());
        try {
            db.exec(QStringLiteral("SELECT 1"));
            QFAIL("a newer file must be refused");
        } catch (const StorageException &e) {
            QVERIFY(e.message().contains(QStringLiteral("newer version")));
            QVERIFY(e.message().contains(QStringLiteral("schema 9")));
        }
        // Still 9: the refused file was not stamped with the version this program knows, so a
        // newer program can go on using it.
        QCOMPARE(userVersion(path), 9);
    }

    void closedDatabaseRefusesStatements()
    {
        TestSandbox sandbox;
        QTemporaryDir dir;
        AppDatabase db(sandbox.prefs(), dir.path());
        db.exec(QStringLiteral("SELECT 1"));
        db.close();
        // exec() normally opens the file when it is not open yet. After close() it must throw
        // instead, or a late statement could open the file again behind the owner's back.
        QVERIFY_THROWS_EXCEPTION(StorageException, db.exec(QStringLiteral("SELECT 1")));
        db.closeForAccountChange(); // a closed database stays closed
        QVERIFY_THROWS_EXCEPTION(StorageException, db.exec(QStringLiteral("SELECT 1")));
    }

    void transactionRollsBackAsAWhole()
    {
        TestSandbox sandbox;
        QTemporaryDir dir;
        AppDatabase db(sandbox.prefs(), dir.path());
        QVERIFY_THROWS_EXCEPTION(StorageException, db.transaction([&] {
            db.exec(QStringLiteral("INSERT INTO groups (id, name) VALUES (1, 'a')"));
            // The null name breaks NOT NULL and exec() throws out of the lambda. transaction() has
            // to undo the first insert and pass the exception on; the count of 0 below, and not 1,
            // shows the undo, and that the same connection is still usable afterwards.
            db.exec(QStringLiteral("INSERT INTO groups (id, name) VALUES (2, NULL)"));
        }));
        QSqlQuery q = db.exec(QStringLiteral("SELECT count(*) FROM groups"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // A copy of the service's data commits without waiting for the disk (the outermost
    // transaction says so); the outbox's commits after it still do, and both are committed for
    // any other reader of the file.
    void cachedCommitsLeaveLaterOnesDurable_data()
    {
        QTest::addColumn<AppDatabase::Commit>("outer");
        QTest::addColumn<AppDatabase::Commit>("inner");
        // The first value belongs to the outer transaction and the second to the one nested in it.
        // The two mixed rows show that the outer value sets the level and that a differing inner
        // one leaves no trace after the commit.
        QTest::newRow("cached") << AppDatabase::Commit::Cached << AppDatabase::Commit::Cached;
        QTest::newRow("durable inside cached") << AppDatabase::Commit::Cached << AppDatabase::Commit::Durable;
        QTest::newRow("cached inside durable") << AppDatabase::Commit::Durable << AppDatabase::Commit::Cached;
    }
    void cachedCommitsLeaveLaterOnesDurable()
    {
        QFETCH(AppDatabase::Commit, outer);
        QFETCH(AppDatabase::Commit, inner);
        TestSandbox sandbox;
        QTemporaryDir dir;
        AppDatabase db(sandbox.prefs(), dir.path());
        // The synchronous setting belongs to a connection and is not stored in the file, so it has
        // to be read through db itself; raw() would report the setting of its own connection. -1
        // matches neither expected level.
        const auto level = [&db] {
            QSqlQuery q = db.exec(QStringLiteral("PRAGMA synchronous"));
            return q.next() ? q.value(0).toInt() : -1;
        };
        // SQLite reports the setting as a number, 1 for NORMAL and 2 for FULL.
        constexpr int kNormal = 1;
        constexpr int kFull = 2;
        db.transaction(
            [&] {
                QCOMPARE(level(), outer == AppDatabase::Commit::Cached ? kNormal : kFull);
                db.exec(QStringLiteral("INSERT INTO groups (id, name) VALUES (1, 'a')"));
                // SQLite cannot start a transaction inside another, so the inner call must join
                // the one already open. Its row becomes visible to others only with the outer
                // commit.
                db.transaction([&] { db.exec(QStringLiteral("INSERT INTO groups (id, name) VALUES (2, 'b')")); }, inner);
            },
            outer);
        // Read through a second connection while the first is still open: both rows are seen, so
        // they were committed and not just visible inside db.
        QCOMPARE(raw(db.openPath(), QStringLiteral("SELECT count(*) FROM groups")).value(0).value(0).toInt(), 2);
        // The lower level must not outlast the transaction that asked for it; otherwise later
        // commits of the outbox would stop waiting for the disk too.
        QCOMPARE(level(), kFull);
    }

    void eachAccountSeesOnlyItsOwnFile()
    {
        TestSandbox sandbox;
        QTemporaryDir dir;
        AppDatabase db(sandbox.prefs(), dir.path());
        LocalStorageService storage(db, sandbox.clock());
        ConversationSummary conversation;
        conversation.id = 11;
        conversation.otherUser.name = QStringLiteral("Only A");

        // Set before the first statement, so that the save below creates and fills the file of
        // this phone, corvessa_offline__111.db.
        sandbox.prefs().setString(QStringLiteral("user_phone"), QStringLiteral("+111"));
        await(storage.saveConversations({conversation}));
        const QString fileA = db.openPath();

        // Sign-in of B: the session stores the phone and calls the hook.
        sandbox.prefs().setString(QStringLiteral("user_phone"), QStringLiteral("+222"));
        // Closes A's file without opening B's: isOpen() is false until the next load, which picks
        // the file by the phone stored by then. The phone must therefore be stored before that
        // load.
        storage.switchAccount();
        QVERIFY(!db.isOpen());
        QVERIFY(await(storage.loadConversations()).isEmpty());
        QVERIFY(db.openPath() != fileA);

        // Even without the hook the file follows the stored phone.
        sandbox.prefs().setString(QStringLiteral("user_phone"), QStringLiteral("+111"));
        // B's file is open at this point and switchAccount() was not called. The load still finds
        // A's one conversation, so the stored account is compared with the open file when the
        // database is used, and A's rows have outlived the time B was signed in.
        QCOMPARE(await(storage.loadConversations()).size(), 1);
        QCOMPARE(db.openPath(), fileA);

        // Sign-out: no phone, so A's file is closed and the shared file is used.
        sandbox.prefs().remove(QStringLiteral("user_phone"));
        storage.switchAccount();
        QVERIFY(await(storage.loadConversations()).isEmpty());
        QCOMPARE(QFileInfo(db.openPath()).fileName(), QStringLiteral("corvessa_offline.db"));
    }

    // Accounts signed in without a phone (QR) keep their rows apart by user id; the shared file
    // holds nothing of theirs.
    void accountsWithoutPhoneDoNotShareAFile()
    {
        TestSandbox sandbox;
        QTemporaryDir dir;
        AppDatabase db(sandbox.prefs(), dir.path());
        LocalStorageService storage(db, sandbox.clock());
        ConversationSummary conversation;
        conversation.id = 11;
        conversation.otherUser.name = QStringLiteral("Only user 7");

        // No phone is stored in this test, so the user id decides the name:
        // corvessa_offline_user_7.db here and corvessa_offline_user_8.db further down.
        sandbox.prefs().setInt(QStringLiteral("user_id"), 7);
        await(storage.saveConversations({conversation}));
        const QString fileOf7 = db.openPath();

        sandbox.prefs().setInt(QStringLiteral("user_id"), 8);
        storage.switchAccount();
        QVERIFY(await(storage.loadConversations()).isEmpty());
        QVERIFY(db.openPath() != fileOf7);

        // With both settings gone the shared signed-out file is opened. It must be empty: rows of
        // user 7 or 8 found here would be shown to whoever uses the program next.
        sandbox.prefs().remove(QStringLiteral("user_id"));
        storage.switchAccount();
        QVERIFY(await(storage.loadConversations()).isEmpty());
        QCOMPARE(QFileInfo(db.openPath()).fileName(), QStringLiteral("corvessa_offline.db"));

        // Back to user 7, again without switchAccount(): the shared file is left, and the row
        // saved at the start is found in the same file as before.
        sandbox.prefs().setInt(QStringLiteral("user_id"), 7);
        QCOMPARE(await(storage.loadConversations()).size(), 1);
        QCOMPARE(db.openPath(), fileOf7);
    }
};

// The class carries Q_OBJECT inside a .cpp file, so the code moc generates for it is included
// below, after the full definition it needs.
CORVESSA_TEST(AppDatabaseTest)
#include "tst_app_database.moc"
