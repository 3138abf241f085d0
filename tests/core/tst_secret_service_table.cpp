#include "private_session_bus.h"
#include "test_registry.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A start may take its own start-up time on top of the store's 3 s keyring time-out, but never
// the D-Bus call time-out (25 s) that a silent keyring would otherwise cost.
constexpr std::chrono::milliseconds kStartBudget{13000};

// One machine: a private session bus, a home of its own, and whatever Secret Service the row
// puts on it.
class Machine {
public:
    Machine() : _bus(_home.path())
    {
        QDir(_home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(_home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        _env = QProcessEnvironment::systemEnvironment();
        _env.insert(QStringLiteral("HOME"), _home.path());
        _env.insert(QStringLiteral("XDG_DATA_HOME"), _home.filePath(QStringLiteral("data")));
        _env.insert(QStringLiteral("XDG_CONFIG_HOME"), _home.filePath(QStringLiteral("config")));
        _env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _home.filePath(QStringLiteral("run")));
        _env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _bus.address());
    }
    ~Machine()
    {
        _service.kill();
        _service.waitForFinished();
    }

    [[nodiscard]] bool busUp() const { return !_bus.address().isEmpty(); }

    // A throw-away keyring, unlocked, answering at once.
    bool startKeyring()
    {
        QProcess keyring;
        keyring.setProcessEnvironment(_env);
        keyring.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        keyring.write("ci-pass");
        keyring.closeWriteChannel();
        return keyring.waitForFinished(10000) && keyring.exitCode() == 0 && secretServiceOnTheBus();
    }

    // The program installed without its keychain module: a copy of the probe in a folder of its
    // own, with no module beside it or where an installed program keeps them.
    bool dropKeychainModule()
    {
        const QString apart = _home.filePath(QStringLiteral("apart/secret_store_probe"));
        _probe = apart;
        return QDir(_home.path()).mkpath(QStringLiteral("apart")) && QFile::copy(QStringLiteral(CORVESSA_SECRET_STORE_PROBE), apart);
    }

    // A Secret Service that never answers.
    bool startSilentService()
    {
        _service.setProcessEnvironment(_env);
        _service.start(QStringLiteral(CORVESSA_FAKE_SECRET_SERVICE), QStringList());
        return _service.waitForReadyRead(10000) && _service.readLine().trimmed() == "ready";
    }

    struct Start {
        int exitCode = -1;
        QString out;
        QString log;
        std::chrono::milliseconds took{};
    };
    // One start of the program, reading or writing one secret.
    Start start(const QStringList &args)
    {
        QProcess probe;
        probe.setProcessEnvironment(_env);
        QElapsedTimer clock;
        clock.start();
        probe.start(_probe, args);
        probe.waitForFinished(60000);
        return {probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1, QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(probe.readAllStandardError()), std::chrono::milliseconds(clock.elapsed())};
    }

    [[nodiscard]] QByteArray file(const QString &name) const
    {
        QFile f(_home.filePath(QStringLiteral("data/corvessa/corvessa/private/")) + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

private:
    // The keyring's command returns once the daemon is forked, not once it owns the Secret
    // Service's name: a start that asks in between finds no Secret Service.
    bool secretServiceOnTheBus()
    {
        const QString connection = QStringLiteral("machine");
        bool up = false;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(_bus.address(), connection);
            up = QTest::qWaitFor([&bus] { return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(); }, 10000);
        }
        QDBusConnection::disconnectFromBus(connection);
        return up;
    }

    QTemporaryDir _home;
    PrivateSessionBus _bus;
    QProcess _service;
    QProcessEnvironment _env;
    QString _probe = QStringLiteral(CORVESSA_SECRET_STORE_PROBE);
};

const QString kNoService = QStringLiteral("🔐 No Secret Service available");

} // namespace

// The secure store on four machines: a Secret Service that answers, none, one that never answers
// (a keyring waiting on a prompt), and one that answers to a program installed without its
// keychain module. On each, a start stores the token, the next start finds it, and no start waits
// on the keyring longer than the store's time-out.
class SecretServiceTableTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tokenSurvivesTheRestart_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("keychainModule");
        QTest::addColumn<QByteArray>("place");
        QTest::newRow("Secret Service present") << "keyring" << true << QByteArray("secret-service");
        QTest::newRow("Secret Service absent") << "none" << true << QByteArray("private-file");
        QTest::newRow("Secret Service never answering") << "silent" << true << QByteArray("private-file");
        QTest::newRow("keychain module missing") << "keyring" << false << QByteArray("private-file");
    }

    void tokenSurvivesTheRestart()
    {
        QFETCH(QString, service);
        QFETCH(bool, keychainModule);
        QFETCH(QByteArray, place);
        Machine machine;
        QVERIFY(machine.busUp());
        if (!keychainModule)
            QVERIFY(machine.dropKeychainModule());
        if (service == QLatin1String("keyring"))
            QVERIFY(machine.startKeyring());
        if (service == QLatin1String("silent"))
            QVERIFY(machine.startSilentService());

        const Machine::Start signIn = machine.start({QStringLiteral("write"), QStringLiteral("auth_token"), QStringLiteral("tok-1")});
        QVERIFY2(signIn.exitCode == 0, qPrintable(signIn.log));
        QVERIFY2(signIn.took < kStartBudget, qPrintable(QString::number(signIn.took.count())));
        QCOMPARE(machine.file(QStringLiteral("secrets-location")), place);
        // Switching to the file is said once, and only when it happens.
        QCOMPARE(signIn.log.count(kNoService), place == "private-file" ? 1 : 0);
        // A missing module is a warning that names it, not a failed start.
        QCOMPARE(signIn.log.contains(QStringLiteral("Module corvessa_keychain is missing")), !keychainModule);
        if (place == "secret-service")
            QCOMPARE(machine.file(QStringLiteral("secrets.json")), QByteArray("(missing)"));

        const Machine::Start restart = machine.start({QStringLiteral("read"), QStringLiteral("auth_token")});
        QVERIFY2(restart.exitCode == 0, qPrintable(restart.log));
        QCOMPARE(restart.out, QStringLiteral("tok-1"));
        QVERIFY(restart.took < kStartBudget);
        // The next start reads where the secrets are: it does not ask the keyring again.
        QCOMPARE(restart.log.count(kNoService), 0);
    }
};

CORVESSA_TEST(SecretServiceTableTest)
#include "tst_secret_service_table.moc"
