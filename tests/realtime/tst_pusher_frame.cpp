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
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    const QJsonObject message = doc.isObject() ? doc.object() : QJsonObject();
    PusherFrame frame;
    frame.event = message.value(QStringLiteral("event")).toString();
    frame.channel = message.value(QStringLiteral("channel")).toString();
    frame.data = PusherClient::decodeEventData(message.value(QStringLiteral("data")));
    return frame;
}

} // namespace

class PusherFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsLikeAFullParse_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("usual event") << QByteArray("{\"event\":\"MessageSent\",\"channel\":\"private-conversation.3\",\"data\":\"{\\\"id\\\":3,\\\"body\\\":\\\"hi\\\"}\"}");
        QTest::newRow("members in any order, blanks") << QByteArray(" {\n \"data\" : \"[1, 2]\" ,\"channel\":\"c\", \"event\":\"e\" } \r\n");
        QTest::newRow("other text members") << QByteArray("{\"event\":\"e\",\"user_id\":\"7\",\"channel\":\"c\",\"data\":\"{}\"}");
        QTest::newRow("escapes in the envelope") << QByteArray("{\"event\":\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\",\"channel\":\"c\",\"data\":\"{\\\"t\\\":\\\"x\\\\ny\\\"}\"}");
        QTest::newRow("escaped member name") << QByteArray("{\"ev\\u0065nt\":\"e\",\"channel\":\"c\",\"data\":\"1\"}");
        QTest::newRow("raw utf-8") << QByteArray("{\"event\":\"é\",\"channel\":\"ü\",\"data\":\"{\\\"body\\\":\\\"😀 ✓\\\"}\"}");
        QTest::newRow("escaped unicode and a surrogate pair") << QByteArray("{\"event\":\"\\u00e9\\u4e2d\",\"channel\":\"c\",\"data\":\"{\\\"body\\\":\\\"\\ud83d\\ude00\\\"}\"}");
        QTest::newRow("lone surrogate") << QByteArray("{\"event\":\"e\\ud83d\",\"channel\":\"c\",\"data\":\"{}\"}");
        QTest::newRow("surrogate pair inside the data") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":\"{\\\"b\\\":\\\"\\\\ud83d\\\\ude00\\\"}\"}");
        QTest::newRow("scalar data") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":\"12\"}");
        QTest::newRow("text data") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":\"\\\"quoted\\\"\"}");
        QTest::newRow("plain text data") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":\"hello\"}");
        QTest::newRow("broken data") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":\"{\\\"a\\\":\"}");
        QTest::newRow("two values in the data") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":\"{} {}\"}");
        QTest::newRow("blank data") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":\"  \"}");
        QTest::newRow("data as an object") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":{\"a\":[1,{\"b\":null}]}}");
        QTest::newRow("data as a number") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":5}");
        QTest::newRow("no data") << QByteArray("{\"event\":\"pusher:pong\"}");
        QTest::newRow("no channel") << QByteArray("{\"event\":\"pusher:ping\",\"data\":\"{}\"}");
        QTest::newRow("event not text") << QByteArray("{\"event\":3,\"channel\":\"c\",\"data\":\"{}\"}");
        QTest::newRow("event twice") << QByteArray("{\"event\":\"a\",\"event\":\"b\",\"channel\":\"c\",\"data\":\"{}\"}");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("not an object") << QByteArray("[\"event\",\"e\"]");
        QTest::newRow("garbage after") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":\"{}\"} x");
        QTest::newRow("cut short") << QByteArray("{\"event\":\"e\",\"channel\":\"c\",\"data\":\"{}");
        QTest::newRow("missing comma") << QByteArray("{\"event\":\"e\" \"channel\":\"c\"}");
        QTest::newRow("trailing comma") << QByteArray("{\"event\":\"e\",}");
        QTest::newRow("bad escape") << QByteArray("{\"event\":\"\\x\",\"channel\":\"c\",\"data\":\"{}\"}");
        QTest::newRow("short unicode escape") << QByteArray("{\"event\":\"\\u12\",\"channel\":\"c\",\"data\":\"{}\"}");
        QTest::newRow("raw control character") << QByteArray("{\"event\":\"a\tb\",\"channel\":\"c\",\"data\":\"{}\"}");
        QTest::newRow("invalid utf-8") << QByteArray("{\"event\":\"a\xff\",\"channel\":\"c\",\"data\":\"{}\"}");
        QTest::newRow("overlong utf-8") << QByteArray("{\"event\":\"a\xc0\xaf\",\"channel\":\"c\",\"data\":\"{}\"}");
        QTest::newRow("utf-8 surrogate") << QByteArray("{\"event\":\"a\xed\xa0\x80\",\"channel\":\"c\",\"data\":\"{}\"}");
        QTest::newRow("empty frame") << QByteArray();
        // Plain runs are skipped eight bytes at a time: what stops a run at each place in a block.
        for (int at = 0; at < 9; ++at) {
            const QByteArray run = QByteArray(16 + at, 'a');
            QTest::addRow("quote after %d plain bytes", 16 + at)
                << QByteArray("{\"event\":\"" + run + "\",\"channel\":\"c\",\"data\":\"{\\\"" + run + "\\\":1}\"}");
            QTest::addRow("escape after %d plain bytes", 16 + at) << QByteArray("{\"event\":\"" + run + "\\n" + run + "\",\"channel\":\"c\"}");
            QTest::addRow("control after %d plain bytes", 16 + at) << QByteArray("{\"event\":\"" + run + "\x01\",\"channel\":\"c\"}");
            QTest::addRow("utf-8 after %d plain bytes", 16 + at) << QByteArray("{\"event\":\"" + run + "\xc3\xa9" + run + "\",\"channel\":\"c\"}");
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
        QCOMPARE(read.data.type(), expected.data.type());
    }
};

CORVESSA_TEST(PusherFrameTest)
#include "tst_pusher_frame.moc"
