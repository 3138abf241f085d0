/*
 * Checks how a message's JSON becomes a list of typed parts, and whether those parts come back
 * equal from the local database. One JSON text holding every kind of part feeds most tests: it is
 * parsed whole, with one key damaged, or with one key copied into a small message. The storage
 * tests save to conversation 7 and load again, and two of them rewrite columns with SQL in
 * between, to get rows that a plain save would not give. The sandbox, database and storage service
 * are rebuilt around each test and data row, so message id 41 can be used again and again.
 */
#include "core/database/app_database.h"
#include "core/database/local_storage_service.h"
#include "core/models/message.h"
#include "database_fixture.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace {

// Ends the run through qFatal when the text is not a JSON object, so a slip in a test's own
// literal cannot pass for a message with missing fields. A syntax error takes the same branch as
// an array, because fromJson then returns a null document and isObject() is false for it.
QJsonObject parsedObject(const QString &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject())
        qFatal("bad test JSON: %s", qPrintable(json));
    return doc.object();
}

// The kinds of part a message carries, by name, in the order of MessagePart.
QStringList kindsOf(const Message &m)
{
    // The position in this list is the part's index(): 0 gives "location" and 9 gives "reply". A
    // kind added to or moved within MessagePart needs the same change here, or the later names
    // shift and a new last index lies outside the list.
    static const QStringList names{QStringLiteral("location"), QStringLiteral("contact"), QStringLiteral("call"),
                                   QStringLiteral("preview"),  QStringLiteral("poll"),    QStringLiteral("coin"),
                                   QStringLiteral("status"),   QStringLiteral("group"),   QStringLiteral("forward"),
                                   QStringLiteral("reply")};
    // Repeats are kept, so two link previews give "preview" twice and a comparison of kinds also
    // checks how many parts there are.
    QStringList kinds;
    for (const MessagePart &part : m.parts.list())
        kinds.append(names.at(qsizetype(part.index())));
    return kinds;
}

// One part of every kind, as the service sends them. Slashes in the JSON texts are written "\/"
// (the same text to a JSON reader): moc takes a "//" inside a raw string for a comment.
const QString kEveryPart = QString::fromUtf8(R"({
    "id": 41, "client_uuid": "c-41", "conversation_id": 7, "sender_id": 3, "body": "all of it",
    "created_at": "2024-04-30T10:00:05Z",
    "location_data": {"latitude": 5.6037, "longitude": -0.187, "place_name": "Osu Castle", "address": "Castle Rd"},
    "contact_data": {"display_name": "Kofi", "phone": "+233 24 123 4567", "email": "kofi@example.com"},
    "call_data": {"type": "video", "status": "ended", "missed": true, "duration": 65.4, "call_link": "https:\/\/corvessa.com/calls/join/a",
                  "session_id": "12", "group_id": 4, "is_group": true},
    "link_previews": [{"url": "https:\/\/news.example/a", "site_name": "News", "title": "T", "description": "D", "image": "https:\/\/i/x.png"},
                      {"url": "https:\/\/corvessa.com/g/1", "entity_type": "channel", "group_type": "group"}],
    "poll_data": {"id": 9, "question": "Lunch?", "options": [{"id": 1, "text": "Yes"}]},
    "veko_transfer_data": {"type": "gift", "amount": 25, "note": "Happy birthday", "recipient_name": "Ama", "sender_name": "Kofi"},
    "referenced_status_id": 70,
    "referenced_status": {"expired": true, "type": "image", "text": "Beach", "media_url": "https:\/\/m/s.jpg", "thumbnail_url": "https:\/\/m/t.jpg",
                          "expires_at": "2024-05-01T10:00:00Z", "created_at": "2024-04-30T10:00:00Z", "user_id": 3},
    "referenced_group_id": 71, "referenced_group_message_id": 72,
    "referenced_group": {"group_name": "Book club", "body_preview": "Friday"},
    "forward_chain": [{"id": 5, "sender_id": 2, "sender_name": "Ada"}, {"message_id": "6"}],
    "reply_to": {"id": 40, "body_preview": "earlier", "sender_id": 2}
})");

} // namespace

class MessagePartsTest : public QObject {
    Q_OBJECT
private:
    // The four members are in order of dependence: the database is built from the sandbox's
    // preferences and the directory's path, the storage service from the database and the
    // sandbox's clock.
    std::unique_ptr<TestSandbox> _sandbox;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<AppDatabase> _db;
    std::unique_ptr<LocalStorageService> _storage;

    // Sends a message through a full save and load and returns what the database made of it. It
    // expects an otherwise empty conversation 7, so a test that has already saved a different
    // message there cannot use it.
    Message storedAndReadBack(const Message &message)
    {
        await(_storage->saveMessages(ChatRef::conversation(7), {message}));
        const QList<Message> loaded = await(_storage->loadMessages(ChatRef::conversation(7)));
        // qFatal is used here because QCOMPARE and QVERIFY leave the function with a plain return,
        // which does not compile in a function that returns a Message.
        if (loaded.size() != 1)
            qFatal("expected one stored message");
        return loaded.first();
    }

private Q_SLOTS:
    void init()
    {
        _sandbox = std::make_unique<TestSandbox>();
        // A fixed time keeps results independent of the day the tests run. It lies after the
        // sample message's creation on 30 April and two hours after its status expires, at 10:00
        // on 1 May.
        _sandbox->clock().setNow(QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc()));
        _dir = std::make_unique<QTemporaryDir>();
        _db = std::make_unique<AppDatabase>(_sandbox->prefs(), _dir->path());
        _storage = std::make_unique<LocalStorageService>(*_db, _sandbox->clock());
    }
    void cleanup()
    {
        // Users go before what they use, the reverse of init(). Without these resets the next
        // init() would replace the sandbox while the old database and service built from it were
        // still alive.
        _storage.reset();
        _db.reset();
        _dir.reset();
        _sandbox.reset();
    }

    // Parses the full sample without storing it, and looks closely at the values whose JSON form
    // differs from the type they end up in.
    void everyPartIsRead()
    {
        const Message m = Message::fromJson(parsedObject(kEveryPart), StorageUrlResolver());
        // Ten keys give eleven parts, since link_previews holds two usable entries and each
        // becomes a part of its own.
        QCOMPARE(kindsOf(m), (QStringList{"location", "contact", "call", "preview", "preview", "poll", "coin", "status", "group",
                                          "forward", "reply"}));
        const CallCard *call = m.parts.find<CallCard>();
        QVERIFY(call->isVideo() && call->missed && call->isGroup);
        // The sample's duration is 65.4 and the part holds whole seconds, so 65 is expected. This
        // value does not tell rounding from cutting off.
        QCOMPARE(call->durationSeconds, std::optional<qint64>(65));
        // The session id arrives as the text "12" and must still be read as a number.
        QCOMPARE(call->sessionId, std::optional<qint64>(12));
        // The amount goes the other way: the JSON number 25 is held as the text "25".
        QCOMPARE(m.parts.find<CoinTransfer>()->amount, QStringLiteral("25"));
        QCOMPARE(m.parts.find<Forward>()->chain.size(), 2);
        // The second link names its message with "message_id" and as text, while the first uses a
        // numeric "id". Both spellings must be understood, or the chain would lose the 6.
        QCOMPARE(m.parts.find<Forward>()->chain.at(1).messageId, std::optional<qint64>(6));
        // The sample has no separate key for the replied-to id, so 40 can only come from the "id"
        // inside reply_to.
        QCOMPARE(m.replyToId, std::optional<qint64>(40));
        QCOMPARE(m.parts.find<ReplyPreview>()->bodyPreview, std::optional<QString>(QStringLiteral("earlier")));
        QCOMPARE(m.messageType, std::optional<QString>(QStringLiteral("poll"))); // a poll without a type is a poll
    }

    // A part that cannot be used is left out; the message and its other parts stay.
    void malformedPartIsDroppedAlone_data()
    {
        // Each row gives the key to overwrite, its bad value as JSON text, and the kind that must
        // then be missing, spelled as in kindsOf().
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("kind");
        QTest::newRow("location not a map") << "location_data" << "[1]" << "location";
        // The latitude is a number written as text. Session ids and durations are accepted in that
        // form, but a coordinate is not, and the whole location is dropped.
        QTest::newRow("location without numbers") << "location_data" << R"({"latitude": "5.6", "longitude": 1})" << "location";
        QTest::newRow("contact not a map") << "contact_data" << R"("Kofi")" << "contact";
        QTest::newRow("call not a map") << "call_data" << "5" << "call";
        QTest::newRow("previews not a list") << "link_previews" << R"({"url": "https:\/\/x"})" << "preview";
        // Neither entry is usable: one is a map without a url, the other a bare string and not a
        // map. With both skipped, no preview is left.
        QTest::newRow("preview without url") << "link_previews" << R"([{"title": "x"}, "https:\/\/y"])" << "preview";
        QTest::newRow("poll not a map") << "poll_data" << R"("Lunch?")" << "poll";
        QTest::newRow("coin transfer not a map") << "veko_transfer_data" << "[25]" << "coin";
        QTest::newRow("status not a map") << "referenced_status" << "true" << "status";
        QTest::newRow("group not a map") << "referenced_group" << R"("Book club")" << "group";
        QTest::newRow("forward chain not a list") << "forward_chain" << "{}" << "forward";
        QTest::newRow("reply preview a list") << "reply_to" << "[40]" << "reply";
    }
    // Overwrites one key of the full sample and expects the same list of kinds as before, less the
    // damaged one.
    void malformedPartIsDroppedAlone()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, kind);
        QJsonObject json = parsedObject(kEveryPart);
        // A QJsonDocument holds an array or an object at its top, so a bare value is wrapped
        // first: 5 becomes [5], and at(0) takes the 5 out again. insert() then replaces the good
        // value under the same key.
        json.insert(key, QJsonDocument::fromJson(QStringLiteral("[%1]").arg(value).toUtf8()).array().at(0));
        const Message m = Message::fromJson(json, StorageUrlResolver());
        QCOMPARE(m.id, 41);
        QCOMPARE(m.body, QStringLiteral("all of it"));
        QStringList expected = kindsOf(Message::fromJson(parsedObject(kEveryPart), StorageUrlResolver()));
        // removeAll is needed because the sample has two previews, and damaging link_previews must
        // remove both.
        expected.removeAll(kind);
        QCOMPARE(kindsOf(m), expected);
    }

    void everyPartSurvivesTheCache_data()
    {
        QTest::addColumn<QString>("key");
        // These are the ten keys of the sample that produce parts. A new kind of part needs its
        // key added here to have its storage checked alone.
        for (const char *key : {"location_data", "contact_data", "call_data", "link_previews", "poll_data", "veko_transfer_data",
                                   "referenced_status", "referenced_group", "forward_chain", "reply_to"})
            QTest::newRow(key) << QString::fromLatin1(key);
    }
    void everyPartSurvivesTheCache()
    {
        QFETCH(QString, key);
        const QJsonObject every = parsedObject(kEveryPart);
        // Only one part key is copied, so a loss cannot be hidden by another part. The status and
        // group maps come without their separate id keys and must still make a part.
        const QJsonObject json{{"id", 41}, {"conversation_id", 7}, {"sender_id", 3}, {"body", "one part"},
                               {"created_at", "2024-04-30T10:00:05Z"}, {key, every.value(key)}};
        const Message original = Message::fromJson(json, StorageUrlResolver());
        // Guards the comparisons below: if the key produced nothing, two empty lists would be
        // equal and the row would pass without testing anything.
        QCOMPARE(original.parts.list().size() > 0, true);
        const Message back = storedAndReadBack(original);
        // Kinds are compared first because a failure here prints the names, while the check of the
        // parts themselves only reports true or false.
        QCOMPARE(kindsOf(back), kindsOf(original));
        QVERIFY(back.parts == original.parts);
    }

    // Finds parts that overwrite or displace one another when one message carries them all, which
    // the one-part rows cannot show.
    void allPartsTogetherSurviveTheCache()
    {
        const Message original = Message::fromJson(parsedObject(kEveryPart), StorageUrlResolver());
        const Message back = storedAndReadBack(original);
        QVERIFY(back.parts == original.parts);
        // The referenced ids are fields of the message, outside its parts, so equal parts alone
        // would not prove that they were stored.
        QCOMPARE(back.referencedStatusId, original.referencedStatusId);
        QCOMPARE(back.referencedGroupMessageId, original.referencedGroupMessageId);
    }

    // Rows written before the parts were typed: whole service maps in the columns and the extras.
    void oldCachedRowReadsBack()
    {
        // Saves a plain message first, so that there is a valid row for the UPDATE below to fill
        // with the old contents.
        await(_storage->saveMessages(ChatRef::conversation(7), {Message::fromJson(parsedObject(R"({"id": 41, "sender_id": 3, "body": "old"})"), StorageUrlResolver())}));
        // These extras hold what has no column in the UPDATE: the status, the forward chain, the
        // reply and the mention count. The coin transfer is here only as metadata, with
        // veko_transfer set and an amount of 7.
        const QString extras = QStringLiteral(
            R"({"message_type":"text","mention_count":2,"mentions":[{"id":3}],"referenced_status_id":70,)"
            R"("referenced_status":{"expired":false,"id":70,"text":"Beach","type":"text"},)"
            R"("forward_chain":[{"id":5,"sender_id":2}],"metadata":{"amount":7,"veko_transfer":true},)"
            R"("reply_to":{"body":"earlier","body_preview":"earlier","id":40,"sender_id":2}})");
        // One column carries three things in a single array: a poll and the extras, each wrapped
        // in a map with its own marker key, and then a real preview. The reader has to tell them
        // apart by marker, or the wrappers would count as previews.
        const QString packed = QString::fromUtf8(R"([{"__corvessa_poll":true,"poll":{"id":9,"options":[],"question":"Lunch?"}},)"
                                              R"({"__corvessa_extras":true,"extras":%1},)"
                                              R"({"description":"D","site_name":"News","title":"T","url":"https:\/\/news.example/a"}])")
                                   .arg(extras);
        // There is no WHERE clause, so this changes every row and relies on the single message
        // saved above. The five values are bound by position, in the order of the columns named in
        // the statement.
        _db->exec(QStringLiteral("UPDATE messages SET location_data_json = ?, contact_data_json = ?, call_data_json = ?, "
                                 "link_previews_json = ?, status = ?"),
                  {QString::fromUtf8(R"({"address":"Castle Rd","latitude":5.6,"longitude":-0.2,"place_name":"Osu"})"),
                   QString::fromUtf8(R"({"display_name":"Kofi","phone":"0241"})"),
                   QString::fromUtf8(R"({"call_link":"https:\/\/corvessa.com/calls/join/a","duration":"30","session_id":12,"status":"ended","type":"voice"})"),
                   packed, QStringLiteral("read")});
        const QList<Message> loaded = await(_storage->loadMessages(ChatRef::conversation(7)));
        QCOMPARE(loaded.size(), 1);
        const Message &m = loaded.first();
        // The poll comes before the preview in the packed array but after it here, so the order
        // does not follow storage. There is no group because the extras have none.
        QCOMPARE(kindsOf(m), (QStringList{"location", "contact", "call", "preview", "poll", "coin", "status", "forward", "reply"}));
        QCOMPARE(m.parts.find<Location>()->placeName, std::optional<QString>(QStringLiteral("Osu")));
        QCOMPARE(m.parts.find<Location>()->latitude, 5.6);
        QCOMPARE(m.parts.find<SharedContact>()->displayName, std::optional<QString>(QStringLiteral("Kofi")));
        // The old row has the duration as the text "30" and the session id as a number, the
        // opposite of the full sample, so both fields must accept both forms.
        QCOMPARE(m.parts.find<CallCard>()->durationSeconds, std::optional<qint64>(30));
        QCOMPARE(m.parts.find<CallCard>()->sessionId, std::optional<qint64>(12));
        QCOMPARE(m.parts.find<LinkPreview>()->siteName, std::optional<QString>(QStringLiteral("News")));
        QCOMPARE(m.parts.find<Poll>()->question, std::optional<QString>(QStringLiteral("Lunch?")));
        // The metadata's number 7 becomes text, as the service's own amount does.
        QCOMPARE(m.parts.find<CoinTransfer>()->amount, QStringLiteral("7"));
        QCOMPARE(m.parts.find<StatusRef>()->text, std::optional<QString>(QStringLiteral("Beach")));
        QCOMPARE(m.parts.find<Forward>()->chain.first().senderId, std::optional<qint64>(2));
        QCOMPARE(m.parts.find<ReplyPreview>()->bodyPreview, std::optional<QString>(QStringLiteral("earlier")));
        QCOMPARE(m.mentionCount, 2);
        QCOMPARE(m.sendState, std::optional<SendState>(SendState::Read));
    }

    void sendStateTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state"); // -1: none
        QTest::newRow("sending") << "sending" << int(SendState::Sending);
        QTest::newRow("queued") << "queued" << int(SendState::Queued);
        QTest::newRow("failed") << "failed" << int(SendState::Failed);
        QTest::newRow("sent") << "sent" << int(SendState::Sent);
        QTest::newRow("delivered") << "delivered" << int(SendState::Delivered);
        QTest::newRow("read") << "read" << int(SendState::Read);
        QTest::newRow("unknown word") << "pending" << -1;
        // The match is exact: "Read" is not "read" and gives no state.
        QTest::newRow("other case") << "Read" << -1;
        QTest::newRow("blank") << "" << -1;
    }
    // Checks the conversion alone first, in both directions, and then the same text through the
    // status column.
    void sendStateTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, state);
        const std::optional<SendState> read = sendStateFromText(text);
        // The state is compared as an int so that "no state" can be written as -1 in the data
        // table.
        QCOMPARE(read ? int(*read) : -1, state);
        if (read)
            QCOMPARE(sendStateText(*read), text);

        // The status column keeps the text; an unknown stored text reads as no state and is
        // written back as "delivered", as a message without a state always was.
        await(_storage->saveMessages(ChatRef::conversation(7), {Message::fromJson(parsedObject(R"({"id": 41, "sender_id": 3, "body": "b"})"), StorageUrlResolver())}));
        // The text is written with SQL because a message cannot carry an unknown word such as
        // "pending" in its send state.
        _db->exec(QStringLiteral("UPDATE messages SET status = ?"), {text});
        const Message m = await(_storage->loadMessages(ChatRef::conversation(7))).first();
        QCOMPARE(m.sendState, read);
        // Saving the loaded message again must update its row. "read" stays "read", while
        // "pending" was loaded as no state and ends as "delivered".
        await(_storage->saveMessages(ChatRef::conversation(7), {m}));
        QSqlQuery q = _db->exec(QStringLiteral("SELECT status FROM messages"));
        // A query starts before its first row, so next() must succeed before value() can be read.
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), read ? text : QStringLiteral("delivered"));
    }
};

CORVESSA_TEST(MessagePartsTest)
#include "tst_message_parts.moc"
