/*
 * Checks how the service's JSON becomes status records, and when those records count as expired or
 * viewed. A single update is read tolerantly: odd or missing fields turn into defaults. The
 * records around it, the summary, the own status, comments and viewers, throw JsonFormatException
 * when a key field has the wrong shape. Updates are read with the fixed time `kReadAt`, so default
 * expiries do not depend on the day the tests run.
 */
#include "features/status/status_story.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Text that is not a JSON object yields an empty object instead of an error, so a typing mistake
// in a row behaves like "{}".
QJsonObject recordJson(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The instant passed as "now" when reading; an update without usable times therefore expires at
// 2026-03-02T12:00:00Z.
const QDateTime kReadAt = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);

} // namespace

class StatusRecordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void updateFieldsAreReadTolerantly_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("viewed");
        // Font size and download permission are optional, so they are compared as texts, with ""
        // standing for "not given".
        QTest::addColumn<QString>("fontSize");
        QTest::addColumn<QString>("allowDownload");
        QTest::newRow("plain") << QByteArray(R"({"id":5,"type":"image","viewed":true,"font_size":20,"allow_download":false})") << qint64(5)
                               << int(StatusType::image) << true << "20" << "false";
        // Type names are matched with their case: "IMAGE" is not "image" and falls back to text.
        QTest::newRow("id as text, capitals are text") << QByteArray(R"({"id":"17","type":"IMAGE"})") << qint64(17) << int(StatusType::text) << false
                                                      << "" << "";
        QTest::newRow("id x is 0, font big is none") << QByteArray(R"({"id":"x","font_size":"big"})") << qint64(0) << int(StatusType::text) << false
                                                    << "" << "";
        // Spaces around the id are ignored and the 0x prefix is honoured: 1 * 16 + 15 = 31. The
        // size 20.9 is cut to 20, not rounded to 21.
        QTest::newRow("hex id, fraction truncated") << QByteArray(R"({"id":" 0x1f ","font_size":20.9})") << qint64(31) << int(StatusType::text)
                                                   << false << "20" << "";
        // For `viewed`, true, 1 and "1" count as yes; the word "true" as text does not.
        QTest::newRow("viewed text true is false") << QByteArray(R"({"viewed":"true"})") << qint64(0) << int(StatusType::text) << false << "" << "";
        QTest::newRow("viewed 1 and text 1") << QByteArray(R"({"viewed":1})") << qint64(0) << int(StatusType::text) << true << "" << "";
        QTest::newRow("viewed text 1") << QByteArray(R"({"viewed":"1"})") << qint64(0) << int(StatusType::text) << true << "" << "";
        // Unlike `viewed`, this field takes no number: 0 means "not given", which differs from an
        // explicit false.
        QTest::newRow("allow_download 0 is none") << QByteArray(R"({"allow_download":0})") << qint64(0) << int(StatusType::text) << false << ""
                                                  << "";
    }
    void updateFieldsAreReadTolerantly()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, id);
        QFETCH(int, type);
        QFETCH(bool, viewed);
        QFETCH(QString, fontSize);
        QFETCH(QString, allowDownload);
        const StatusUpdate update = StatusUpdate::fromJson(recordJson(json.constData()), kReadAt);
        QCOMPARE(update.id, id);
        QCOMPARE(int(update.type), type);
        QCOMPARE(update.viewed, viewed);
        // A null QString equals an empty one, so an absent value matches "" in the row.
        QCOMPARE(update.fontSize ? QString::number(*update.fontSize) : QString(), fontSize);
        QCOMPARE(update.allowDownload ? QString::fromLatin1(*update.allowDownload ? "true" : "false") : QString(), allowDownload);
    }

    // Expiry defaults to a day after creation (or after the read); the expiry instant itself is
    // still alive, a microsecond later it is gone.
    void expiry_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expires");
        QTest::newRow("from created_at") << QByteArray(R"({"created_at":"2024-05-01T10:00:00Z"})") << "2024-05-02T10:00:00Z";
        QTest::newRow("neither: a day after reading") << QByteArray("{}") << "2026-03-02T12:00:00Z";
        // An unreadable creation time counts as a missing one, so the day runs from the read time.
        QTest::newRow("unreadable created_at") << QByteArray(R"({"created_at":"soon"})") << "2026-03-02T12:00:00Z";
        // The offset is applied: 12:00 at +02:00 is 10:00 UTC.
        QTest::newRow("own expiry with offset") << QByteArray(R"({"expires_at":"2024-05-01T12:00:00+02:00"})") << "2024-05-01T10:00:00Z";
    }
    void expiry()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expires);
        const StatusUpdate update = StatusUpdate::fromJson(recordJson(json.constData()), kReadAt);
        QCOMPARE(update.expiresAt.toUTC(), QDateTime::fromString(expires, Qt::ISODate));
    }
    void expiringNowIsNotExpiredOneMicrosecondLaterItIs()
    {
        const StatusUpdate update = StatusUpdate::fromJson(recordJson(R"({"expires_at":"2024-05-01T10:00:00.000001Z"})"), kReadAt);
        // QDateTime keeps only milliseconds, so the expected expiry is built by hand: the whole
        // second in microseconds plus 1.
        const qint64 expiry = QDateTime::fromString(QStringLiteral("2024-05-01T10:00:00Z"), Qt::ISODate).toMSecsSinceEpoch() * 1000 + 1;
        QVERIFY(!update.isExpiredAtMicros(expiry));
        QVERIFY(update.isExpiredAtMicros(expiry + 1));
        // 10:00:00 sharp is one microsecond before the expiry. Had the last digit been lost while
        // reading, the two checks above would fail.
        QVERIFY(!update.isExpired(QDateTime::fromString(QStringLiteral("2024-05-01T10:00:00Z"), Qt::ISODate)));
    }

    void fontSizeFollowsLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("sent");
        // The size falls in a straight line from 42 at no characters to 18 at 700, 24/700 per
        // character, and stays at 18 beyond that. The sent size is rounded: 14 characters give
        // 41.52 and so 42, 15 give 41.4857 and so 41.
        QTest::newRow("0") << 0 << 42.0 << 42;
        QTest::newRow("1") << 1 << 41.965714 << 42;
        QTest::newRow("14") << 14 << 41.52 << 42;
        QTest::newRow("15") << 15 << 41.485714 << 41;
        QTest::newRow("175") << 175 << 36.0 << 36;
        QTest::newRow("350") << 350 << 30.0 << 30;
        QTest::newRow("700") << 700 << 18.0 << 18;
        QTest::newRow("1000") << 1000 << 18.0 << 18;
    }
    void fontSizeFollowsLength()
    {
        QFETCH(int, length);
        QFETCH(double, size);
        QFETCH(int, sent);
        // The table holds six decimals at most, hence the tolerance.
        QVERIFY(qAbs(statusTextFontSizeForLength(length) - size) < 1e-5);
        QCOMPARE(statusTextFontSizeIntForLength(length), sent);
    }

    // The records around an item insist on their key fields: one bad entry fails the answer.
    void strictRecords_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("parses");
        // A null `updates` is accepted as no updates, while a wrong entry inside the list, two
        // rows below, refuses the whole summary.
        QTest::newRow("summary, updates null") << "summary" << QByteArray(R"({"user_id":5,"user_name":"Ben","updates":null,"last_updated_at":"2026-03-01T10:00:00Z"})") << true;
        // The summary wants a real number here, although an update accepts its id as text.
        QTest::newRow("summary, user_id text") << "summary" << QByteArray(R"({"user_id":"5","user_name":"Ben","last_updated_at":"2026-03-01T10:00:00Z"})") << false;
        QTest::newRow("summary, update not an object") << "summary" << QByteArray(R"({"user_id":5,"user_name":"Ben","updates":[3],"last_updated_at":"2026-03-01T10:00:00Z"})") << false;
        QTest::newRow("summary, has_unviewed text") << "summary" << QByteArray(R"({"user_id":5,"user_name":"Ben","has_unviewed":"yes","last_updated_at":"2026-03-01T10:00:00Z"})") << false;
        QTest::newRow("summary, no time") << "summary" << QByteArray(R"({"user_id":5,"user_name":"Ben"})") << false;
        // All fields of the own status may be missing, but one that is present must have the right
        // type, as the next row shows.
        QTest::newRow("mine, empty") << "mine" << QByteArray("{}") << true;
        QTest::newRow("mine, total_views text") << "mine" << QByteArray(R"({"total_views":"3"})") << false;
        // The status id may come under the name `statusId`; with no such id at all the comment is
        // refused.
        QTest::newRow("comment with statusId only") << "comment" << QByteArray(R"({"id":1,"statusId":4,"comment":"Hi","created_at":"2026-03-01T10:00:00Z"})") << true;
        QTest::newRow("comment without a status id") << "comment" << QByteArray(R"({"id":1,"comment":"Hi","created_at":"2026-03-01T10:00:00Z"})") << false;
        QTest::newRow("viewer") << "viewer" << QByteArray(R"({"user_id":2,"user_name":"Ben","user_avatar":null,"viewed_at":"2026-03-01T10:00:00Z"})") << true;
        QTest::newRow("viewer, avatar a number") << "viewer" << QByteArray(R"({"user_id":2,"user_name":"Ben","user_avatar":3,"viewed_at":"2026-03-01T10:00:00Z"})") << false;
    }
    void strictRecords()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(bool, parses);
        const QJsonObject object = recordJson(json.constData());
        // Only a JsonFormatException counts as a refusal. The parsed record itself is dropped,
        // because just the outcome matters.
        bool parsed = true;
        try {
            if (record == u"summary")
                (void)StatusSummary::fromJson(object, kReadAt);
            else if (record == u"mine")
                (void)MyStatus::fromJson(object, kReadAt);
            else if (record == u"comment")
                (void)StatusComment::fromJson(object);
            else
                (void)StatusViewer::fromJson(object);
        } catch (const JsonFormatException &) {
            parsed = false;
        }
        QCOMPARE(parsed, parses);
    }

    // An expired item that was viewed must not turn a fresh one grey.
    void viewedSegmentsCountOnlyActiveUpdates()
    {
        // At the read time, 12:00 on 1 March, item 1 has been expired for an hour. Items 2 and 3
        // are active and only 3 is viewed, so the answers are 2 and 1; counting item 1 as well
        // would give 2 viewed of 2.
        const StatusSummary summary = StatusSummary::fromJson(
            recordJson(R"({"user_id":5,"user_name":"Ben","last_updated_at":"2026-03-01T10:00:00Z","updates":[
                {"id":1,"viewed":true,"expires_at":"2026-03-01T11:00:00Z"},
                {"id":2,"viewed":false,"expires_at":"2026-03-02T11:00:00Z"},
                {"id":3,"viewed":true,"expires_at":"2026-03-02T11:00:00Z"}]})"),
            kReadAt);
        QCOMPARE(summary.activeUpdates(kReadAt).size(), 2);
        QCOMPARE(summary.viewedSegments(kReadAt), 1);
    }
};

CORVESSA_TEST(StatusRecordsTest)
#include "tst_status_records.moc"
