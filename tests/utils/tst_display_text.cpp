/*
 * Checks the helpers that prepare text for the screen: file URLs built from the configured API
 * base, names cleared of broken surrogates, and the list of recent searches. The first two are
 * driven by tables: a slot ending in _data fills the rows, and Qt Test runs the slot of the same
 * name once for each. Tests that need settings or preferences make a TestSandbox of their own
 * inside the slot, so a row does not lean on what an earlier one loaded.
 */
#include "core/config/env_config.h"
#include "test_registry.h"
#include "test_support.h"
#include "utils/display_text.h"
#include "utils/search_history_manager.h"
#include "utils/storage_url.h"
#include "utils/text_sanitize.h"

#include <QTest>

namespace {
// The two UTF-16 halves of the emoji below, high surrogate first. Alone or in the wrong order they
// stand for no character.
const QString kHigh = QString(QChar(0xD83D));
const QString kLow = QString(QChar(0xDE00));
const QString kEmoji = QStringLiteral("😀");
} // namespace

class DisplayTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storageUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        const QString origin = QStringLiteral("https://files.corvessa.test");
        QTest::newRow("relative path") << origin + "/api/v1" << "avatars/a.png" << origin + "/storage/avatars/a.png";
        QTest::newRow("path already under storage") << origin + "/api/v1" << "/storage/a.png" << origin + "/storage/a.png";
        // A base written with a final "/" still names the API: files lie under the origin.
        QTest::newRow("base with a final slash") << origin + "/api/v1/" << "a.png" << origin + "/storage/a.png";
        // The API ending is recognised in upper case too and is cut off in the same way.
        QTest::newRow("base in upper case") << origin + "/API/V1" << "a.png" << origin + "/storage/a.png";
        QTest::newRow("base ending /api") << origin + "/api" << "a.png" << origin + "/storage/a.png";
        QTest::newRow("bare origin with slash") << origin + "/" << "a.png" << origin + "/storage/a.png";
        // With a capital S this is an ordinary folder name, so the storage prefix still goes in
        // front of it.
        QTest::newRow("storage prefix is case-sensitive") << origin + "/api/v1" << "Storage/a.png" << origin + "/storage/Storage/a.png";
        QTest::newRow("absolute URL unchanged") << origin + "/api/v1" << " https://cdn.test/x.png " << "https://cdn.test/x.png";
        // Without a base there is no origin to put in front, so the path comes back relative.
        QTest::newRow("no base: trimmed path") << "" << " avatars/a.png " << "avatars/a.png";
    }

    void storageUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, url);
        TestSandbox sandbox;
        // An empty base leaves the API_BASE_URL entry out altogether instead of setting it to
        // nothing.
        sandbox.env().loadFromText(base.isEmpty() ? QString() : QStringLiteral("API_BASE_URL=") + base);
        const StorageUrlResolver urls(sandbox.env());
        // The expected value is wrapped in an optional, so a row fails on nullopt as well as on a
        // wrong URL.
        QCOMPARE(urls.resolve(path), std::optional<QString>(url));
        QCOMPARE(urls.resolveAvatar(path), std::optional<QString>(url));
    }

    void blankPathHasNoUrl()
    {
        TestSandbox sandbox;
        // A base is configured, so the nullopt comes from the path alone: blank, absent and null
        // paths must not yield the address of the bare storage folder.
        sandbox.env().loadFromText(QStringLiteral("API_BASE_URL=https://h/api/v1"));
        const StorageUrlResolver urls(sandbox.env());
        QCOMPARE(urls.resolve(QStringLiteral("  ")), std::optional<QString>());
        QCOMPARE(urls.resolve(std::nullopt), std::optional<QString>());
        QCOMPARE(urls.resolveAvatar(QString()), std::optional<QString>());
    }

    void sanitize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // `shown` is the result of the plain call, which keeps blanks; `listName` is that of the
        // call with a fallback, which also trims and gives the fallback when nothing is left.
        QTest::addColumn<QString>("listName");
        QTest::newRow("emoji pair stays") << "Ann " + kEmoji << "Ann " + kEmoji << "Ann " + kEmoji;
        QTest::newRow("lone high at the end") << "Ann" + kHigh << "Ann" << "Ann";
        QTest::newRow("lone low at the start") << kLow + "Ann" << "Ann" << "Ann";
        QTest::newRow("reversed pair") << kLow + kHigh + "x" << "x" << "x";
        // The first high half has no low half after it and goes; the second one forms a valid pair
        // and stays.
        QTest::newRow("high before high") << kHigh + kHigh + kLow << kHigh + kLow << kHigh + kLow;
        QTest::newRow("blanks kept, name trimmed") << "  Bo  " << "  Bo  " << "Bo";
        QTest::newRow("blanks only") << "   " << "   " << "Unknown";
        QTest::newRow("only a lone surrogate") << kHigh << "" << "Unknown";
        QTest::newRow("empty") << "" << "" << "Unknown";
    }

    void sanitize()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QString, listName);
        QCOMPARE(sanitizeDisplayText(text), shown);
        QCOMPARE(sanitizeDisplayText(text, QStringLiteral("Unknown")), listName);
    }

    void searchHistoryKeepsTenNewestWithoutRepeats()
    {
        TestSandbox sandbox;
        SearchHistoryManager history(sandbox.prefs());
        QCOMPARE(await(history.getSearchHistory()), QStringList());
        // Counting down makes q1 the newest, so the list reads q1 to q10 and is exactly full.
        for (int i = 10; i >= 1; --i)
            await(history.addSearchQuery(QStringLiteral("q%1").arg(i)));
        // A repeated query moves to the front instead of taking a second place, so there are still
        // ten.
        await(history.addSearchQuery(QStringLiteral("q5")));
        QStringList expected{"q5", "q1", "q2", "q3", "q4", "q6", "q7", "q8", "q9", "q10"};
        QCOMPARE(await(history.getSearchHistory()), expected);

        // An eleventh query pushes out the oldest, q10.
        await(history.addSearchQuery(QStringLiteral("new")));
        expected.prepend(QStringLiteral("new"));
        expected.removeLast();
        QCOMPARE(await(history.getSearchHistory()), expected);
        // Read past the manager, to show that the list was really stored and in the same order.
        QCOMPARE(sandbox.prefs().getStringList(QStringLiteral("search_history")), std::optional<QStringList>(expected));

        await(history.addSearchQuery(QString()));
        await(history.addSearchQuery(QStringLiteral("Q5"))); // case counts: a new entry
        QCOMPARE(await(history.getSearchHistory()).first(), QStringLiteral("Q5"));
        await(history.removeSearchQuery(QStringLiteral("q5")));
        QVERIFY(!await(history.getSearchHistory()).contains(QStringLiteral("q5")));
        await(history.clearSearchHistory());
        // Clearing removes the key itself; an empty list left under it would fail here.
        QVERIFY(!sandbox.prefs().contains(QStringLiteral("search_history")));
        QCOMPARE(await(history.getSearchHistory()), QStringList());
    }

    void searchSuggestions()
    {
        TestSandbox sandbox;
        SearchHistoryManager history(sandbox.prefs());
        for (const char *q : {"dogs", "Vacation", "cats"})
            await(history.addSearchQuery(QString::fromLatin1(q)));
        // The match is found anywhere in a query and ignores case: "CA" begins cats and lies
        // inside Vacation. Newer queries come first.
        QCOMPARE(await(history.getSearchSuggestions(QStringLiteral("CA"))), (QStringList{"cats", "Vacation"}));
        QCOMPARE(await(history.getSearchSuggestions(QString())), (QStringList{"cats", "Vacation", "dogs"}));
        QCOMPARE(await(history.getSearchSuggestions(QStringLiteral("zzz"))), QStringList());
    }
};

// Q_OBJECT in a .cpp file needs the moc output included below, after the class it refers to.
CORVESSA_TEST(DisplayTextTest)
#include "tst_display_text.moc"
