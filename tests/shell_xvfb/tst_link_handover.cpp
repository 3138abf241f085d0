// The built program under Xvfb, as the desktop runs it for a "corvessa://" link: while one copy
// runs, a second launch with links on its command line hands them over and exits, and the
// running copy carries out the first link.
#include "stand_server.h"
#include "test_registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kStartMs = 90'000;

} // namespace

class LinkHandOverTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondLaunchHandsItsFirstLinkOver()
    {
        StandServer stand;
        QVERIFY(stand.start() > 0);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString runtime = home.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QFile envFile(home.filePath(QStringLiteral("stand.env")));
        QVERIFY(envFile.open(QIODevice::WriteOnly));
        envFile.write(stand.envFileText().toUtf8());
        envFile.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVESSA_ENV_FILE"), envFile.fileName());
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        // Only the hand-over matters here; what the killed copy leaves behind does not.
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        const QString program = qEnvironmentVariable("CORVESSA_BUILT_PROGRAM");

        QProcess running;
        running.setProcessEnvironment(env);
        running.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray log;
        connect(&running, &QProcess::readyRead, this, [&running, &log] { log += running.readAll(); });
        running.start(program, {});
        QVERIFY2(running.waitForStarted(), qPrintable(running.errorString()));
        // The running copy listens for later launches once its instance socket exists.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(runtime + QStringLiteral("/corvessa.instance")), kStartMs);

        QProcess second;
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(program, {QStringLiteral("corvessa://chat/42"), QStringLiteral("corvessa://group/7")});
        QVERIFY(second.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, kStartMs);
        const QByteArray secondLog = second.readAll();
        QVERIFY2(second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0, secondLog.constData());
        QVERIFY2(!secondLog.contains("Deep link received"), secondLog.constData()); // nothing carried out there

        QTRY_VERIFY2_WITH_TIMEOUT(log.contains("🔗 Navigated to: /chats"), log.constData(), kStartMs);
        QVERIFY2(log.contains("🔗 Deep link received: chat"), log.constData());
        QVERIFY2(!log.contains("🔗 Deep link received: group"), log.constData());
        QCOMPARE(running.state(), QProcess::Running);
        running.kill();
        running.waitForFinished();
    }
};

CORVESSA_TEST(LinkHandOverTest)
#include "tst_link_handover.moc"
