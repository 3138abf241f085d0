/*
 * Checks that Preferences keeps typed values in a JSON file and copes with a damaged one. The
 * tests write through one object and read through another on the same path, so what they compare
 * has been through the file and not just through memory. Each test has its own temporary folder,
 * so no state passes between them.
 */
#include "core/prefs/preferences.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class PreferencesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTripsEveryTypeThroughTheFile()
    {
        QTemporaryDir dir;
        // The folder "sub" does not exist yet, so a first save has to create it.
        const QString path = dir.filePath(QStringLiteral("sub/prefs.json"));
        {
            // The inner scope destroys the writer before the file is opened again.
            Preferences prefs(path);
            prefs.setBool(QStringLiteral("b"), true);
            // This is 2^53 + 1. Stored as a JSON double it would come back as 9007199254740992, so
            // the test fails if integers lose their own representation.
            prefs.setInt(QStringLiteral("i"), 9007199254740993LL); // beyond double precision
            prefs.setDouble(QStringLiteral("d"), 412.5);
            prefs.setString(QStringLiteral("s"), QStringLiteral("héllo 👋"));
            // The empty string in the middle must keep its place: dropping it would give a list of
            // two.
            prefs.setStringList(QStringLiteral("l"), {QStringLiteral("a"), QString(), QStringLiteral("c")});
        }
        Preferences reopened(path);
        QCOMPARE(reopened.getBool(QStringLiteral("b")), std::optional<bool>(true));
        QCOMPARE(reopened.getInt(QStringLiteral("i")), std::optional<qint64>(9007199254740993LL));
        QCOMPARE(reopened.getDouble(QStringLiteral("d")), std::optional<double>(412.5));
        QCOMPARE(reopened.getString(QStringLiteral("s")), std::optional<QString>(QStringLiteral("héllo 👋")));
        QCOMPARE(reopened.getStringList(QStringLiteral("l")).value(), QStringList({QStringLiteral("a"), QString(), QStringLiteral("c")}));
    }

    void wrongTypeReadsAsMissing()
    {
        QTemporaryDir dir;
        Preferences prefs(dir.filePath(QStringLiteral("p.json")));
        prefs.setString(QStringLiteral("k"), QStringLiteral("1"));
        QVERIFY(!prefs.getInt(QStringLiteral("k")));
        QVERIFY(!prefs.getBool(QStringLiteral("k")));
        QVERIFY(!prefs.getBool(QStringLiteral("absent")));
    }

    void removeAndClearPersistAndSignal()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        Preferences prefs(path);
        QSignalSpy spy(&prefs, &Preferences::changed);
        prefs.setInt(QStringLiteral("a"), 1);
        prefs.setInt(QStringLiteral("b"), 2);
        prefs.remove(QStringLiteral("a"));
        prefs.remove(QStringLiteral("never-set")); // no signal, no write
        // Two sets and one effective remove make three.
        QCOMPARE(spy.count(), 3);
        // The first object is still alive here, so the removal must have reached the file without
        // waiting for its destructor.
        QCOMPARE(Preferences(path).keys(), QStringList{QStringLiteral("b")});
        prefs.clear();
        QVERIFY(Preferences(path).keys().isEmpty());
    }

    void corruptFileIsSetAsideNotOverwritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ this is not json");
        file.close();

        Preferences prefs(path);
        QVERIFY(prefs.keys().isEmpty());
        // This first save after the failed load is the step that could destroy the damaged
        // content.
        prefs.setBool(QStringLiteral("x"), true);

        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("p.json.corrupt-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("{ this is not json"));
        QCOMPARE(Preferences(path).getBool(QStringLiteral("x")), std::optional<bool>(true));
    }
};

CORVESSA_TEST(PreferencesTest)
#include "tst_preferences.moc"
