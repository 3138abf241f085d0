// A frame's envelope is scanned in place; whatever the scanner takes or leaves to the full parser,
// the event, channel and data must come out exactly as a full parse of the frame gives them.
#include "realtime/pusher_client.h"
#include "realtime/pusher_frame.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// The frame read the plain way: one document for the envelope, the data decoded from its text.
PusherFrame fullParse(const QByteArray &text)
{
    // Broken text gives a null document, which the next line turns into an empty object. Event and
    // channel then come out empty, and the data is what decodeEventData makes of an undefined
    // value.
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    const QJsonObject message = doc.isObject() ? doc.object() : QJsonObject();
    PusherFrame frame;
    // toString() gives an empty string for a value that is not text, so an event of 3 reads as no
    // event name.
    frame.event = message.value(QStringLiteral("event")).toString();
    frame.channel = message.value(QStringLiteral("channel")).toString();
    // Uses the client's own decoder for the data, so this reference is independent of the frame
    // reader for the envelope, not for the decoding of the data text.
    frame.data = PusherClient::decodeEventData(message.value(QStringLiteral("data")));
    return frame;
}

} // namespace

// Both tables hold inputs without expected results: the expectation is worked out at run time by a
// full parse. A row for malformed text therefore demands agreement with QJsonDocument, whatever
// that yields, and a new case needs just its bytes.
class PusherFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsLikeAFullParse_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("usual event") << QByteArray("{\"event\":\"MessageSent\",\"channel\":\"private-conversation.3\",\"data\":\"{\\\"id\\\":3,\\\"body\\\":\\\"hi\\\"}\"}");
        QTest::newRow("members in any order, blanks") << QByteArray(" {\n \"data\" : \"[1, 2]\" ,\"channel\":\"c\", \"event\":\"e\" } \r\n");
        QTest::newRow("other text members") << QByteArray("{\"event\":\"e\",\"user_id\":\"7\",\"channel\":\"c\",\"data\":\"{}\"}");
        // Three layers of escaping meet here: the C++ literal, the envelope and the JSON inside
        // data. The data's \\n is still an escape after the envelope is decoded, and becomes a
        // line break in the second parse.
        QTest::newRow("escapes in the envelope") << QByteArray("{\"event\":\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\",\"channel\":\"c\",\"data\":\"{\\\"t\\\":\\\"x\\\\ny\\\"}\"}");
        QTest::newRow("escaped member name") << QByteArray("{\"ev\\u0065nt\":\"e\",\"channel\":\"c\",\"data\":\"1\"}");
        QTest::newRow("raw utf-8") << QByteArray("{\"event\":\"é\",\"channel\":\"ü\",\"data\":\"{\\\"body\\\":\\\"😀 ✓\\\"}\"}");
        // The envelope's own decoding joins the two halves into one character, so the data text
        // already holds it before it is parsed.
        QTest::newRow("escaped unicode and a surrogate pair") << QByteArray("{\"event\":\"\\u00e9\\u4e2d\",\"channel\":\"c\",\"data\":\"{\\\"body\\\":\\\"\\ud83d\\ude00\\\"}\"}");
        QTest::newRow("lone surrogate") << QByteArray("{\"event\":\"e\\ud83d\",\"channel\":\"c\",\"data\":\"{}\"}");
        // With doubled backslashes the envelope yields the escapes as plain text, and the pair is
        // joined by the parse of the data instead.
        QTest::newRow("surrogate pair inside the data") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":\"{\\\"b\\\":\\\"\\\\ud83d\\\\ude00\\\"}\"}");
        QTest::newRow("scalar data") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":\"12\"}");
        QTest::newRow("text data") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":\"\\\"quoted\\\"\"}");
        QTest::newRow("plain text data") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":\"hello\"}");
        // The envelope is valid and just the text inside data is cut off, so event and channel
        // must still be read.
        QTest::newRow("broken data") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":\"{\\\"a\\\":\"}");
        QTest::newRow("two values in the data") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":\"{} {}\"}");
        QTest::newRow("blank data") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":\"  \"}");
        QTest::newRow("data as an object") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":{\"a\":[1,{\"b\":null}]}}");
        QTest::newRow("data as a number") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":5}");
        QTest::newRow("no data") << QByteArray("{\"event\":\"pusher:pong\"}");
        QTest::newRow("no channel") << QByteArray("{\"event\":\"pusher:ping\",\"data\":\"{}\"}");
        QTest::newRow("event not text") << QByteArray("{\"event\":3,\"channel\":\"c\",\"data\":\"{}\"}");
        // A reader that stops at the first match could differ from the parser, so the same one of
        // the two values must win.
        QTest::newRow("event twice") << QByteArray("{\"event\":\"a\",\"event\":\"b\",\"channel\":\"c\",\"data\":\"{}\"}");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("not an object") << QByteArray("[\"event\",\"e\"]");
        // Event, channel and data are all complete before the fault appears, so a reader must look
        // past the closing brace to agree with the parser.
        QTest::newRow("garbage after") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":\"{}\"} x");
        QTest::newRow("cut short") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":\"{}");
        QTest::newRow("missing comma") << QByteArray("{\"event\":\"e\" \"channel\":\"c\"}");
        QTest::newRow("trailing comma") << QByteArray("{\"event\":\"e\",}");
        QTest::newRow("bad escape") << QByteArray("{\"event\":\"\\x\",\"channel\":\"c\",\"data\":\"{}\"}");
        QTest::newRow("short unicode escape") << QByteArray("{\"event\":\"\\u12\",\"channel\":\"c\",\"data\":\"{}\"}");
        QTest::newRow("raw control character") << QByteArray("{\"event\":\"a\tb\",\"channel\":\"c\",\"data\":\"{}\"}");
        QTest::newRow("invalid utf-8") << QByteArray("{\"event\":\"a\xff\",\"channel\":\"c\",\"data\":\"{}\"}");
        // The bytes C0 AF spell "/" (2F) in two bytes where one is enough, which UTF-8 forbids.
        QTest::newRow("overlong utf-8") << QByteArray("{\"event\":\"a\xc0\xaf\",\"channel\":\"c\",\"data\":\"{}\"}");
        // ED A0 80 would decode to U+D800, a surrogate half, which UTF-8 does not allow.
        QTest::newRow("utf-8 surrogate") << QByteArray("{\"event\":\"a\xed\xa0\x80\",\"channel\":\"c\",\"data\":\"{}\"}");
        QTest::newRow("empty frame") << QByteArray();
        // Plain runs are skipped eight bytes at a time: what stops a run at each place in a block.
        for (int at = 0; at < 9; ++at) {
            // Lengths run from 16 to 24: two full blocks plus 0 to 8 bytes. The byte that ends the
            // run thus falls on each of the eight positions, and at 24 it starts a further block.
            const QByteArray run = QByteArray(16 + at, 'a');
            QTest::addRow("quote after %d plain bytes", 16 + at)
                << QByteArray("{\"event\":\"" + run + "\",\"channel\":\"c\",\"data\":\"{\\\"" + run + "\\\":1}\"}");
            // A second run follows the escape, so skipping has to resume correctly from an offset
            // that is no longer a multiple of eight.
            QTest::addRow("escape after %d plain bytes", 16 + at) << QByteArray("{\"event\":\"" + run + "\\n" + run + "\",\"channel\":\"c\"}");
            QTest::addRow("control after %d plain bytes", 16 + at) << QByteArray("{\"event\":\"" + run + "\x01\",\"channel\":\"c\"}");
            // C3 A9 is one character in two bytes; at 16 + 7 plain bytes it straddles the edge
            // between two blocks.
            QTest::addRow("utf-8 after %d plain bytes", 16 + at) << QByteArray("{\"event\":\"" + run + "\xc3\xa9" + run + "\",\"channel\":\"c\"}");
            // 7F lies below 80 and above the control range that JSON restricts (00 to 1F), so it
            // tests the upper edge of what counts as plain.
            QTest::addRow("delete after %d plain bytes", 16 + at) << QByteArray("{\"event\":\"" + run + "\x7f\",\"channel\":\"c\"}");
        }
    }
    void readsLikeAFullParse()
    {
        QFETCH(QByteArray, frame);
        const PusherFrame expected = fullParse(frame);
        const PusherFrame read = PusherFrame::read(frame);
        QCOMPARE(read.event, expected.event);
        QCOMPARE(read.channel, expected.channel);
        QCOMPARE(read.data, expected.data);
        // Checked apart from the value so that a failure names the kinds, for instance undefined
        // against null.
        QCOMPARE(read.data.type(), expected.data.type());
    }

    // A member read straight from a flat object's text is exactly the decoded document's member,
    // and the data is an object exactly when the document is one; any other data answers from the
    // document itself.
    void membersReadLikeTheDocument_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("key");
        // Flat means no nested object or array. The name holds both a unicode escape and escaped
        // quotes, so its value cannot be taken as a raw slice of the text.
        const QByteArray flat = "{\"user_id\":7,\"is_typing\":true,\"name\":\"B\\u00e9a \\\"x\\\"\",\"gone\":null,\"off\":false,\"neg\":-12}";
        // The last two keys are not in the object; the document answers undefined for them, which
        // is different from the null stored under gone.
        for (const char *key : {"user_id", "is_typing", "name", "gone", "off", "neg", "absent", ""})
            QTest::addRow("flat, %s", key) << flat << QString::fromLatin1(key);
        QTest::newRow("blanks everywhere") << QByteArray(" {\n \"a\" :\t1 ,\r\"b\":2 } ") << QStringLiteral("b");
        QTest::newRow("empty object") << QByteArray("{}") << QStringLiteral("a");
        QTest::newRow("escaped name") << QByteArray("{\"user\\u005fid\":5}") << QStringLiteral("user_id");
        QTest::newRow("name twice") << QByteArray("{\"a\":1,\"a\":2}") << QStringLiteral("a");
        // The key asked for is unique, but the repeated b around it must not disturb its value.
        QTest::newRow("another name twice") << QByteArray("{\"b\":1,\"a\":3,\"b\":2}") << QStringLiteral("a");
        QTest::newRow("nested object") << QByteArray("{\"a\":{\"b\":1},\"c\":2}") << QStringLiteral("c");
        QTest::newRow("nested array") << QByteArray("{\"a\":[1,2]}") << QStringLiteral("a");
        // Any whole number of 18 digits fits in 64 signed bits. With 19 digits it depends on the
        // value, as the limit is 9223372036854775807: the next row still fits, and the 20 digits
        // after it do not.
        QTest::newRow("18 digits") << QByteArray("{\"a\":-999999999999999999}") << QStringLiteral("a");
        QTest::newRow("19 digits") << QByteArray("{\"a\":1234567890123456789}") << QStringLiteral("a");
        QTest::newRow("past 64 bits") << QByteArray("{\"a\":99999999999999999999}") << QStringLiteral("a");
        QTest::newRow("fraction") << QByteArray("{\"a\":1.5}") << QStringLiteral("a");
        QTest::newRow("exponent") << QByteArray("{\"a\":1e3}") << QStringLiteral("a");
        QTest::newRow("zero") << QByteArray("{\"a\":0}") << QStringLiteral("a");
        // Integers have no negative zero but doubles do, so the stored kind of number matters here
        // as well as its value.
        QTest::newRow("minus zero") << QByteArray("{\"a\":-0}") << QStringLiteral("a");
        // JSON forbids leading zeros, so the whole text is invalid and the member must not read as
        // 1.
        QTest::newRow("leading zero") << QByteArray("{\"a\":01}") << QStringLiteral("a");
        QTest::newRow("lone minus") << QByteArray("{\"a\":-}") << QStringLiteral("a");
        QTest::newRow("word run on") << QByteArray("{\"a\":truex}") << QStringLiteral("a");
        QTest::newRow("number as text") << QByteArray("{\"a\":\"1\"}") << QStringLiteral("a");
        QTest::newRow("pair and escapes") << QByteArray("{\"a\":\"\\ud83d\\ude00\\n\\/\"}") << QStringLiteral("a");
        QTest::newRow("lone surrogate") << QByteArray("{\"a\":\"\\ud83d\"}") << QStringLiteral("a");
        QTest::newRow("raw utf-8") << QByteArray("{\"a\":\"\xc3\xa9\"}") << QStringLiteral("a");
        QTest::newRow("invalid utf-8") << QByteArray("{\"a\":\"\xff\"}") << QStringLiteral("a");
        // The name is two bytes in the data but one UTF-16 unit in the QString, so the comparison
        // has to convert between them.
        QTest::newRow("key beyond ascii") << QByteArray("{\"\xc3\xa9\":1}") << QStringLiteral("é");
        QTest::newRow("trailing comma") << QByteArray("{\"a\":1,}") << QStringLiteral("a");
        // The member itself is well formed; what follows the object decides whether it may be
        // given out.
        QTest::newRow("garbage after") << QByteArray("{\"a\":1} x") << QStringLiteral("a");
        QTest::newRow("two objects") << QByteArray("{\"a\":1}{}") << QStringLiteral("a");
        QTest::newRow("cut short") << QByteArray("{\"a\":1") << QStringLiteral("a");
        // An object inside an array does not count: toObject() on an array is empty, so the member
        // is undefined.
        QTest::newRow("array") << QByteArray("[{\"a\":1}]") << QStringLiteral("a");
        QTest::newRow("number") << QByteArray("12") << QStringLiteral("a");
        QTest::newRow("plain text") << QByteArray("hello") << QStringLiteral("a");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("a");
        // EF BB BF is the UTF-8 byte order mark, placed before an otherwise plain object.
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{\"a\":1}") << QStringLiteral("a");
    }
    void membersReadLikeTheDocument()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, key);
        // The reference comes from an instance of its own, so decoding it cannot help the
        // instances under test.
        const QJsonValue document = PusherEventData::fromText(data).value();
        const QJsonValue expected = document.toObject().value(key);
        const PusherEventData fresh = PusherEventData::fromText(data);
        const QJsonValue read = fresh.member(key);
        QCOMPARE(read, expected);
        QCOMPARE(read.type(), expected.type());
        // QJsonValue reports whole numbers and fractions alike as Double. The variant's type
        // separates a stored integer from a stored double, so 1 read as 1.0 would be caught here.
        QCOMPARE(read.toVariant().typeId(), expected.toVariant().typeId());
        QCOMPARE(fresh.member(key), expected); // the shape read once serves every later member
        QCOMPARE(fresh.isObject(), document.isObject());
        // A new instance, asked in the opposite order: isObject() before any member, so neither
        // call may rely on the other having run first.
        const PusherEventData askedFirst = PusherEventData::fromText(data);
        QCOMPARE(askedFirst.isObject(), document.isObject());
        QCOMPARE(askedFirst.member(key), expected);
        // The third order decodes the full document first; members and isObject() must answer the
        // same afterwards as they did from the raw text.
        const PusherEventData decoded = PusherEventData::fromText(data);
        (void)decoded.value();
        QCOMPARE(decoded.member(key), expected);
        QCOMPARE(decoded.isObject(), document.isObject());
    }
};

CORVESSA_TEST(PusherFrameTest)
#include "tst_pusher_frame.moc"
