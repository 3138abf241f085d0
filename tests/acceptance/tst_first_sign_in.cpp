// A new user's first minutes, on the built programs as scripts/run.sh starts them: corvessa-stand
// and corvessa on an X server, with no tray, a session bus of their own and a keyring that never
// answers (so no prompt can stop the sign-in), driven only by synthetic key and mouse events.
#include "private_session_bus.h"
#include "test_registry.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Generous: the programs run under the sanitizers, and the first sign-in waits out the keyring.
constexpr int kStepMs = 60'000;

const QString kChatScreen = QStringLiteral("[ROUTE] currentRoute: /chats");

QString builtProgram(const char *name)
{
    return qEnvironmentVariable("CORVESSA_BIN_DIR") + u'/' + QLatin1String(name);
}

// One xdotool command; its output, or an empty string when it failed or did not end in time.
QString xdotool(const QStringList &args)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    if (!tool.waitForFinished(10'000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// What is on the X server's screen, kept as <name>.png beside the other screenshots, once the
// screen the log just announced has had time to paint.
void shootScreen(const QString &name)
{
    QTest::qWait(1000);
    saveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), name);
}

// One start of the program, with its log.
class ProgramRun {
public:
    explicit ProgramRun(const QProcessEnvironment &env)
    {
        _process.setProcessEnvironment(env);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(builtProgram("corvessa"), {});
    }
    ~ProgramRun()
    {
        _process.kill();
        _process.waitForFinished();
    }
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    [[nodiscard]] const QByteArray &log()
    {
        _log += _process.readAll();
        return _log;
    }
    [[nodiscard]] bool logs(const QString &line) { return log().contains(line.toUtf8()); }
    [[nodiscard]] bool running() const { return _process.state() != QProcess::NotRunning; }
    [[nodiscard]] bool quitCleanly() const { return _process.exitStatus() == QProcess::NormalExit && _process.exitCode() == 0; }

    // The program's shown window on the X server, once there is one.
    [[nodiscard]] QString window() const
    {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(_process.processId())})
            .section(u'\n', 0, 0);
    }

private:
    QProcess _process;
    QByteArray _log;
};

// A user's machine: a home of its own, a session bus where a Secret Service owns its name but
// never answers (a keyring waiting on an unlock prompt nobody sees) and no tray host, and the
// stand-in on a free port with the program's packaged configuration pointed at it.
class Machine {
public:
    Machine() : _bus(_home.path())
    {
        const QString runtime = _home.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        _env = QProcessEnvironment::systemEnvironment();
        _env.insert(QStringLiteral("HOME"), _home.path());
        _env.insert(QStringLiteral("XDG_CONFIG_HOME"), _home.filePath(QStringLiteral("config")));
        _env.insert(QStringLiteral("XDG_DATA_HOME"), _home.filePath(QStringLiteral("data")));
        _env.insert(QStringLiteral("XDG_CACHE_HOME"), _home.filePath(QStringLiteral("cache")));
        _env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        _env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _bus.address());
        _env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        // A quit leaves the background loops suspended, which the leak check reports on every
        // exit; what matters here is that the program ends when asked.
        _env.insert(QStringLiteral("ASAN_OPTIONS"), _env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));

        _keyring.setProcessEnvironment(_env);
        _keyring.start(builtProgram("fake_secret_service"), {});
        _keyringUp = _keyring.waitForReadyRead(10'000) && _keyring.readLine().trimmed() == "ready";

        _stand.setProcessEnvironment(_env);
        _stand.start(builtProgram("corvessa-stand"), {QStringLiteral("--port"), QStringLiteral("0")});
        _stand.closeWriteChannel();
        // It prints its port, then the demo users, then the commands.
        while (!_standWelcome.contains(QStringLiteral("commands")) && _stand.waitForReadyRead(10'000))
            _standWelcome += QString::fromUtf8(_stand.readAll());
        static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
        _port = listening.match(_standWelcome).captured(1);

        QFile packaged(QFileInfo(builtProgram("corvessa")).dir().filePath(QStringLiteral("assets/.env")));
        QFile env(_home.filePath(QStringLiteral("stand.env")));
        if (!_port.isEmpty() && packaged.open(QIODevice::ReadOnly) && env.open(QIODevice::WriteOnly))
            env.write(QString::fromUtf8(packaged.readAll()).replace(QStringLiteral("8787"), _port).toUtf8());
        _env.insert(QStringLiteral("CORVESSA_ENV_FILE"), env.fileName());
    }
    ~Machine()
    {
        _stand.kill();
        _stand.waitForFinished();
        _keyring.kill();
        _keyring.waitForFinished();
    }
    Machine(const Machine &) = delete;
    Machine &operator=(const Machine &) = delete;

    [[nodiscard]] bool ready() const { return !_bus.address().isEmpty() && _keyringUp && !_port.isEmpty(); }

    // A start of the program, with `overrides` added to its environment.
    [[nodiscard]] std::unique_ptr<ProgramRun> startProgram(const QProcessEnvironment &overrides = {}) const
    {
        QProcessEnvironment env = _env;
        env.insert(overrides);
        return std::make_unique<ProgramRun>(env);
    }

    // `corvessa-stand --control <words>`, as a person types it in another terminal.
    [[nodiscard]] QString control(const QStringList &words) const
    {
        QProcess client;
        client.setProcessEnvironment(_env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(builtProgram("corvessa-stand"), QStringList{QStringLiteral("--port"), _port, QStringLiteral("--control")} + words);
        if (!client.waitForFinished(10'000))
            client.kill();
        client.waitForFinished();
        return QString::fromUtf8(client.readAll()).trimmed();
    }

    // How often the stand-in's "/me" answered `user` (its name as the stand-in prints it).
    [[nodiscard]] int meAnswers(const QString &user) const
    {
        const QRegularExpression line(QRegularExpression::escape(user) + QStringLiteral(" \\(user \\d+\\): \\d+ requests, /me answered (\\d+) time"));
        return line.match(control({QStringLiteral("who")})).captured(1).toInt();
    }

    [[nodiscard]] QString standWelcome() const { return _standWelcome; }

private:
    QTemporaryDir _home;
    PrivateSessionBus _bus;
    QProcessEnvironment _env;
    QProcess _keyring;
    bool _keyringUp = false;
    QProcess _stand;
    QString _port;
    QString _standWelcome;
};

// The window shown and holding the keyboard: without a window manager nothing else gives it focus.
QString focusedWindowOf(ProgramRun &run)
{
    QString window;
    if (QTest::qWaitFor([&] { return !(window = run.window()).isEmpty(); }, kStepMs))
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    return window;
}

// Where `window` lies on the X server's screen.
QRect frameOf(const QString &window)
{
    const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    const auto value = [&shell](const char *key) {
        const QRegularExpression line(QStringLiteral("^%1=(\\d+)$").arg(QLatin1String(key)), QRegularExpression::MultilineOption);
        return line.match(shell).captured(1).toInt();
    };
    return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
}

void type(const QString &text)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

void press(const QStringList &keys)
{
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + keys);
}

} // namespace

class FirstSignInTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first printed demo number and the code, typed; the session outlives a quit; the
    // window's close button quits when there is no tray to hide in.
    void phoneSignInIsKeptAcrossARestart()
    {
        Machine machine;
        QVERIFY(machine.ready());
        // The number as the stand-in prints it is the number the sign-in screen takes.
        static const QRegularExpression firstDemo(QStringLiteral("^  (0\\d{9})  (.+) \\(user 1\\)$"), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch demo = firstDemo.match(machine.standWelcome());
        QVERIFY2(demo.hasMatch(), qPrintable(machine.standWelcome()));
        const QString name = demo.captured(2);

        auto first = machine.startProgram();
        QVERIFY(!focusedWindowOf(*first).isEmpty());
        type(demo.captured(1));
        press({QStringLiteral("Return")});
        QTRY_VERIFY2_WITH_TIMEOUT(first->logs(QStringLiteral("navigating to /verify")), first->log().constData(), kStepMs);
        shootScreen(QStringLiteral("acceptance_code_screen"));
        type(QStringLiteral("123456"));
        press({QStringLiteral("Return")});
        QTRY_VERIFY2_WITH_TIMEOUT(first->logs(kChatScreen), first->log().constData(), kStepMs);
        QTRY_VERIFY_WITH_TIMEOUT(machine.meAnswers(name) > 0, kStepMs);
        shootScreen(QStringLiteral("acceptance_signed_in"));

        press({QStringLiteral("ctrl+q")});
        QTRY_VERIFY_WITH_TIMEOUT(!first->running(), kStepMs);
        QVERIFY2(first->quitCleanly(), first->log().constData());
        const int answeredBefore = machine.meAnswers(name);

        auto second = machine.startProgram();
        const QString window = focusedWindowOf(*second);
        QVERIFY(!window.isEmpty());
        QTRY_VERIFY2_WITH_TIMEOUT(second->logs(kChatScreen), second->log().constData(), kStepMs);
        QTRY_VERIFY_WITH_TIMEOUT(machine.meAnswers(name) > answeredBefore, kStepMs);
        QVERIFY2(!second->logs(QStringLiteral("No auth token found")), second->log().constData());

        // The close button is the last 46 px of the title bar, at the window's top right.
        const QRect frame = frameOf(window);
        QVERIFY(!frame.isEmpty());
        xdotool({QStringLiteral("mousemove"), QString::number(frame.x() + frame.width() - 23), QString::number(frame.y() + 10),
                 QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY2_WITH_TIMEOUT(!second->running(), second->log().constData(), kStepMs);
        QVERIFY2(second->quitCleanly(), second->log().constData());
    }

    // At scale factor 2 the window still fits the screen, and the sign-in card and the QR dialog
    // in it scroll instead of drawing their rows over each other (shown in the screenshots).
    void windowFitsTheScreenAtScaleTwo()
    {
        Machine machine;
        QVERIFY(machine.ready());
        QProcessEnvironment scaled;
        scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        auto run = machine.startProgram(scaled);
        const QString window = focusedWindowOf(*run);
        QVERIFY(!window.isEmpty());
        const QRect frame = frameOf(window);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY2(!frame.isEmpty() && screen.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
        shootScreen(QStringLiteral("acceptance_scale2_sign_in"));
        press({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
        QTRY_VERIFY2_WITH_TIMEOUT(run->logs(QStringLiteral("QR login: waiting for a phone")), run->log().constData(), kStepMs);
        shootScreen(QStringLiteral("acceptance_scale2_qr_dialog"));
        press({QStringLiteral("ctrl+q")});
        QTRY_VERIFY_WITH_TIMEOUT(!run->running(), kStepMs);
    }

    // "Log in with QR code" reached by keyboard; the stand-in, playing the phone, approves it
    // for another demo user through its control route.
    void qrSignInApprovedThroughTheControlRoute()
    {
        Machine machine;
        QVERIFY(machine.ready());
        auto run = machine.startProgram();
        QVERIFY(!focusedWindowOf(*run).isEmpty());
        // From the phone field: "Continue", then "Log in with QR code".
        press({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
        QTRY_VERIFY2_WITH_TIMEOUT(run->logs(QStringLiteral("QR login: waiting for a phone")), run->log().constData(), kStepMs);
        shootScreen(QStringLiteral("acceptance_qr_dialog"));

        QCOMPARE(machine.control({QStringLiteral("approve-qr"), QStringLiteral("2")}), QStringLiteral("QR sign-in approved for user 2"));
        QTRY_VERIFY2_WITH_TIMEOUT(run->logs(kChatScreen), run->log().constData(), kStepMs);
        QTRY_VERIFY_WITH_TIMEOUT(machine.meAnswers(QStringLiteral("Ben Sample")) > 0, kStepMs);
        QCOMPARE(machine.meAnswers(QStringLiteral("Ada Demo")), 0);
        shootScreen(QStringLiteral("acceptance_qr_signed_in"));

        press({QStringLiteral("ctrl+q")});
        QTRY_VERIFY_WITH_TIMEOUT(!run->running(), kStepMs);
        QVERIFY2(run->quitCleanly(), run->log().constData());
    }
};

CORVESSA_TEST(FirstSignInTest)
#include "tst_first_sign_in.moc"
