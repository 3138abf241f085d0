/*
 * Checks the tolerant reading of JSON values: numbers, flags, texts and times that may arrive in
 * several forms, field names in two spellings, and payloads with or without a "data" wrapper.
 * Small JSON texts go through parse and then into one Json function. A value that cannot be read
 * comes back as an empty optional, so callers can tell it from a real 0, false or empty text.
 */
#include "core/json/json_reader.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

#include <limits>

// Lets the optional be used as a column type in the test tables, which store their cells by meta
// type.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {
// QJsonDocument accepts only an array or object at the top, so a bare 42 or null is wrapped in [ ]
// and taken out again. Text that is not valid JSON ends up as an undefined value, not as an error.
QJsonValue parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}
} // namespace

class JsonReaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toInt_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("int") << "42" << std::optional<qint64>(42);
        QTest::newRow("double truncates") << "42.9" << std::optional<qint64>(42);
        QTest::newRow("numeric text") << "\"42\"" << std::optional<qint64>(42);
        QTest::newRow("padded text") << "\" 7 \"" << std::optional<qint64>(7);
        QTest::newRow("decimal text") << "\"3.0\"" << std::optional<qint64>(3);
        QTest::newRow("negative") << "-5" << std::optional<qint64>(-5);
        // This is 2^53 + 1, which a double cannot hold: read through one, it would come out as
        // 9007199254740992. Numeric text therefore has to be parsed as an integer first.
        QTest::newRow("big id") << "\"9007199254740993\"" << std::optional<qint64>(9007199254740993LL);
        QTest::newRow("word") << "\"abc\"" << std::optional<qint64>();
        QTest::newRow("null") << "null" << std::optional<qint64>();
        QTest::newRow("bool") << "true" << std::optional<qint64>();
        QTest::newRow("object") << "{}" << std::optional<qint64>();
    }
    void toInt()
    {
        QFETCH(QString, json);
        QFETCH(std::optional<qint64>, expected);
        QCOMPARE(Json::toInt(parse(json.toUtf8().constData())), expected);
    }

    // Numbers a qint64 cannot hold are none, however close to its ends.
    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<std::optional<qint64>>("exact");
        QTest::addColumn<std::optional<qint64>>("lenient");
        // The two readers part here: intOrNumericText refuses a fraction, lenientInt cuts 3.5 down
        // to 3.
        QTest::newRow("fraction") << "3.5" << std::optional<qint64>() << std::optional<qint64>(3);
        // As a double this is 2^63, one more than the largest qint64. That largest value also
        // rounds to 2^63 as a double, so a check of "not above the maximum" would let it through.
        QTest::newRow("just past the top") << "9223372036854775808.8" << std::optional<qint64>() << std::optional<qint64>();
        // Doubles just below 2^63 are 1024 apart, so 2^63 - 1024 is the largest one that fits.
        QTest::newRow("the last double below the top") << "9223372036854774784" << std::optional<qint64>(9223372036854774784LL)
                                                       << std::optional<qint64>(9223372036854774784LL);
        // -2^63 is exact as a double and is itself a valid qint64, so the lower limit is included,
        // unlike the upper one.
        QTest::newRow("the bottom") << "-9223372036854775808" << std::optional<qint64>(std::numeric_limits<qint64>::min())
                                    << std::optional<qint64>(std::numeric_limits<qint64>::min());
        QTest::newRow("past the bottom") << "-9.3e18" << std::optional<qint64>() << std::optional<qint64>();
    }
    void wholeNumbers()
    {
        QFETCH(QString, json);
        QFETCH(std::optional<qint64>, exact);
        QFETCH(std::optional<qint64>, lenient);
        const QJsonValue value = parse(json.toUtf8().constData());
        QCOMPARE(Json::intOrNumericText(value), exact);
        QCOMPARE(Json::lenientInt(value), lenient);
    }

    // The snake_case name is tried first and its camelCase form only when that is absent: user_id
    // finds userId, but created_at gives "x" although createdAt is there too.
    void fieldFallsBackToCamelCase()
    {
        const QJsonObject o = QJsonDocument::fromJson(R"({"userId": 5, "created_at": "x", "createdAt": "y"})").object();
        QCOMPARE(Json::intField(o, QStringLiteral("user_id")), std::optional<qint64>(5));
        QCOMPARE(Json::stringField(o, QStringLiteral("created_at")), std::optional<QString>(QStringLiteral("x")));
        QVERIFY(Json::field(o, QStringLiteral("missing_key")).isUndefined());
        QCOMPARE(Json::camelCase(QStringLiteral("a_b_c")), QStringLiteral("aBC"));
        // A leading underscore is dropped without raising the letter after it.
        QCOMPARE(Json::camelCase(QStringLiteral("_private")), QStringLiteral("private"));
    }

    void unwrapData()
    {
        const QJsonValue wrapped = parse(R"({"data": {"id": 1}, "meta": {}})");
        QCOMPARE(Json::unwrapDataObject(wrapped).value(QStringLiteral("id")).toInt(), 1);
        // "data" is a text here, so it is no wrapper and the object itself is returned.
        const QJsonValue plain = parse(R"({"id": 2, "data": "not a payload"})");
        QCOMPARE(Json::unwrapDataObject(plain).value(QStringLiteral("id")).toInt(), 2);
        QVERIFY(Json::unwrapData(parse(R"({"data": [1, 2]})")).isArray());
    }

    void booleansAndTexts()
    {
        QCOMPARE(Json::toBool(parse("1")), std::optional<bool>(true));
        QCOMPARE(Json::toBool(parse("\"false\"")), std::optional<bool>(false));
        // Of the numbers, 1 reads as true, but 2 is not taken for a flag.
        QCOMPARE(Json::toBool(parse("2")), std::optional<bool>());
        QCOMPARE(Json::toString(parse("12")), std::optional<QString>(QStringLiteral("12")));
        QCOMPARE(Json::toString(parse("null")), std::optional<QString>());
    }

    void dateTimes()
    {
        const auto micro = Json::toDateTime(parse("\"2024-03-01T10:20:30.123456Z\""));
        QVERIFY(micro);
        // Times hold milliseconds, so of .123456 only 123 remains.
        QCOMPARE(micro->toUTC(), QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30, 123), QTimeZone::utc()));
        // A space in place of the "T" is accepted. Only the time of day is compared, as this text
        // names no zone.
        QCOMPARE(Json::toDateTime(parse("\"2024-03-01 10:20:30\""))->time(), QTime(10, 20, 30));
        // Plain numbers are told apart by size: 1700000000 is read as seconds, 1700000000123 as
        // milliseconds, both the same moment to within 123 ms.
        QCOMPARE(Json::toDateTime(parse("1700000000"))->toSecsSinceEpoch(), 1700000000);
        QCOMPARE(Json::toDateTime(parse("1700000000123"))->toMSecsSinceEpoch(), 1700000000123LL);
        QVERIFY(!Json::toDateTime(parse("\"yesterday\"")));
        QVERIFY(!Json::toDateTime(parse("\"\"")));
    }
};

CORVESSA_TEST(JsonReaderTest)
#include "tst_json_reader.moc"
