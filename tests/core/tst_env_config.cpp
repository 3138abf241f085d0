/*
 * Checks how settings in .env form are parsed and how a config behaves that has none. The parsing
 * cases are table rows: each loads a text into a fresh config and looks up one key. Lookup comes
 * in two kinds: find returns an optional for a key that may be absent, while value throws when
 * nothing was loaded.
 */
#include "core/async/exceptions.h"
#include "core/config/env_config.h"
#include "test_registry.h"

#include <QTest>

class EnvConfigTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // "<missing>" when absent
        QTest::newRow("plain") << "A=1" << "A" << "1";
        QTest::newRow("spaces around") << "  A =  hello  " << "A" << "hello";
        QTest::newRow("comment line") << "# A=1\nB=2" << "A" << "<missing>";
        QTest::newRow("blank lines") << "\n\nA=x\n\n" << "A" << "x";
        QTest::newRow("double quoted keeps #") << "A=\"a # b\"" << "A" << "a # b";
        // The text holds a backslash and an n, which double quotes turn into a line break. Single
        // quotes, in the next row, keep the two characters.
        QTest::newRow("double quoted escapes") << "A=\"line\\nnext\"" << "A" << "line\nnext";
        QTest::newRow("single quoted literal") << "A='x\\ny'" << "A" << "x\\ny";
        // Without quotes, a # after a space ends the value, and the space before it is dropped
        // too.
        QTest::newRow("inline comment") << "A=value # note" << "A" << "value";
        QTest::newRow("export prefix") << "export A=exported" << "A" << "exported";
        QTest::newRow("empty value") << "A=" << "A" << "";
        // Only the first "=" separates key and value; later ones belong to the value.
        QTest::newRow("url with equals") << "A=http://h/p?x=1" << "A" << "http://h/p?x=1";
        // A bad line is passed over by itself and does not stop the lines after it.
        QTest::newRow("malformed skipped") << "not a line\nA=ok" << "A" << "ok";
        QTest::newRow("unbalanced quote skipped") << "A=\"open\nB=1" << "A" << "<missing>";
        QTest::newRow("bad key skipped") << "1A=x" << "1A" << "<missing>";
        QTest::newRow("underscore first, digits after") << "_A9=x" << "_A9" << "x";
        QTest::newRow("dotted key") << "app.name_2=x" << "app.name_2" << "x";
        QTest::newRow("dash in key skipped") << "A-B=x" << "A-B" << "<missing>";
        QTest::newRow("dot first skipped") << ".A=x" << ".A" << "<missing>";
        // Key letters are ASCII only, so a general Unicode letter test would be too wide here.
        QTest::newRow("non-ASCII letter skipped") << QStringLiteral("\u00C9T\u00C9=x") << QStringLiteral("\u00C9T\u00C9") << "<missing>";
        QTest::newRow("crlf") << "A=1\r\nB=2\r\n" << "B" << "2";
        QTest::newRow("last wins") << "A=1\nA=2" << "A" << "2";
    }
    void parsesLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        EnvConfig config;
        config.loadFromText(text);
        const auto value = config.find(key);
        // The marker keeps an absent key apart from an empty value: "A=" gives an empty text, a
        // commented-out A gives "<missing>".
        QCOMPARE(value.value_or(QStringLiteral("<missing>")), expected);
    }

    void neverLoadedThrows()
    {
        EnvConfig config;
        QVERIFY(!config.isLoaded());
        QVERIFY_THROWS_EXCEPTION(ConfigException, config.value(QStringLiteral("API_BASE_URL")));
    }

    // A file that cannot be read is reported by the return value, not by an exception, and leaves
    // the config unloaded.
    void missingFileReportsFailure()
    {
        EnvConfig config;
        QVERIFY(!config.load(QStringLiteral("/nonexistent/.env")));
        QVERIFY(!config.isLoaded());
    }
};

CORVESSA_TEST(EnvConfigTest)
#include "tst_env_config.moc"
