/*
 * Checks the static WorldPost functions on maps read from short JSON texts, with no server, screen
 * or event loop. Most tests run one function over a table of rows, each pairing an input with the
 * exact result; in the tables an absent value is written as -1 or as an empty text. The rows
 * mostly cover fields that are missing, null, blank or of the wrong type, since a post map comes
 * from an answer and guarantees none of its fields.
 */
#include "features/world_feed/world_post.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// A text that does not parse gives an empty map and no error, so a mistyped row acts like a post
// with no fields.
QVariantMap postFrom(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object().toVariantMap();
}

// Serves as a prefix for building addresses; nothing here connects to it.
const QString kBase = QStringLiteral("http://127.0.0.1:9/api/v1");

} // namespace

// How a post map reads: the same rules serve the page, the actions and the share text.
class WorldPostRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ids_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("lenient"); // -1: none
        QTest::addColumn<qint64>("strict");
        QTest::newRow("integer") << QByteArray("{\"id\":7}") << qint64(7) << qint64(7);
        // This row separates the two readers: id() accepts digits held in a text, strictId() wants
        // a number.
        QTest::newRow("digits as text") << QByteArray("{\"id\":\"7\"}") << qint64(7) << qint64(-1);
        QTest::newRow("text with letters") << QByteArray("{\"id\":\"12abc\"}") << qint64(-1) << qint64(-1);
        // A fraction is refused by both readers instead of being cut to 7, which could name
        // another post.
        QTest::newRow("a fraction") << QByteArray("{\"id\":7.5}") << qint64(-1) << qint64(-1);
        QTest::newRow("none") << QByteArray("{\"caption\":\"x\"}") << qint64(-1) << qint64(-1);
        QTest::newRow("null") << QByteArray("{\"id\":null}") << qint64(-1) << qint64(-1);
    }
    void ids()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, lenient);
        QFETCH(qint64, strict);
        const QVariantMap post = postFrom(json.constData());
        QCOMPARE(WorldPost::id(post).value_or(-1), lenient);
        QCOMPARE(WorldPost::strictId(post).value_or(-1), strict);
    }

    void storagePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("absolute") << "https://cdn.example/a.jpg" << "https://cdn.example/a.jpg";
        // The prefix is already there and is not doubled; the bare path in the next row gets
        // "/storage/" added and so ends at the same address.
        QTest::newRow("storage prefix") << "storage/feed/a.jpg" << kBase + "/storage/feed/a.jpg";
        QTest::newRow("bare") << "feed/a.jpg" << kBase + "/storage/feed/a.jpg";
    }
    void storagePaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, resolved);
        QCOMPARE(WorldPost::resolveStoragePath(kBase, path), resolved);
    }

    void counts_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("shown");
        QTest::newRow("999") << qint64(999) << "999";
        QTest::newRow("1000") << qint64(1000) << "1.0K";
        QTest::newRow("1500") << qint64(1500) << "1.5K";
        // The unit is chosen before rounding: 999999 is below a million, so it is divided by 1000,
        // and 999.999 with one decimal becomes 1000.0K, not 1.0M.
        QTest::newRow("999999") << qint64(999999) << "1000.0K";
        QTest::newRow("2.5M") << qint64(2500000) << "2.5M";
    }
    void counts()
    {
        QFETCH(qint64, count);
        QFETCH(QString, shown);
        QCOMPARE(WorldPost::formatCount(count), shown);
    }

    void relatedSearch_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("search"); // empty: none
        // The null and the one-letter tag are passed over. The hashes in front of "travel" are
        // stripped and a single one put back.
        QTest::newRow("first usable tag") << QByteArray("{\"tags\":[null,\"a\",\"##travel\"]}") << "#travel";
        // Once there are tags, the caption is not consulted, even if none of them is usable:
        // "hello" is not offered.
        QTest::newRow("only short tags") << QByteArray("{\"tags\":[\"a\",\"b\"],\"caption\":\"hello world\"}") << "";
        QTest::newRow("number tag") << QByteArray("{\"tags\":[42]}") << "#42";
        // Without tags the caption is searched. "#a" is too short for a hashtag, so the first
        // fitting word is used, and it gets no hash.
        QTest::newRow("short hashtag then word") << QByteArray("{\"caption\":\"#a hello\"}") << "hello";
        // "@ben" is skipped as a mention and "hi" as too short, which leaves "there". The three
        // letters of "wow" further down are enough.
        QTest::newRow("mention skipped") << QByteArray("{\"caption\":\"@ben hi there\"}") << "there";
        QTest::newRow("hashtag") << QByteArray("{\"caption\":\"#fun day\"}") << "#fun";
        QTest::newRow("punctuation trimmed") << QByteArray("{\"caption\":\"...wow!!\"}") << "wow";
        QTest::newRow("blank caption") << QByteArray("{\"caption\":\"   \"}") << "";
    }
    void relatedSearch()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, search);
        // No result and an empty text look alike here; the table uses the empty text for none.
        QCOMPARE(WorldPost::relatedSearchText(postFrom(json.constData())).value_or(QString()), search);
    }

    void shareTexts_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        // Spaces decide only whether the caption is blank; a caption that is used goes in
        // untrimmed, hence the two spaces after the colon.
        QTest::newRow("caption") << QByteArray("{\"caption\":\" Sunset \",\"creator\":{\"name\":\"Ben\"}}") << "Ben:  Sunset \n\nL";
        QTest::newRow("blank caption") << QByteArray("{\"caption\":\"  \",\"creator\":{\"name\":\"Ben\"}}") << "Check out this post by Ben\n\nL";
        // With no creator the name falls back to "Someone", and a missing caption is treated like
        // a blank one.
        QTest::newRow("no creator") << QByteArray("{}") << "Check out this post by Someone\n\nL";
    }
    void shareTexts()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        QCOMPARE(WorldPost::shareText(postFrom(json.constData()), QStringLiteral("L")), text);
    }

    void images_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count");
        // Of the five entries the empty text and the null are dropped, leaving three. media_url is
        // not added, since it counts only when the gallery gives nothing.
        QTest::newRow("gallery of three") << QByteArray("{\"media_urls\":[\"a.jpg\",\"\",null,\"b.jpg\",\"c.jpg\"],\"media_url\":\"x.jpg\"}") << 3;
        QTest::newRow("single") << QByteArray("{\"media_url\":\"x.jpg\"}") << 1;
        QTest::newRow("empty gallery falls back") << QByteArray("{\"media_urls\":[],\"media_url\":\"x.jpg\"}") << 1;
        QTest::newRow("nothing") << QByteArray("{}") << 0;
    }
    void images()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        // Only the number of addresses is compared; how each one is built is covered by
        // storagePaths.
        QCOMPARE(WorldPost::imageUrls(postFrom(json.constData()), kBase).size(), count);
    }

    void aLikeTogglesFlagAndCountFromNothing()
    {
        // The post has neither a like flag nor a count, so the toggle must read them as false and
        // 0: the first call gives true and 1, the second false and 0.
        QVariantMap post = postFrom("{\"id\":1}");
        WorldPost::applyLikeToggle(post);
        QCOMPARE(WorldPost::isLiked(post), true);
        QCOMPARE(WorldPost::likesCount(post), 1);
        WorldPost::applyLikeToggle(post);
        QCOMPARE(WorldPost::isLiked(post), false);
        QCOMPARE(WorldPost::likesCount(post), 0);
    }
};

CORVESSA_TEST(WorldPostRulesTest)
#include "tst_world_post_rules.moc"
