/*
 * Checks the local message cache by writing through LocalStorageService into a real AppDatabase in
 * a temporary directory, then reading back through the service or by raw SQL on the stored
 * columns. Messages are built from JSON literals, saved under a ChatRef naming a conversation or a
 * group, and compared with what loading returns. Raw SQL also plants damaged texts and a refusing
 * trigger that the service's own calls would not produce. Each test function and each data row
 * gets its own sandbox, directory, database and service, built in that order and torn down in
 * reverse, so no rows carry over between cases.
 */
#include "core/database/app_database.h"
#include "core/database/local_storage_service.h"
#include "database_fixture.h"
#include "test_registry.h"
#include "utils/clock_time.h"
#include "widgets/history/message_bubble_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

#include <ctime>
#include <memory>

using namespace DbFixture;

namespace {

// A literal that does not parse gives an empty object here, not an error, so a typo in a test's
// JSON shows up later as a message with default fields.
Message messageFromJson(const char *json)
{
    return Message::fromJson(QJsonDocument::fromJson(QByteArray(json)).object(), StorageUrlResolver());
}

// Fills as many message fields as possible so the round trip can catch a dropped one. Some values
// are there for their edge cases: the second reaction has no emoji, created_at and edited_at carry
// microseconds, and scheduled_at has no zone suffix.
const char *const kFullMessageJson =
    "{ "
    "\"id\": 41, \"client_uuid\": \"c-41\", \"conversation_id\": 7, \"sender_id\": 3, "
    "\"sender\": {\"name\": \"Bea\", \"avatar_url\": \"https://cdn/x.png\"}, "
    "\"body\": \"hello ünïcode\", \"status\": \"read\", \"created_at\": \"2024-04-30T10:00:05.123456Z\", "
    "\"reply_to\": {\"id\": 40, \"body\": \"earlier\"}, \"forwarded_from_id\": 9, \"forward_chain\": [], "
    "\"attachments\": [{\"id\": 1, \"url\": \"https://cdn/a.jpg\", \"mime_type\": \"image/jpeg\", \"original_name\": \"a.jpg\", "
    "\"thumbnail_url\": \"https://cdn/t.jpg\", \"compression_status\": \"done\", \"original_size\": 2000, "
    "\"compressed_size\": 1000, \"compressed_url\": \"https://cdn/c.jpg\", \"compression_level\": \"high\"}, "
    "{\"id\": 2, \"url\": \"https://cdn/v.ogg\", \"mime_type\": \"audio/ogg\", \"is_voicenote\": true}], "
    "\"reactions\": [{\"user_id\": 3, \"emoji\": \"🔥\"}, {\"user_id\": 4}], "
    "\"read_at\": \"2024-04-30T10:01:00Z\", \"delivered_at\": \"2024-04-30T10:00:30Z\", "
    "\"location_data\": {\"lat\": 1.5}, \"contact_data\": {\"name\": \"C\"}, \"call_data\": {\"duration\": 3}, "
    "\"link_previews\": [{\"url\": \"https://example.org\"}], "
    "\"is_system\": true, \"system_action\": \"joined\", \"mention_count\": 2, \"mentions\": [{\"id\": 3}], "
    "\"type\": \"text\", \"referenced_status_id\": 70, \"referenced_status\": {\"id\": 70}, "
    "\"referenced_group_id\": 71, \"referenced_group_message_id\": 72, \"referenced_group\": {\"id\": 71}, "
    "\"edited_at\": \"2024-04-30T11:00:00.000001Z\", \"is_view_once\": true, \"view_once_opened\": true, "
    "\"veko_transfer_data\": {\"amount\": 5}, \"scheduled_at\": \"2024-05-02T09:00:00\", \"poll\": {\"question\": \"Q?\"}, "
    "\"metadata\": {\"k\": \"v\"}} ";

} // namespace

// Qt Test calls the private slots as tests, except init and cleanup, which wrap each run, and the
// slots ending in _data, which supply rows to the test of the same name.
class LocalStorageTest : public QObject {
    Q_OBJECT
private:
    // The four objects depend on one another downwards: the database takes its preferences from
    // the sandbox and its path from the directory, and the service takes the database and the
    // sandbox's clock.
    std::unique_ptr<TestSandbox> _sandbox;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<AppDatabase> _db;
    std::unique_ptr<LocalStorageService> _storage;

    QString path() { return _db->openPath(); }
    // Reads one stored column by row key, bypassing the service's decoding. The column name is
    // spliced in because SQL cannot bind identifiers, while the key is bound. A missing row gives
    // a marker text instead of a null value, so an isNull() check cannot pass just because the key
    // was wrong.
    QVariant column(const QString &key, const QString &name)
    {
        QSqlQuery q = _db->exec(QStringLiteral("SELECT \"%1\" FROM messages WHERE client_uuid = ?").arg(name), {key});
        return q.next() ? q.value(0) : QVariant(QStringLiteral("<no row>"));
    }
    // Counts rows of all chats, including messages hidden from loading, which makes it the way to
    // tell a hidden message from a removed row. count(*) yields exactly one row even for an empty
    // table.
    int messageRows()
    {
        QSqlQuery q = _db->exec(QStringLiteral("SELECT count(*) FROM messages"));
        q.next();
        return q.value(0).toInt();
    }

private Q_SLOTS:
    void init()
    {
        _sandbox = std::make_unique<TestSandbox>();
        // A fixed time lets a test predict stamps the service takes from the clock, such as the
        // edit time given to an edit that names none.
        _sandbox->clock().setNow(QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc()));
        _dir = std::make_unique<QTemporaryDir>();
        _db = std::make_unique<AppDatabase>(_sandbox->prefs(), _dir->path());
        _storage = std::make_unique<LocalStorageService>(*_db, _sandbox->clock());
    }
    void cleanup()
    {
        // Users go before what they use: the service before its database, and the database before
        // the temporary directory, whose destructor deletes the files.
        _storage.reset();
        _db.reset();
        _dir.reset();
        _sandbox.reset();
    }

    void messageRoundTripKeepsEveryField()
    {
        const Message original = messageFromJson(kFullMessageJson);
        await(_storage->saveMessages(ChatRef::conversation(7), {original}));
        const QList<Message> loaded = await(_storage->loadMessages(ChatRef::conversation(7)));
        QCOMPARE(loaded.size(), 1);
        // Starts from the original and then weakens just the fields the cache stores with less
        // detail, so a loss anywhere else still fails the final comparison.
        Message expected = original;
        // What the cache does not keep: the sender map beyond name and avatar, sub-second creation
        // and receipt times.
        expected.sender = MessageSender::fromJson(QJsonObject{{QStringLiteral("name"), QStringLiteral("Bea")}, {QStringLiteral("avatar_url"), QStringLiteral("https://cdn/x.png")}});
        // Going through whole seconds turns 10:00:05.123456 into 10:00:05, which is what the cache
        // is expected to return.
        expected.createdAt = ChatDateTime(QDateTime::fromSecsSinceEpoch(original.createdAt.toSecsSinceEpoch()));
        expected.readAt = ChatDateTime(QDateTime::fromSecsSinceEpoch(original.readAt->toSecsSinceEpoch()));
        expected.deliveredAt = ChatDateTime(QDateTime::fromSecsSinceEpoch(original.deliveredAt->toSecsSinceEpoch()));
        const Message &got = loaded.first();
        // These parts are compared separately before the whole message, because the final QVERIFY
        // can only report that something differed, not which field.
        QCOMPARE(got.attachments, expected.attachments);
        QCOMPARE(got.reactions, expected.reactions);
        QCOMPARE(got.parts, expected.parts);
        // Unlike the creation time, the edit time must keep its microseconds.
        QCOMPARE(got.editedAt->toIsoString(), QStringLiteral("2024-04-30T11:00:00.000001Z"));
        // The input has no zone suffix and none may be added on the way back; only the
        // milliseconds are written out.
        QCOMPARE(got.scheduledAt->toIsoString(), QStringLiteral("2024-05-02T09:00:00.000"));
        QVERIFY(got == expected);
        // User 4's reaction came without an emoji and is stored with the thumbs-up. The exact text
        // also pins the key order and the lack of spaces.
        QCOMPARE(column(QStringLiteral("c-41"), QStringLiteral("reactions_json")).toString(),
                 QStringLiteral("[{\"user_id\":3,\"emoji\":\"🔥\"},{\"user_id\":4,\"emoji\":\"👍\"}]"));
        // is_image is not among the attachment's JSON keys above, yet it is stored as true for the
        // image/jpeg file. Checking just the beginning leaves the later keys to the attachment
        // comparison.
        QVERIFY(column(QStringLiteral("c-41"), QStringLiteral("attachments_json"))
                    .toString()
                    .startsWith(QStringLiteral("[{\"id\":1,\"url\":\"https://cdn/a.jpg\",\"mime_type\":\"image/jpeg\",\"is_image\":true,")));
    }

    // Stored JSON texts are exactly what Qt's JSON writer gives for the same values, whatever
    // the text holds: escapes, controls, characters beyond the BMP, broken surrogates.
    void storedJsonTextsMatchTheWriter_data()
    {
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<QString>("emoji");
        QTest::newRow("plain") << qint64(3) << QStringLiteral("ok");
        QTest::newRow("empty") << qint64(0) << QString();
        QTest::newRow("quote and backslash") << qint64(-4) << QStringLiteral("a\"b\\c/");
        QTest::newRow("controls") << qint64(5) << QStringLiteral("\n\t\r\b\f") + QChar(0x01) + QChar(0x1f);
        QTest::newRow("delete and latin-1") << qint64(6) << QString(QChar(0x7f)) + QChar(0xe9);
        // The id is 2^53 + 1, which a double cannot hold: passed through one it would become
        // 9007199254740992. The emoji lie outside the BMP, so each takes surrogate pairs in a
        // QString.
        QTest::newRow("pair") << qint64(Q_INT64_C(9007199254740993)) << QStringLiteral("🔥👍🏽");
        // A surrogate without its partner is not valid Unicode text. The three rows place it
        // before another character, alone, and at the end, where a pair lookup has no next
        // character to read.
        QTest::newRow("lone high surrogate") << qint64(7) << QString(QChar(0xd83d)) + u'x';
        QTest::newRow("lone low surrogate") << qint64(8) << QString(QChar(0xdd25));
        QTest::newRow("high surrogate last") << qint64(9) << QStringLiteral("x") + QChar(0xd83d);
    }
    // The expected text comes from Qt's own JSON writer rather than from hand-written escapes, so
    // each row only has to name its input.
    void storedJsonTextsMatchTheWriter()
    {
        QFETCH(qint64, userId);
        QFETCH(QString, emoji);
        Message m = messageFromJson(R"({"id": 1, "sender_id": 1, "body": "x"})");
        m.reactions = {Reaction{userId, emoji}};
        await(_storage->saveMessages(ChatRef::conversation(1), {m}));
        // The emoji is written as a one-element array and the outer brackets are cut off: for "ok"
        // the writer gives the six bytes ["ok"], and mid(1, 4) leaves the quoted string.
        const QByteArray written = QJsonDocument(QJsonArray{emoji}).toJson(QJsonDocument::Compact);
        // The emoji is substituted last, so a percent sign in it could not be taken for a
        // placeholder. The user id is formatted as an integer and keeps all its digits.
        const QString expected = QStringLiteral("[{\"user_id\":%1,\"emoji\":%2}]").arg(userId).arg(QString::fromUtf8(written.mid(1, written.size() - 2)));
        QCOMPARE(column(QStringLiteral("srv_1"), QStringLiteral("reactions_json")).toString(), expected);
    }

    // Without a client id the row key is built from the server id: srv_4182 in a conversation,
    // g77_m4182 in group 77. The group number in the key is what lets the same message id exist in
    // several groups.
    void rowKeysAndChatColumns()
    {
        const Message plain = messageFromJson(R"({"id": 4182, "sender_id": 1, "body": "x"})");
        await(_storage->saveMessages(ChatRef::conversation(5), {plain}));
        QCOMPARE(column(QStringLiteral("srv_4182"), QStringLiteral("conversation_id")).toLongLong(), 5);
        // The JSON gives no status, and the row is stored as delivered.
        QCOMPARE(column(QStringLiteral("srv_4182"), QStringLiteral("status")).toString(), QStringLiteral("delivered"));

        // The same message saved under a group gets a second row that fills group_id and leaves
        // conversation_id NULL.
        await(_storage->saveMessages(ChatRef::group(77), {plain}));
        QCOMPARE(column(QStringLiteral("g77_m4182"), QStringLiteral("group_id")).toLongLong(), 77);
        QVERIFY(column(QStringLiteral("g77_m4182"), QStringLiteral("conversation_id")).isNull());

        const Message grouped = messageFromJson(R"({"id": 9, "group_id": 12, "sender_id": 1, "body": "x"})");
        // upsertMessage takes no ChatRef, so the chat has to come from the message itself, here
        // from its group_id of 12.
        await(_storage->upsertMessage(grouped));
        QCOMPARE(column(QStringLiteral("g12_m9"), QStringLiteral("group_id")).toLongLong(), 12);
        QCOMPARE(await(_storage->loadMessages(ChatRef::group(12))).size(), 1);
    }

    void sameServerMessageIsCachedOnce_data()
    {
        QTest::addColumn<bool>("clientIdFirst");
        QTest::newRow("server copy first") << false;
        QTest::newRow("client copy first") << true;
    }
    // A message can reach the cache once with only its server id and once with a client id as
    // well. Whichever copy comes first, one row must remain and it must carry the client id,
    // although the two copies would have different row keys.
    void sameServerMessageIsCachedOnce()
    {
        QFETCH(bool, clientIdFirst);
        const Message bare = messageFromJson(R"({"id": 50, "sender_id": 1, "body": "one"})");
        const Message withClient = bare.copyWith({.clientId = QStringLiteral("uuid-50")});
        await(_storage->saveMessages(ChatRef::conversation(3), {clientIdFirst ? withClient : bare}));
        await(_storage->saveMessages(ChatRef::conversation(3), {clientIdFirst ? bare : withClient}));
        const QList<Message> loaded = await(_storage->loadMessages(ChatRef::conversation(3)));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().clientId, std::optional<QString>(QStringLiteral("uuid-50")));
        // The same server id in another chat is another message.
        await(_storage->saveMessages(ChatRef::conversation(4), {bare.copyWith({.clientId = QStringLiteral("other")})}));
        // One row for conversation 3 and one for conversation 4: matching by server id has to stay
        // within a chat.
        QCOMPARE(messageRows(), 2);
    }

    // Only the asked ids of that chat come back: not the same id in another chat or a group, not
    // a message deleted for me, nothing for an id not cached.
    void messagesByIdStayInTheirChat()
    {
        const Message five = messageFromJson(R"({"id": 5, "sender_id": 1, "body": "five"})");
        const Message six = messageFromJson(R"({"id": 6, "sender_id": 1, "body": "six"})");
        const Message seven = messageFromJson(R"({"id": 7, "sender_id": 1, "body": "seven"})");
        await(_storage->saveMessages(ChatRef::conversation(1), {five, six, seven}));
        await(_storage->saveMessages(ChatRef::conversation(2), {messageFromJson(R"({"id": 5, "client_uuid": "other", "sender_id": 1, "body": "other chat"})")}));
        await(_storage->saveMessages(ChatRef::group(1), {messageFromJson(R"({"id": 6, "sender_id": 1, "body": "group"})")}));
        // With false as the last argument the message is hidden from loading while its row stays;
        // with true it stays loadable but emptied.
        await(_storage->applyMessageDeletion(ChatRef::conversation(1), 7, false));
        QStringList bodies;
        // Of the four ids, 5 and 6 are found, 7 is hidden and 8 was never saved.
        for (const Message &m : await(_storage->loadMessagesByIds(ChatRef::conversation(1), {5, 6, 7, 8})))
            bodies.append(m.body);
        // Sorting keeps the check independent of the order in which messages come back by id.
        bodies.sort();
        QCOMPARE(bodies, QStringList({QStringLiteral("five"), QStringLiteral("six")}));
        // Group 1 holds only id 6, so id 5 must not be picked up from either conversation.
        QCOMPARE(await(_storage->loadMessagesByIds(ChatRef::group(1), {5, 6})).size(), 1);
        QVERIFY(await(_storage->loadMessagesByIds(ChatRef::conversation(1), {})).isEmpty());
    }

    // An empty client id has to count as none. Used as a row key, the empty text would be shared
    // by both messages and the second would replace the first.
    void emptyClientIdIsKeyedByServerId()
    {
        const Message a = messageFromJson(R"({"id": 1, "client_uuid": "", "sender_id": 1, "body": "a"})");
        const Message b = messageFromJson(R"({"id": 2, "client_uuid": "", "sender_id": 1, "body": "b"})");
        await(_storage->saveMessages(ChatRef::conversation(1), {a, b}));
        QCOMPARE(await(_storage->loadMessages(ChatRef::conversation(1))).size(), 2);
    }

    // The link_previews_json column holds more than link previews: polls and extra fields are
    // packed into the same list as marked entries, as the texts in the tolerant decoding test
    // show.
    void packedListRules()
    {
        const Message pollOnly = messageFromJson(R"({"id": 1, "sender_id": 1, "body": "", "poll_data": {"q": 1}})");
        const Message nothing = messageFromJson(R"({"id": 2, "sender_id": 1, "body": "plain"})");
        // Blanking the message type makes the poll the only sign of what kind of message this is.
        await(_storage->saveMessages(ChatRef::conversation(1), {pollOnly.copyWith({.messageType = QString()}), nothing}));
        // With nothing to pack the column stays NULL rather than holding an empty list.
        QVERIFY(column(QStringLiteral("srv_2"), QStringLiteral("link_previews_json")).isNull());
        const QList<Message> loaded = await(_storage->loadMessages(ChatRef::conversation(1)));
        // The type was saved empty but loads as poll, while the plain message below must load with
        // no type at all.
        QCOMPARE(loaded.at(0).messageType, std::optional<QString>(QStringLiteral("poll")));
        QVERIFY(loaded.at(0).parts.has<Poll>());
        QVERIFY(loaded.at(1).parts.isEmpty() && !loaded.at(1).messageType);
    }

    // Each row names a column, the text to plant in it and a tag that selects the assertions in
    // the test body.
    void storedTextsDecodeTolerantly_data()
    {
        QTest::addColumn<QString>("columnName");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("check");
        // The marker counts only as a JSON true. As the text "true" it makes no poll, and the
        // entry is read as an ordinary link preview.
        QTest::newRow("poll marker as text") << QStringLiteral("link_previews_json")
                                             << QStringLiteral(R"([{"__corvessa_poll":"true","poll":{"a":1},"url":"x.example"}])") << QStringLiteral("previewNoPoll");
        // Counts are more lenient than the marker: the text "3" is read as 3, and a text that is
        // no number, as in the next row, gives 0.
        QTest::newRow("mention count as text") << QStringLiteral("link_previews_json")
                                               << QStringLiteral(R"([{"__corvessa_extras":true,"extras":{"mention_count":"3"}}])") << QStringLiteral("mentions3");
        QTest::newRow("mention count not a number") << QStringLiteral("link_previews_json")
                                                    << QStringLiteral(R"([{"__corvessa_extras":true,"extras":{"mention_count":"x"}}])") << QStringLiteral("mentions0");
        QTest::newRow("packed list not json") << QStringLiteral("link_previews_json") << QStringLiteral("{oops") << QStringLiteral("nothing");
        QTest::newRow("attachments not json") << QStringLiteral("attachments_json") << QStringLiteral("[{") << QStringLiteral("nothing");
        // The second entry cannot be decoded, and the first is dropped along with it: the list is
        // taken whole or not at all.
        QTest::newRow("one bad attachment drops all") << QStringLiteral("attachments_json")
                                                      << QStringLiteral(R"([{"id":1,"url":"u"},{"original_name":5}])") << QStringLiteral("nothing");
        // This text and the next are valid JSON of the wrong shape, an object where a list belongs
        // and the reverse. They must be treated like missing data.
        QTest::newRow("reactions an object") << QStringLiteral("reactions_json") << QStringLiteral(R"({"user_id":1})") << QStringLiteral("nothing");
        QTest::newRow("location an array") << QStringLiteral("location_data_json") << QStringLiteral("[1]") << QStringLiteral("nothing");
    }
    void storedTextsDecodeTolerantly()
    {
        QFETCH(QString, columnName);
        QFETCH(QString, stored);
        QFETCH(QString, check);
        await(_storage->saveMessages(ChatRef::conversation(1), {messageFromJson(R"({"id": 1, "sender_id": 1, "body": "b"})")}));
        // The damaged text goes in behind the service's back. There is no WHERE clause, which is
        // harmless because the table holds just the one row saved above.
        _db->exec(QStringLiteral("UPDATE messages SET \"%1\" = ?").arg(columnName), {stored});
        const QList<Message> loaded = await(_storage->loadMessages(ChatRef::conversation(1)));
        QCOMPARE(loaded.size(), 1);
        const Message &m = loaded.first();
        if (check == u"previewNoPoll") {
            QVERIFY(!m.parts.has<Poll>());
            QCOMPARE(m.parts.all<LinkPreview>().size(), 1);
        } else if (check == u"mentions3") {
            QCOMPARE(m.mentionCount, 3);
        } else if (check == u"mentions0") {
            QCOMPARE(m.mentionCount, 0);
        } else {
            // Any tag not matched above lands here, so a new tag needs its own branch. The message
            // itself must still load; only the damaged part is empty.
            QVERIFY(m.attachments.isEmpty() && m.reactions.isEmpty() && m.parts.isEmpty());
        }
    }

    // A body that is just the label for an attached photo is not text the sender typed.
    // saveMessages stores it unchanged and loading blanks it, whereas upsertMessage already blanks
    // it when writing.
    void syntheticCaptionBody()
    {
        const Message photo = messageFromJson(R"({"id": 1, "sender_id": 1, "body": "x", "attachments": [{"id": 1, "url": "u"}]})");
        Message captioned = photo;
        captioned.body = QStringLiteral("📷 Photo");
        await(_storage->saveMessages(ChatRef::conversation(1), {captioned}));
        QCOMPARE(column(QStringLiteral("srv_1"), QStringLiteral("body")).toString(), QStringLiteral("📷 Photo"));
        QCOMPARE(await(_storage->loadMessages(ChatRef::conversation(1))).first().body, QString());
        captioned.id = 2;
        // upsertMessage reads the chat from the message, so the conversation must be set by hand.
        captioned.conversationId = 1;
        // failureOf turns a failed write into a text, which lets the check print the reason
        // instead of merely failing.
        const std::optional<QString> error = await(failureOf(_storage->upsertMessage(captioned)));
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        // The marker text column() returns for a missing row would not match, so this also proves
        // that the row was written.
        QCOMPARE(column(QStringLiteral("srv_2"), QStringLiteral("body")).toString(), QString());
    }

    void editsAndDeletionsReachOnlyTheirChat()
    {
        // Conversation 1 and group 1 both have a message 500.
        await(_storage->saveMessages(ChatRef::conversation(1), {messageFromJson(R"({"id": 500, "sender_id": 1, "body": "dm", "poll": {"q": 1}, "mention_count": 2})")}));
        await(_storage->saveMessages(ChatRef::group(1), {messageFromJson(R"({"id": 500, "sender_id": 1, "body": "group"})")}));

        await(_storage->applyMessageEdit(ChatRef::conversation(1), 500, QStringLiteral("dm edited")));
        QCOMPARE(await(_storage->loadMessages(ChatRef::group(1))).first().body, QStringLiteral("group"));
        Message edited = await(_storage->loadMessages(ChatRef::conversation(1))).first();
        QCOMPARE(edited.body, QStringLiteral("dm edited"));
        // No edit time was passed, so the service's clock supplies it.
        QCOMPARE(edited.editedAt->dateTime, _sandbox->clock().now());
        // An edit changes the body and the edit time, while data packed in other columns, such as
        // the mention count and the poll, must survive.
        QCOMPARE(edited.mentionCount, 2);
        QVERIFY(edited.parts.has<Poll>());

        // The second argument is the microsecond part, so 250 shows as .000250 in the text
        // compared below.
        const ChatDateTime later(QDateTime(QDate(2024, 6, 1), QTime(8, 0), QTimeZone::utc()), 250);
        await(_storage->applyMessageEdit(ChatRef::conversation(1), 500, QStringLiteral("again"), later));
        QCOMPARE(await(_storage->loadMessages(ChatRef::conversation(1))).first().editedAt->toIsoString(), QStringLiteral("2024-06-01T08:00:00.000250Z"));

        // Group 2 has no such message. The edit must do nothing, and must neither fail nor reach
        // message 500 of another chat.
        await(_storage->applyMessageEdit(ChatRef::group(2), 500, QStringLiteral("nowhere")));
        await(_storage->applyMessageDeletion(ChatRef::group(1), 500, true));
        const Message deleted = await(_storage->loadMessages(ChatRef::group(1))).first();
        QVERIFY(deleted.isDeleted);
        QCOMPARE(deleted.body, QString());
        // A deleted message keeps its row and sender but loses its content: attachments become an
        // empty list, while the packed column goes back to NULL.
        QCOMPARE(column(QStringLiteral("g1_m500"), QStringLiteral("attachments_json")).toString(), QStringLiteral("[]"));
        QVERIFY(column(QStringLiteral("g1_m500"), QStringLiteral("link_previews_json")).isNull());
        QCOMPARE(deleted.senderId, 1);
        QVERIFY(!await(_storage->loadMessages(ChatRef::conversation(1))).first().isDeleted);

        await(_storage->applyMessageDeletion(ChatRef::conversation(1), 500, false));
        QVERIFY(await(_storage->loadMessages(ChatRef::conversation(1))).isEmpty());
        // The conversation's message no longer loads, yet both rows are still in the table.
        QCOMPARE(messageRows(), 2);
    }

    // A message with id 0 must not count as a maximum. With only such rows, or none, the answer is
    // no value, which a caller can tell apart from a real id.
    void maxCachedIdIgnoresNonPositiveIds()
    {
        await(_storage->saveMessages(ChatRef::conversation(1), {messageFromJson(R"({"id": 0, "sender_id": 1, "body": "a"})")}));
        QCOMPARE(await(_storage->getMaxMessageId(ChatRef::conversation(1))), std::optional<qint64>());
        // The larger id is saved first, so returning the last one saved would give 12 and fail.
        await(_storage->saveMessages(ChatRef::conversation(1), {messageFromJson(R"({"id": 30, "sender_id": 1, "body": "b"})"),
                                         messageFromJson(R"({"id": 12, "sender_id": 1, "body": "c"})")}));
        QCOMPARE(await(_storage->getMaxMessageId(ChatRef::conversation(1))), std::optional<qint64>(30));
        QCOMPARE(await(_storage->getMaxMessageId(ChatRef::group(1))), std::optional<qint64>());
    }

    void loadsAreOldestFirstAndLatestWindowWorks()
    {
        QList<Message> batch;
        for (int i = 1; i <= 10; ++i) {
            Message m = messageFromJson(R"({"sender_id": 1, "body": "m"})");
            // 7 and 10 share no factor, so the ten ids are distinct: i = 1 gives 107, i = 2 gives
            // 104 and i = 10 gives 100. Sorting by id would therefore give a wrong order.
            m.id = 100 + (i * 7) % 10; // ids out of time order
            m.createdAt = ChatDateTime(QDateTime::fromSecsSinceEpoch(1000 + i));
            batch.append(m);
        }
        // Saving newest first makes sure the loaded order does not merely echo the order of
        // insertion.
        std::reverse(batch.begin(), batch.end());
        await(_storage->saveMessages(ChatRef::conversation(2), batch));
        const QList<Message> all = await(_storage->loadMessages(ChatRef::conversation(2)));
        QCOMPARE(all.size(), 10);
        QVERIFY(std::is_sorted(all.begin(), all.end(), [](const Message &a, const Message &b) { return a.createdAt < b.createdAt; }));
        // The limit picks the newest rows, but they still come back oldest first: 1008, 1009,
        // 1010.
        const QList<Message> latest = await(_storage->loadLatestMessages(ChatRef::conversation(2), 3));
        QCOMPARE(latest.size(), 3);
        QCOMPARE(latest.last().createdAt.toSecsSinceEpoch(), 1010);
        QCOMPARE(latest.first().createdAt.toSecsSinceEpoch(), 1008);
    }

    // A cached time is the same instant in every zone and shows as the wall clock of the zone the
    // program runs in: the bubble's time, and whether two messages share a day divider.
    void cachedTimesShowInTheLocalZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QTime>("shownLate"); // 2024-04-30 22:45 UTC
        QTest::addColumn<bool>("sameDayAsNoon"); // beside 2024-04-30 12:00 UTC
        QTest::newRow("UTC") << QByteArray("UTC") << QTime(22, 45) << true;
        // 22:45 plus 5:30 is 04:15 on 1 May, while noon becomes 17:30 on 30 April, so the two
        // messages fall on different days.
        QTest::newRow("ahead by 5:30, past midnight") << QByteArray("Asia/Kolkata") << QTime(4, 15) << false;
        // Summer time is four hours behind UTC: 22:45 becomes 18:45 and noon becomes 08:00, both
        // on 30 April.
        QTest::newRow("behind, in summer time") << QByteArray("America/New_York") << QTime(18, 45) << true;
    }
    void cachedTimesShowInTheLocalZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QTime, shownLate);
        QFETCH(bool, sameDayAsNoon);
        const QByteArray zoneBefore = qgetenv("TZ");
        // Recorded separately because an unset variable and one set to nothing both read as empty,
        // and they must be restored differently.
        const bool zoneWasSet = qEnvironmentVariableIsSet("TZ");
        // A failing QCOMPARE returns from the function at once, so the restore has to hang on
        // scope exit. Otherwise later tests would run in this row's zone.
        const auto restoreZone = qScopeGuard([&] {
            if (zoneWasSet)
                qputenv("TZ", zoneBefore);
            else
                qunsetenv("TZ");
            tzset();
        });
        qputenv("TZ", zone);
        // The C library keeps its zone data until told to read TZ again, so this must come before
        // any conversion to local time.
        tzset();

        const QDateTime noon(QDate(2024, 4, 30), QTime(12, 0), QTimeZone::utc());
        const QDateTime late(QDate(2024, 4, 30), QTime(22, 45), QTimeZone::utc());
        QList<Message> batch;
        for (const QDateTime &at : {noon, late}) {
            Message m = messageFromJson(R"({"sender_id": 1, "body": "m"})");
            m.id = batch.size() + 1;
            m.createdAt = ChatDateTime(at);
            batch.append(m);
        }
        await(_storage->saveMessages(ChatRef::conversation(5), batch));
        const QList<Message> page = await(_storage->loadLatestMessages(ChatRef::conversation(5), 50));
        QCOMPARE(page.size(), 2);
        // QDateTime compares instants, so this holds whatever zone the loaded value is expressed
        // in.
        QCOMPARE(page.at(0).createdAt.dateTime, noon);
        QCOMPARE(page.at(1).createdAt.dateTime, late);
        // The expected time goes through the same formatter as the bubble, which keeps the check
        // about the zone and not about the clock format.
        QCOMPARE(MessageBubbleRules::metaTimeText(page.at(1).createdAt), ClockTime::hourAndMinute(shownLate));
        QCOMPARE(MessageBubbleRules::sameCalendarDay(page.at(0).createdAt, page.at(1).createdAt), sameDayAsNoon);
    }

    // Pages walk back from any loaded message without a gap or a repeat, also across rows of the
    // same second, and stop at the chat's oldest row.
    void olderPagesWalkTheWholeHistory()
    {
        QList<Message> batch;
        for (int i = 1; i <= 12; ++i) {
            Message m = messageFromJson(R"({"sender_id": 1, "body": "m"})");
            m.id = i;
            // Integer division gives ids 1 and 2 the second 1000, ids 3 to 5 the second 1001, and
            // so on up to id 12 alone at 1004.
            m.createdAt = ChatDateTime(QDateTime::fromSecsSinceEpoch(1000 + i / 3)); // three rows per second
            batch.append(m);
        }
        await(_storage->saveMessages(ChatRef::conversation(4), batch));
        // Because these rows have identical times, a page query that ignored the chat would mix
        // them in.
        await(_storage->saveMessages(ChatRef::group(4), batch)); // same times, another chat
        await(_storage->applyMessageDeletion(ChatRef::conversation(4), 5, false));
        const QList<Message> all = await(_storage->loadMessages(ChatRef::conversation(4)));
        QCOMPARE(all.size(), 11);

        // Of the eleven visible rows the first window takes ids 9 to 12. The next page takes 6 to
        // 8 plus one of the two left at second 1001, so the boundary falls inside a second. The
        // last page holds the remaining three.
        QList<Message> walked = await(_storage->loadLatestMessages(ChatRef::conversation(4), 4));
        for (;;) {
            // The client id of the oldest loaded message marks where the page ends. These messages
            // were saved without one, so loading has to supply it.
            const QList<Message> page = await(_storage->loadMessagesBefore(ChatRef::conversation(4), *walked.first().clientId, 4));
            if (page.isEmpty())
                break;
            QVERIFY(page.size() <= 4);
            walked = page + walked;
        }
        QCOMPARE(walked.size(), all.size());
        // Matching the full load position by position rules out gaps, repeats and rows of one
        // second changing places.
        for (qsizetype i = 0; i < all.size(); ++i)
            QCOMPARE(walked.at(i).clientId, all.at(i).clientId);
        // An unknown starting message and the chat's oldest message both give an empty page, which
        // is what ends the loop above.
        QVERIFY(await(_storage->loadMessagesBefore(ChatRef::conversation(4), QStringLiteral("not cached"), 4)).isEmpty());
        QVERIFY(await(_storage->loadMessagesBefore(ChatRef::conversation(4), *all.first().clientId, 4)).isEmpty());
    }

    // A batch must be written whole or not at all. The acceptable message stands ahead of the
    // refused one, and the row count must still be 1, the row saved before the trigger existed.
    void failedBatchWritesNothing()
    {
        await(_storage->saveMessages(ChatRef::conversation(1), {messageFromJson(R"({"id": 1, "sender_id": 1, "body": "first"})")}));
        // A temporary trigger belongs to this connection and vanishes with it, so it leaves no
        // trace in the database file.
        _db->exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON messages WHEN NEW.body = 'boom' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        const std::optional<QString> error = await(failureOf(_storage->saveMessages(ChatRef::conversation(1), {messageFromJson(R"({"id": 2, "sender_id": 1, "body": "ok"})"), messageFromJson(R"({"id": 3, "sender_id": 1, "body": "boom"})")})));
        QVERIFY(error && error->contains(QStringLiteral("refused")));
        QCOMPARE(messageRows(), 1);
    }

    void conversationListCache()
    {
        ConversationSummary c;
        c.id = 9;
        c.otherUser.id = 4;
        c.otherUser.name = QStringLiteral("Ann");
        c.otherUser.phone = QStringLiteral("+1");
        c.lastMessagePreview = QStringLiteral("hi");
        c.lastMessageOutgoingStatus = QStringLiteral("read");
        c.unreadCount = 1;
        c.lastMessageAt = QDateTime::fromSecsSinceEpoch(5000);
        c.isMuted = true;
        c.archivedAt = QDateTime::fromSecsSinceEpoch(6000);
        c.labelIds = {3, 7};
        c.isSavedMessages = true;
        await(_storage->saveConversations({c}));
        // Saving an empty list must leave the cached conversations alone, whereas for groups the
        // same call empties the cache.
        await(_storage->saveConversations({}));
        QList<ConversationSummary> loaded = await(_storage->loadConversations());
        QCOMPARE(loaded.size(), 1);
        ConversationSummary expected = c;
        expected.isSavedMessages = false; // not cached
        QCOMPARE(loaded.first(), expected);

        // The two flags say whether the message is the user's own and whether it counts as unread.
        // Two incoming messages raise the count from 1 to 3.
        await(_storage->bumpFromInbox(ChatRef::conversation(9), false, true, QStringLiteral("new"), QDateTime::fromSecsSinceEpoch(7000)));
        await(_storage->bumpFromInbox(ChatRef::conversation(9), false, true, QStringLiteral("newer"), QDateTime::fromSecsSinceEpoch(8000)));
        loaded = await(_storage->loadConversations());
        QCOMPARE(loaded.first().unreadCount, 3);
        QCOMPARE(loaded.first().lastMessagePreview, std::optional<QString>(QStringLiteral("newer")));
        // Incoming messages leave the status of the last outgoing one untouched.
        QCOMPARE(loaded.first().lastMessageOutgoingStatus, std::optional<QString>(QStringLiteral("read")));
        await(_storage->markAsReadLocally(ChatRef::conversation(9)));
        loaded = await(_storage->loadConversations());
        QCOMPARE(loaded.first().unreadCount, 0);
        QCOMPARE(loaded.first().lastMessagePreview, std::optional<QString>(QStringLiteral("newer")));

        // Bumping a conversation that is not cached must not create a row for it.
        await(_storage->bumpFromInbox(ChatRef::conversation(404), true, true, QStringLiteral("x"), std::nullopt));
        QCOMPARE(await(_storage->getCachedConversationIds()), QList<qint64>{9});

        // A row planted with little more than label ids tests the fallbacks on loading. The text
        // "4" is accepted as 4 and 5 is kept, while "x", -2 and 0 are dropped as unusable ids.
        _db->exec(QStringLiteral("INSERT INTO conversations (id, label_ids_json) VALUES (10, ?)"), {QStringLiteral(R"(["4",5,"x",-2,0])")});
        for (const ConversationSummary &row : await(_storage->loadConversations())) {
            if (row.id == 10) {
                QCOMPARE(row.otherUser.name, QStringLiteral("Unknown"));
                QCOMPARE(row.otherUser.id, 0);
                QCOMPARE(row.labelIds, (QList<qint64>{4, 5}));
            }
        }
    }

    void groupListCache()
    {
        GroupSummary a;
        a.id = 1;
        a.name = QStringLiteral("A");
        a.type = QStringLiteral("channel");
        a.isVerified = true;
        a.memberCount = 12;
        a.labelIds = {2};
        GroupSummary b = a;
        b.id = 2;
        // An unset verified flag must come back unset, not as false.
        b.isVerified.reset();
        GroupSummary zero = a;
        // A group with id 0 is not stored, so three are saved and two are loaded.
        zero.id = 0;
        await(_storage->saveGroups({a, b, zero}));
        QList<GroupSummary> loaded = await(_storage->loadGroups());
        QCOMPARE(loaded.size(), 2);
        std::sort(loaded.begin(), loaded.end(), [](const GroupSummary &x, const GroupSummary &y) { return x.id < y.id; });
        QCOMPARE(loaded.at(0), a);
        QCOMPARE(loaded.at(1).isVerified, std::optional<bool>());

        // The user's own message sets the from-me flag and, with the second flag false, leaves the
        // unread count at 0.
        await(_storage->bumpFromInbox(ChatRef::group(2), true, false, QStringLiteral("p"), std::nullopt));
        loaded = await(_storage->loadGroups());
        for (const GroupSummary &g : loaded) {
            if (g.id == 2) {
                QVERIFY(g.lastMessageFromMe);
                QCOMPARE(g.unreadCount, 0);
            }
        }
        // Id 0 names no stored group, so nothing may be removed.
        await(_storage->removeGroup(0));
        QCOMPARE(await(_storage->loadGroups()).size(), 2);
        await(_storage->removeGroup(2));
        QCOMPARE(await(_storage->loadGroups()).size(), 1);
        // An empty list replaces the cached groups with nothing, so the remaining group
        // disappears.
        await(_storage->saveGroups({}));
        QVERIFY(await(_storage->loadGroups()).isEmpty());
    }
};

// The moc file is included after the class because a Q_OBJECT class defined in a source file needs
// its generated code compiled in the same unit, where the class is visible.
CORVESSA_TEST(LocalStorageTest)
#include "tst_local_storage.moc"
