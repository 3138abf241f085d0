/*
 * Pins down how chat JSON becomes messages, attachments, users, conversations and groups: which
 * key wins when several are present, which odd values are accepted, and which raise
 * JsonFormatException. Many cases are tables, where a row holds JSON text and the expected result,
 * and the matching test parses it through obj() and compares. Other tests cover storage addresses,
 * derived message ids, changed copies and the selection of chat bubbles. The tests share no state;
 * the one for storage addresses builds its own sandbox and container.
 */
#include "core/config/env_config.h"
#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"
#include "core/models/message.h"
#include "features/chats/models/message_selection.h"
#include "test_registry.h"
#include "test_support.h"
#include "utils/storage_url.h"

#include <QJsonDocument>
#include <QTest>

namespace {
// Aborts the whole run on text that is not a JSON object. Otherwise a typo would reach the readers
// as an empty object, and a test that expects a format error could pass for the wrong reason.
QJsonObject obj(const QString &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (!doc.isObject())
        qFatal("bad test JSON: %s", qPrintable(json));
    return doc.object();
}
} // namespace

// Qt Test pairs a slot ending in _data with the slot of the same name without that ending, and
// runs the latter once for each row.
class ChatModelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messageReading_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("field");
        // A QVariant lets one table hold numbers, flags, texts and "no value", which is an empty
        // QVariant().
        QTest::addColumn<QVariant>("expected");
        // The JSON is decoded as UTF-8 because some rows contain emoji; the field names are plain
        // ASCII.
        const auto row = [](const char *name, const char *json, const char *field, const QVariant &expected) {
            QTest::newRow(name) << QString::fromUtf8(json) << QString::fromLatin1(field) << expected;
        };
        // A system message may lack a sender and gets 0. For an ordinary message the same gap is
        // an error, as the "no sender" row of messageUnreadable_data shows.
        row("system without sender", R"({"is_system": 1})", "senderId", 0);
        row("sender id numeric text", R"({"sender_id": "42"})", "senderId", 42);
        // A sender id that is present but unreadable gives 0 and no exception, unlike one that is
        // missing.
        row("sender id not a number", R"({"sender_id": "abc"})", "senderId", 0);
        row("sender id from sender object", R"({"sender": {"id": 8}})", "senderId", 8);
        // The flat key wins over the object: 12 is taken, not 99, and it may come as text.
        row("reply_to_id beats object", R"({"sender_id": 1, "reply_to_id": "12", "reply_to": {"id": 99}})", "replyToId", 12);
        // Once the flat id is used, the object beside it is not turned into a preview. The later
        // rows with only the object do get one.
        row("reply_to_id gives no preview", R"({"sender_id": 1, "reply_to_id": 12, "reply_to": {"id": 99}})", "hasPreview", false);
        row("reply_to object id as text", R"({"sender_id": 1, "reply_to": {"id": "77"}})", "replyToId", 77);
        row("reply_to object keeps preview", R"({"sender_id": 1, "reply_to": {"id": "77"}})", "hasPreview", true);
        // Text that is no number means the message answers nothing: the field stays empty instead
        // of becoming 0.
        row("reply_to text not a number", R"({"sender_id": 1, "reply_to": "abc"})", "replyToId", QVariant());
        // This text only stands in for the attachments, so it is dropped when there are some. The
        // next row has the same body without attachments and keeps it, since it would be all the
        // message has.
        row("three photos caption emptied", R"({"sender_id": 1, "body": "📷 3 photos", "attachments": [{"id": 1}]})", "body", QString());
        row("caption kept without attachments", R"({"sender_id": 1, "body": "📷 3 photos"})", "body", QStringLiteral("📷 3 photos"));
        // The words are recognised with spaces around them and in this mixed case.
        row("voice message words emptied", R"({"sender_id": 1, "body": "  Voice Message  ", "attachments": [{"id": 1}]})", "body", QString());
        // An empty type gives way to the poll the message carries, while the type "text" in the
        // next row is left as sent.
        row("empty type with poll", R"({"sender_id": 1, "type": "", "poll": {"q": 1}})", "messageType", QStringLiteral("poll"));
        row("text type with poll", R"({"sender_id": 1, "type": "text", "poll": {"q": 1}})", "messageType", QStringLiteral("text"));
        // The key "type" decides by being present, even when empty, so "message_type" is not
        // consulted and the result is empty text rather than "image".
        row("present empty type wins", R"({"sender_id": 1, "type": "", "message_type": "image"})", "messageType", QString());
        // No transfer object is sent here; the flag in the metadata is enough to build the part,
        // with the amount taken from beside it.
        row("veko transfer from metadata", R"({"sender_id": 1, "metadata": {"veko_transfer": true, "amount": 3}})", "vekoAmount", 3);
        row("is_deleted 1", R"({"sender_id": 1, "is_deleted": 1})", "isDeleted", true);
        // The presence of the key marks the deletion; its text need not be a date.
        row("deleted_for_everyone_at empty text", R"({"sender_id": 1, "deleted_for_everyone_at": ""})", "isDeleted", true);
        // Only a real true counts here, whereas is_deleted above also accepts the number 1.
        row("view_once 1 is not view-once", R"({"sender_id": 1, "view_once": 1})", "isViewOnce", false);
        row("view_once true", R"({"sender_id": 1, "view_once": true})", "isViewOnce", true);
        // "x" is no date either, and this key sets the flag for this user rather than the one for
        // everyone.
        row("deleted_at sets deleted for me", R"({"sender_id": 1, "deleted_at": "x"})", "deletedForMe", true);
        // A usable id, even as text, is kept although a client id is there to derive one from.
        row("id kept when positive", R"({"sender_id": 1, "id": "15", "client_uuid": "u"})", "id", 15);
        // With nothing to derive an id from, it stays 0.
        row("no id, no client id, no time", R"({"sender_id": 1})", "id", 0);
        row("edited_at not a date", R"({"sender_id": 1, "edited_at": "soon"})", "hasEditedAt", false);
        // Both client keys are present and client_message_id is taken, so the order inside the
        // JSON does not matter.
        row("client_message_id first", R"({"sender_id": 1, "client_id": "c", "client_message_id": "m"})", "clientId", QStringLiteral("m"));
    }
    void messageReading()
    {
        QFETCH(QString, json);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        const Message m = Message::fromJson(obj(json), StorageUrlResolver());
        // A field name without a branch below leaves this empty, so a misspelt row fails unless it
        // expects no value.
        QVariant actual;
        // The vekoAmount branch dereferences the part it finds, so a row for that field must
        // describe a transfer.
        if (field == u"senderId") actual = m.senderId;
        else if (field == u"replyToId") actual = m.replyToId ? QVariant(*m.replyToId) : QVariant();
        else if (field == u"hasPreview") actual = m.parts.has<ReplyPreview>();
        else if (field == u"body") actual = m.body;
        else if (field == u"messageType") actual = m.messageType ? QVariant(*m.messageType) : QVariant();
        else if (field == u"vekoAmount") actual = m.parts.find<CoinTransfer>()->amount;
        else if (field == u"isDeleted") actual = m.isDeleted;
        else if (field == u"deletedForMe") actual = m.deletedForMe;
        else if (field == u"isViewOnce") actual = m.isViewOnce;
        else if (field == u"id") actual = m.id;
        else if (field == u"hasEditedAt") actual = m.editedAt.has_value();
        else if (field == u"clientId") actual = m.clientId.value_or(QString());
        // Compared as text because the types differ: a row gives a plain int such as 42, while the
        // message holds a wider integer.
        QCOMPARE(actual.toString(), expected.toString());
        // No value and empty text both turn into an empty string above. This tells them apart, as
        // between the unreadable reply_to and an emptied body.
        QCOMPARE(actual.isNull(), expected.isNull());
    }

    // The second column is only a part of the expected message, usually the key at fault.
    void messageUnreadable_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("no sender") << QStringLiteral(R"({"body": "x"})") << QStringLiteral("Message missing sender_id");
        QTest::newRow("type not text") << QStringLiteral(R"({"sender_id": 1, "type": 3})") << QStringLiteral("type");
        // The count must be a number: "2" as text is refused, although ids such as sender_id are
        // accepted as text.
        QTest::newRow("mention count text") << QStringLiteral(R"({"sender_id": 1, "mention_count": "2"})") << QStringLiteral("mention_count");
        QTest::newRow("sender not object") << QStringLiteral(R"({"sender": "bob"})") << QStringLiteral("sender");
    }
    void messageUnreadable()
    {
        QFETCH(QString, json);
        QFETCH(QString, error);
        // Only JsonFormatException is caught, so an exception of another type still fails the
        // test.
        try {
            (void)Message::fromJson(obj(json), StorageUrlResolver());
            // Reached only when the reading succeeds, which is the failure here.
            QFAIL("expected a format error");
        } catch (const JsonFormatException &e) {
            QVERIFY2(e.message().contains(error), qPrintable(e.message()));
        }
    }

    // A message without a usable id gets one computed from its client id or, failing that, from
    // its creation time, so reading the same JSON twice gives the same message id.
    void syntheticIdIsStableAndPositive()
    {
        const QJsonObject json = obj(QStringLiteral(R"({"sender_id": 1, "client_uuid": "abc-123"})"));
        const qint64 id = Message::fromJson(json, StorageUrlResolver()).id;
        QVERIFY(id > 0);
        QCOMPARE(Message::fromJson(json, StorageUrlResolver()).id, id);
        // FNV-1a of the UTF-8 text, fixed across runs and machines.
        QCOMPARE(Message::syntheticId(QStringLiteral("abc-123")), Message::syntheticId(QStringLiteral("abc-123")));
        // With no bytes to hash, FNV-1a yields its starting value. The mask keeps the low 53 bits,
        // here 0x129ce484222325, so the id is never negative and a double can hold it exactly.
        QCOMPARE(Message::syntheticId(QString()), qint64(0xcbf29ce484222325ULL & ((1ULL << 53) - 1)));
        // Without a client id the creation time is hashed as the text that was sent, not as a
        // parsed date, so another spelling of the same instant would give another id.
        const qint64 fromTime = Message::fromJson(obj(QStringLiteral(R"({"sender_id": 1, "created_at": "2024-01-01T00:00:00Z"})")), StorageUrlResolver()).id;
        QCOMPARE(fromTime, Message::syntheticId(QStringLiteral("2024-01-01T00:00:00Z")));
    }

    void creationTimeKeepsMicrosecondsAndFallsBackToEpoch()
    {
        // 10:15:30 at +02:00 is 08:15:30 in UTC. The six decimals must survive too, although
        // QDateTime alone stops at milliseconds.
        const Message m = Message::fromJson(obj(QStringLiteral(R"({"sender_id": 1, "created_at": "2024-03-01T10:15:30.123456+02:00"})")), StorageUrlResolver());
        QCOMPARE(m.createdAt.toIsoString(), QStringLiteral("2024-03-01T08:15:30.123456Z"));
        // A time without an offset is taken as local, and a space is accepted in place of the "T".
        const Message local = Message::fromJson(obj(QStringLiteral(R"({"sender_id": 1, "created_at": "2024-03-01 10:15:30"})")), StorageUrlResolver());
        QCOMPARE(local.createdAt.dateTime.timeSpec(), Qt::LocalTime);

        // Has to be announced before the parse that logs it, and the test fails if the message
        // never comes. The id in it is the derived one, because the JSON's id 0 does not count as
        // an id and "yesterday" is the text left to hash.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Message %1: invalid created_at \"yesterday\", using epoch")
                                                        .arg(Message::syntheticId(QStringLiteral("yesterday")))));
        const Message bad = Message::fromJson(obj(QStringLiteral(R"({"sender_id": 1, "id": 0, "created_at": "yesterday"})")), StorageUrlResolver());
        QCOMPARE(bad.createdAt, ChatDateTime::localEpoch());
        // A missing time ends at zero as well, so such messages sort as the oldest.
        QCOMPARE(Message::fromJson(obj(QStringLiteral(R"({"sender_id": 1})")), StorageUrlResolver()).createdAt.toMicrosSinceEpoch(), 0);
    }

    void badElementsAreDropped()
    {
        // The element 5 is not an object: it is logged and skipped, and the attachment before it
        // is kept. A single bad element must not cost the whole message.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error parsing attachment: ")));
        const Message m = Message::fromJson(obj(QStringLiteral(R"({"sender_id": 1, "attachments": [{"id": 1}, 5], "reactions": [{}]})")), StorageUrlResolver());
        QCOMPARE(m.attachments.size(), 1);
        // An empty reaction object is not a bad element. It is kept and given the thumbs-up as its
        // emoji.
        QCOMPARE(m.reactions.size(), 1);
        QCOMPARE(m.reactions.first().emoji, QStringLiteral("👍"));
    }

    // The kinds are not exclusive, so each row spells out all five flags in one string.
    void attachmentKinds_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("kinds"); // image video audio document voicenote as 0/1
        // The file name alone decides when there is no MIME type, and its ending is matched in
        // upper case too.
        QTest::newRow(".MOV without mime") << QStringLiteral(R"({"original_name": "CLIP.MOV"})") << QStringLiteral("01000");
        // Audio counts as a voice note as well, unless it was shared as a document. The next row
        // shows that switch: the last two digits change from 01 to 10, while audio stays set.
        QTest::newRow("audio/mpeg") << QStringLiteral(R"({"mime_type": "audio/mpeg"})") << QStringLiteral("00101");
        QTest::newRow("audio shared as document") << QStringLiteral(R"({"mime_type": "audio/mpeg", "shared_as_document": true})") << QStringLiteral("00110");
        // The name says video and the MIME type says audio, and both flags are set; neither source
        // overrules the other.
        QTest::newRow("mp4 with audio mime") << QStringLiteral(R"({"mime_type": "audio/mp4", "original_name": "a.mp4"})") << QStringLiteral("01101");
        // What matches no other kind is a document.
        QTest::newRow("nothing known") << QStringLiteral(R"({"mime_type": "application/zip"})") << QStringLiteral("00010");
        QTest::newRow("type image") << QStringLiteral(R"({"type": "IMAGE"})") << QStringLiteral("10000");
        QTest::newRow("camelCase name detects only") << QStringLiteral(R"({"originalName": "x.png"})") << QStringLiteral("10000");
    }
    void attachmentKinds()
    {
        QFETCH(QString, json);
        QFETCH(QString, kinds);
        const MessageAttachment a = MessageAttachment::fromJson(obj(json), StorageUrlResolver());
        // QString::number() prints a bool as 0 or 1. The order must match the one noted beside the
        // "kinds" column.
        const QString actual = QString::number(a.isImage) + QString::number(a.isVideo) + QString::number(a.isAudio)
                               + QString::number(a.isDocument) + QString::number(a.isVoicenote);
        QCOMPARE(actual, kinds);
        // Detecting a kind from the name or type does not fill in a MIME type; the generic one is
        // stored.
        if (!json.contains(QStringLiteral("mime_type")))
            QCOMPARE(a.mimeType, QStringLiteral("application/octet-stream"));
        // The camelCase key helps to detect the kind but is not stored as the name, so a name may
        // appear only where original_name was sent.
        QVERIFY(!a.originalName || json.contains(QStringLiteral("original_name")));
        // The same check on each row, whatever its data: a number where compression_level is
        // expected to be something else is refused.
        QVERIFY_THROWS_EXCEPTION(JsonFormatException, MessageAttachment::fromJson(obj(QStringLiteral(R"({"compression_level": 3})")), StorageUrlResolver()));
    }

    void storageUrls_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The API path is cut from the base and "/storage" put in its place. The next row shows
        // that the cut ignores case and that a path already starting with "storage/" does not get
        // it twice.
        QTest::newRow("relative") << QStringLiteral("https://api.test/api/v1") << QStringLiteral("/avatars/a.png") << QStringLiteral("https://api.test/storage/avatars/a.png");
        // A base written with a final "/" still names the API: files lie under the origin.
        QTest::newRow("already storage") << QStringLiteral("https://api.test/API/") << QStringLiteral("storage/x") << QStringLiteral("https://api.test/storage/x");
        // A full address is returned as it is, apart from the spaces around it, whatever the base.
        QTest::newRow("absolute") << QStringLiteral("https://api.test") << QStringLiteral(" http://cdn/x ") << QStringLiteral("http://cdn/x");
        // Without a base there is nothing to prepend, so only the trimming remains.
        QTest::newRow("no base") << QString() << QStringLiteral(" a/b ") << QStringLiteral("a/b");
    }
    void storageUrls()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // Declared before the container, so it is destroyed after it and outlives what install()
        // connected.
        TestSandbox sandbox;
        // The resolver's base comes from the environment, so it is loaded before the provider is
        // read below.
        sandbox.env().loadFromText(base.isEmpty() ? QString() : QStringLiteral("API_BASE_URL=") + base);
        ProviderContainer c;
        sandbox.install(c);
        const StorageUrlResolver &urls = c.read(storageUrlResolverProvider);
        QCOMPARE(urls.resolve(path), std::optional<QString>(expected));
        // A blank path means no file at all and gives no address, not the bare storage root. This
        // holds for each base in the table.
        QCOMPARE(urls.resolve(QStringLiteral("  ")), std::optional<QString>());
    }

    void users_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("online");
        // "Unknown" is treated as a missing name, so the phone number takes its place. No online
        // key is present, and the result is a definite false rather than an empty optional.
        QTest::newRow("Unknown named by phone") << QStringLiteral(R"({"id": 1, "name": "Unknown", "phone": "+1"})") << QStringLiteral("+1") << false;
        QTest::newRow("online as text 1") << QStringLiteral(R"({"name": "A", "online": "1"})") << QStringLiteral("A") << true;
        // The first known key that is present decides, so the true after it is not looked at.
        QTest::newRow("first present key decides") << QStringLiteral(R"({"name": "A", "is_online": false, "online": true})") << QStringLiteral("A") << false;
        // The word "online" counts as true. The user has neither name nor phone, which is when
        // "Unknown" remains.
        QTest::newRow("online word") << QStringLiteral(R"({"isOnline": "online"})") << QStringLiteral("Unknown") << true;
    }
    void users()
    {
        QFETCH(QString, json);
        QFETCH(QString, name);
        QFETCH(bool, online);
        const User u = User::fromJson(obj(json), StorageUrlResolver());
        QCOMPARE(u.name, name);
        QCOMPARE(u.isOnline, std::optional<bool>(online));
    }

    void conversations_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("peerName");
        QTest::addColumn<qint64>("id");
        // The title is a fallback: it is used because the peer's own name is only the placeholder.
        QTest::newRow("title names an Unknown peer") << QStringLiteral(R"({"id": 1, "other_user": {"id": 2, "name": "Unknown"}, "title": "Bob"})") << QStringLiteral("Bob") << qint64(1);
        // A title of the form "DM #4" says nothing about the peer, so it is passed over and the
        // placeholder stays.
        QTest::newRow("DM title ignored") << QStringLiteral(R"({"id": 1, "other_user": {"id": 2, "name": ""}, "title": "DM #4"})") << QStringLiteral("Unknown") << qint64(1);
        // With no peer object and no title, the name is made from the id, and both ids may be
        // text.
        QTest::newRow("fallback from other_user_id") << QStringLiteral(R"({"id": "3", "other_user_id": "42"})") << QStringLiteral("User 42") << qint64(3);
        // The outer object has no id here, so the whole conversation is read from "data". In the
        // next row the outer id 8 is present, and the inner object with its 9 is ignored.
        QTest::newRow("payload inside data") << QStringLiteral(R"({"data": {"id": 9, "title": "In"}})") << QStringLiteral("In") << qint64(9);
        QTest::newRow("own id wins over data") << QStringLiteral(R"({"id": 8, "title": "Out", "data": {"id": 9}})") << QStringLiteral("Out") << qint64(8);
    }
    void conversations()
    {
        QFETCH(QString, json);
        QFETCH(QString, peerName);
        QFETCH(qint64, id);
        const ConversationSummary c = ConversationSummary::fromJson(obj(json), StorageUrlResolver());
        QCOMPARE(c.otherUser.name, peerName);
        QCOMPARE(c.id, id);
    }

    void listRowDetails()
    {
        // Both kinds of list row are given this same fragment, so the differences checked below
        // come from their readers and not from the data.
        const QString last = QStringLiteral(R"("last_message": {"body_preview": "Scaffold TEST", "outgoing_status": "sending", "is_from_me": true, "created_at": "2024-01-01T00:00:00Z"})");
        // A null "unread" does not stop the search, so "unread_count" supplies the 4 from text. Of
        // the labels, the object's 3 and the bare 4 are kept, while "x" and the id 0 are dropped.
        const ConversationSummary c = ConversationSummary::fromJson(obj(QStringLiteral("{\"id\": 1, ") + last + QStringLiteral(", \"unread\": null, \"unread_count\": \"4\", \"labels\": [{\"id\": 3}, 4, \"x\", {\"id\": 0}]}")), StorageUrlResolver());
        // The conversation hides this preview and the "sending" status, yet keeps who sent the
        // message and when. The group below shows the same preview.
        QVERIFY(!c.lastMessagePreview);
        QVERIFY(!c.lastMessageOutgoingStatus);
        QVERIFY(c.lastMessageFromMe);
        QCOMPARE(c.unreadCount, 4);
        QCOMPARE(c.labelIds, (QList<qint64>{3, 4}));
        // 2024-01-01T00:00:00Z in seconds since the epoch.
        QCOMPARE(c.lastMessageAt->toSecsSinceEpoch(), 1704067200);

        // A group also accepts a label id written as text, which gives 3, 4 and 6. The same form
        // in a conversation raises the exception checked next.
        const GroupSummary g = GroupSummary::fromJson(obj(QStringLiteral("{\"id\": 1, \"name\": \"G\", ") + last + QStringLiteral(", \"labels\": [{\"id\": 3}, 4, \"x\", {\"id\": \"6\"}]}")));
        QCOMPARE(g.lastMessagePreview, std::optional<QString>(QStringLiteral("Scaffold TEST")));
        QCOMPARE(g.labelIds, (QList<qint64>{3, 4, 6}));

        QVERIFY_THROWS_EXCEPTION(JsonFormatException, ConversationSummary::fromJson(obj(QStringLiteral(R"({"id": 1, "labels": [{"id": "6"}]})")), StorageUrlResolver()));
        QVERIFY_THROWS_EXCEPTION(JsonFormatException, ConversationSummary::fromJson(obj(QStringLiteral(R"({"id": 1, "pinned": 1})")), StorageUrlResolver()));
        // A bad archive date is refused, while a bad edited_at in a message is merely dropped.
        QVERIFY_THROWS_EXCEPTION(JsonFormatException, ConversationSummary::fromJson(obj(QStringLiteral(R"({"id": 1, "archived_at": "no"})")), StorageUrlResolver()));
        // The group reader is stricter with numbers than the conversation reader: "2" as a count
        // and "1" as an id both raise, though conversations accept text for both.
        QVERIFY_THROWS_EXCEPTION(JsonFormatException, GroupSummary::fromJson(obj(QStringLiteral(R"({"id": 1, "name": "G", "unread_count": "2"})"))));
        QVERIFY_THROWS_EXCEPTION(JsonFormatException, GroupSummary::fromJson(obj(QStringLiteral(R"({"id": "1", "name": "G"})"))));
        QVERIFY_THROWS_EXCEPTION(JsonFormatException, GroupSummary::fromJson(obj(QStringLiteral(R"({"id": 1, "name": "G", "is_verified": 1})"))));
        // members_count serves when it is the only count sent. The avatar stays the relative path
        // it was, since a group is read without a resolver.
        const GroupSummary counted = GroupSummary::fromJson(obj(QStringLiteral(R"({"id": 1, "name": "G", "members_count": 5, "avatar": "a.png"})")));
        QCOMPARE(counted.memberCount, std::optional<qint64>(5));
        QCOMPARE(counted.avatarUrl, std::optional<QString>(QStringLiteral("a.png")));
    }

    // A field left out of the change means "keep it", so a copy can replace values but not empty
    // them.
    void copyWithCannotClear()
    {
        const Message m = Message::fromJson(obj(QStringLiteral(R"({"sender_id": 1, "status": "sending", "client_uuid": "c"})")), StorageUrlResolver());
        // Only the state is named, so the client id must come through unchanged.
        const Message sent = m.copyWith({.sendState = SendState::Sent});
        QCOMPARE(sent.sendState, std::optional<SendState>(SendState::Sent));
        QCOMPARE(sent.clientId, m.clientId);
        QCOMPARE(m.copyWith({}), m);
    }

    // Calls and ordinary messages are not selected together, and system messages do not take part.
    void selectionRules()
    {
        const Message call = Message::fromJson(obj(QStringLiteral(R"({"id": 1, "sender_id": 1, "type": "video_call"})")), StorageUrlResolver());
        const Message text = Message::fromJson(obj(QStringLiteral(R"({"id": 2, "sender_id": 1})")), StorageUrlResolver());
        const Message other = Message::fromJson(obj(QStringLiteral(R"({"id": 3, "sender_id": 1})")), StorageUrlResolver());
        // The selection holds only ids. The list is what tells that id 1 belongs to a call.
        const QList<Message> chat{call, text, other};
        QList<qint64> selected{2};
        // An ordinary message is already selected, so tapping the call changes nothing and the
        // selection stays at 2.
        toggleChatBubbleSelection(chat, call, selected);
        QCOMPARE(selected, QList<qint64>{2});
        // With the last argument true, the call shows its selection marks only while it is
        // selected itself, as after the change to {1} below. With false it shows them even though
        // only 2 is selected.
        QVERIFY(!messageShowsSelectionChrome(call, selected, true));
        QVERIFY(messageShowsSelectionChrome(call, selected, false));
        selected = {1};
        QVERIFY(messageShowsSelectionChrome(call, selected, true));
        // The other direction is not refused but replaces: with only the call selected, choosing
        // the text turns {1} into {2}.
        toggleChatBubbleSelection(chat, text, selected);
        QCOMPARE(selected, QList<qint64>{2});
        // Two ordinary messages add up, giving 2 and 3. Toggling the text again takes 2 away and
        // leaves 3.
        toggleChatBubbleSelection(chat, other, selected);
        toggleChatBubbleSelection(chat, text, selected);
        QCOMPARE(selected, QList<qint64>{3});
        // Read without a sender, which only a system message may do. It shows no marks even with
        // the flag false, the case in which the call did.
        const Message system = Message::fromJson(obj(QStringLiteral(R"({"id": 4, "is_system": true})")), StorageUrlResolver());
        QVERIFY(!messageShowsSelectionChrome(system, {}, false));
    }
};

// The moc include below has to follow the class, because the generated code refers to its slots.
CORVESSA_TEST(ChatModelsTest)
#include "tst_chat_models.moc"
