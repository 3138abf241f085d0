/*
 * Checks how a user profile is built from JSON, how the device id and the installation id are made
 * and then kept, and how an account scope runs its closers. The profile tests are table driven: a
 * data function fills rows of JSON and expected values, and the function of the same base name
 * parses and compares them. The id tests call the same function repeatedly against one sandbox, so
 * a later call meets what an earlier one stored. Environment variables belong to the whole
 * process, so they are changed only through a scoped guard that puts them back.
 */
#include "core/async/exceptions.h"
#include "core/prefs/preferences.h"
#include "core/session/account_scope.h"
#include "core/session/device_identity.h"
#include "core/session/session_keys.h"
#include "core/session/user_profile.h"
#include "test_registry.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QTest>

using OptInt = std::optional<int>;
using OptText = std::optional<QString>;

// Sets an environment variable for one scope and restores the previous state afterwards.
class ScopedEnv {
public:
    // The old state is read in the initializer list, before the body changes the variable. An
    // empty optional means the variable was not set, which differs from being set to an empty
    // value.
    ScopedEnv(const char *name, std::optional<QByteArray> value) : _name(name), _old(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        // No value removes the variable instead of setting it to empty text.
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    ~ScopedEnv() { _old ? qputenv(_name, *_old) : qunsetenv(_name); }

private:
    // Only the pointer is kept, so the name must outlive the guard; the string literals used here
    // do.
    const char *_name;
    std::optional<QByteArray> _old;
};

class IdentityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void profileFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("name");
        // A row must stream exactly the type of its column, hence qint64(42) and OptText("12/25").
        // A bare literal is stored as a QString and fits only the name column.
        QTest::addColumn<OptText>("phone");
        QTest::addColumn<OptText>("birthday");
        QTest::newRow("id as text, null name") << QByteArray(R"({"id":"42","name":null})") << qint64(42) << "User" << OptText() << OptText();
        // A fraction is not cut down to 7; it yields 0, the same id as a missing one.
        QTest::newRow("fractional id") << QByteArray(R"({"id":7.5,"name":"Ann"})") << qint64(0) << "Ann" << OptText() << OptText();
        QTest::newRow("missing id") << QByteArray(R"({"name":"Ann"})") << qint64(0) << "Ann" << OptText() << OptText();
        QTest::newRow("id not numeric text") << QByteArray(R"({"id":"abc"})") << qint64(0) << "User" << OptText() << OptText();
        QTest::newRow("phone trimmed") << QByteArray(R"({"id":3,"phone":"  +15550001  "})") << qint64(3) << "User" << OptText("+15550001") << OptText();
        // A numeric month in text form counts, and both parts are padded to two digits: "3" and 7
        // give 03/07.
        QTest::newRow("month as text, day") << QByteArray(R"({"id":1,"dob_month":"3","dob_day":7})") << qint64(1) << "User" << OptText() << OptText("03/07");
        QTest::newRow("with year") << QByteArray(R"({"id":1,"dob_month":3,"dob_day":7,"dob_year":1990})") << qint64(1) << "User" << OptText() << OptText("03/07/1990");
        // Without a month there is no birthday at all, not a partial one.
        QTest::newRow("only day") << QByteArray(R"({"id":1,"dob_day":7})") << qint64(1) << "User" << OptText() << OptText();
        QTest::newRow("month not a number") << QByteArray(R"({"id":1,"dob_month":"March","dob_day":7})") << qint64(1) << "User" << OptText() << OptText();
        QTest::newRow("two-digit parts kept") << QByteArray(R"({"id":1,"dob_month":12,"dob_day":25})") << qint64(1) << "User" << OptText() << OptText("12/25");
    }
    void profileFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, id);
        QFETCH(QString, name);
        QFETCH(OptText, phone);
        QFETCH(OptText, birthday);
        const UserProfile p = UserProfile::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(p.id, id);
        QCOMPARE(p.name, name);
        QCOMPARE(p.phone, phone);
        QCOMPARE(p.birthdayFormatted(), birthday);
    }

    void profileRejectsNonTextMembers_data()
    {
        QTest::addColumn<QByteArray>("json");
        // A null name falls back to "User" in the table above, but a member of the wrong type
        // throws.
        QTest::newRow("name") << QByteArray(R"({"id":1,"name":5})");
        QTest::newRow("phone") << QByteArray(R"({"id":1,"phone":15550001})");
        QTest::newRow("avatar_url") << QByteArray(R"({"id":1,"avatar_url":{}})");
        QTest::newRow("username") << QByteArray(R"({"id":1,"username":true})");
    }
    void profileRejectsNonTextMembers()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(CorvessaException, UserProfile::fromJson(QJsonDocument::fromJson(json).object()));
    }

    void hasUsername()
    {
        QVERIFY(!UserProfile::fromJson(QJsonObject{{"username", ""}}).hasUsername());
        QVERIFY(!UserProfile::fromJson(QJsonObject{}).hasUsername());
        QVERIFY(UserProfile::fromJson(QJsonObject{{"username", "ann"}}).hasUsername());
    }

    void deviceIdFromComputerNameStaysAfterRename()
    {
        TestSandbox sandbox;
        {
            // The inner block ends this guard before the second name is set, so the two calls see
            // different computer names.
            ScopedEnv computer("COMPUTERNAME", QByteArray("ATLAS"));
            QCOMPARE(await(getOrCreateDeviceId(sandbox.prefs(), sandbox.clock())), QStringLiteral("desktop_ATLAS"));
        }
        ScopedEnv computer("COMPUTERNAME", QByteArray("ORION"));
        // The stored id wins over the current name; deriving it again would give desktop_ORION.
        QCOMPARE(await(getOrCreateDeviceId(sandbox.prefs(), sandbox.clock())), QStringLiteral("desktop_ATLAS"));
        QCOMPARE(sandbox.prefs().getString(SessionKeys::deviceId), OptText("desktop_ATLAS"));
    }

    void deviceIdFallsBackToHostName()
    {
        TestSandbox sandbox;
        ScopedEnv computer("COMPUTERNAME", std::nullopt);
        ScopedEnv host("HOSTNAME", QByteArray("build-box"));
        QCOMPARE(await(getOrCreateDeviceId(sandbox.prefs(), sandbox.clock())), QStringLiteral("desktop_build-box"));
        // The stored id would be returned again, so it is dropped to force a new derivation.
        sandbox.prefs().remove(SessionKeys::deviceId);
        // This guard remembers "build-box" and is destroyed before the outer one, which then
        // restores the state from before the test.
        ScopedEnv noHost("HOSTNAME", std::nullopt);
        // Without either variable the system's host name is used.
        QCOMPARE(await(getOrCreateDeviceId(sandbox.prefs(), sandbox.clock())), QStringLiteral("desktop_") + QSysInfo::machineHostName());
    }

    void installationIdIsAStableUuid()
    {
        TestSandbox sandbox;
        const QString first = await(getOrCreateInstallationId(sandbox.secrets()));
        // The fixed 4 and the [89ab] digit are the version and variant marks of a random UUID;
        // braces and capitals are refused.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")).match(first).hasMatch());
        QCOMPARE(sandbox.secrets().values().value(SessionKeys::installationId), first);
        QCOMPARE(await(getOrCreateInstallationId(sandbox.secrets())), first);
        QVERIFY(!sandbox.prefs().contains(SessionKeys::installationId)); // a secret, never a preference
    }

    void installationIdReplacesBlankAndTrims()
    {
        TestSandbox sandbox;
        await(sandbox.secrets().write(SessionKeys::installationId, QStringLiteral("   ")));
        const QString made = await(getOrCreateInstallationId(sandbox.secrets()));
        // A UUID is 32 hex digits and 4 hyphens, so 36 characters; the three blanks were not
        // accepted as an id.
        QCOMPARE(made.size(), 36);
        QCOMPARE(sandbox.secrets().values().value(SessionKeys::installationId), made);
        // Any text that is not blank is kept, UUID or not, and only the spaces and line break
        // around it go.
        await(sandbox.secrets().write(SessionKeys::installationId, QStringLiteral("  kept-id \n")));
        QCOMPARE(await(getOrCreateInstallationId(sandbox.secrets())), QStringLiteral("kept-id"));
    }

    void overlappingFirstCallsShareOneInstallationId()
    {
        TestSandbox sandbox;
        QString a, b;
        auto take = [&sandbox](QString *into) -> QCoro::Task<> { *into = co_await getOrCreateInstallationId(sandbox.secrets()); };
        auto both = [&]() -> QCoro::Task<> {
            // A QCoro task starts running when it is called, so both calls are under way before
            // the first is awaited. Awaiting the first before starting the second would remove the
            // overlap.
            auto first = take(&a);
            auto second = take(&b);
            co_await std::move(first);
            co_await std::move(second);
        };
        await(both());
        QVERIFY(!a.isEmpty());
        QCOMPARE(a, b);
    }

    void accountScopeRunsClosersInOrderPastFailures()
    {
        AccountScope scope;
        QStringList ran;
        QObject owner;
        auto closer = [&ran](QString name, bool fail) -> AccountScope::Closer {
            // The name and flag are copied because the closer runs after this function has
            // returned; the list is held by reference and must outlive the run.
            return [&ran, name, fail]() -> QCoro::Task<> {
                // The name is noted before the throw, so a failing closer still shows up in the
                // order.
                ran << name;
                if (fail)
                    throw CorvessaException(QStringLiteral("boom"));
                co_return;
            };
        };
        scope.addCloser(&owner, closer(QStringLiteral("database"), false));
        scope.addCloser(&owner, closer(QStringLiteral("realtime"), true));
        {
            // This owner is destroyed before the account closes, so its closer must not run.
            QObject shortLived;
            scope.addCloser(&shortLived, closer(QStringLiteral("gone"), false));
        }
        scope.addCloser(&owner, closer(QStringLiteral("caches"), false));
        // The text is the prefix given to closeAccount followed by the exception's message. The
        // test also fails if this message never appears.
        QTest::ignoreMessage(QtDebugMsg, "⚠️ test: boom");
        await(scope.closeAccount(QStringLiteral("⚠️ test: ")));
        QCOMPARE(ran, (QStringList{"database", "realtime", "caches"}));
        // Four were added and the one with the dead owner no longer counts; the one that threw
        // stays registered.
        QCOMPARE(scope.closerCount(), 3);
    }
};

CORVESSA_TEST(IdentityTest)
#include "tst_identity.moc"
