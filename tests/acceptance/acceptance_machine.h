// The built programs as scripts/run.sh starts them, on an X server, driven by xdotool: a user's
// machine with the stand-in, one start of the program with its log, and the keys and clicks.
#pragma once

#include "private_session_bus.h"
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

namespace Acceptance {

// Generous: the programs run under the sanitizers, and the first sign-in waits out the keyring.
inline constexpr int kStepMs = 60'000;

inline const QString kChatScreen = QStringLiteral("[ROUTE] currentRoute: /chats");

inline QString builtProgram(const char *name)
{
    return qEnvironmentVariable("CORVESSA_BIN_DIR") + u'/' + QLatin1String(name);
}

// One xdotool command; its output, or an empty string when it failed or did not end in time.
inline QString xdotool(const QStringList &args)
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
inline void shootScreen(const QString &name)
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
// stand-in on a free port (started with `standArguments`) with the program's packaged
// configuration pointed at it.
class Machine {
public:
    explicit Machine(const QStringList &standArguments = {}) : _bus(_home.path())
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
        _stand.start(builtProgram("corvessa-stand"), QStringList{QStringLiteral("--port"), QStringLiteral("0")} + standArguments);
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
inline QString focusedWindowOf(ProgramRun &run)
{
    QString window;
    if (QTest::qWaitFor([&] { return !(window = run.window()).isEmpty(); }, kStepMs))
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    return window;
}

// Where `window` lies on the X server's screen.
inline QRect frameOf(const QString &window)
{
    const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    const auto value = [&shell](const char *key) {
        const QRegularExpression line(QStringLiteral("^%1=(\\d+)$").arg(QLatin1String(key)), QRegularExpression::MultilineOption);
        return line.match(shell).captured(1).toInt();
    };
    return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
}

inline void type(const QString &text)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

inline void press(const QStringList &keys)
{
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + keys);
}

} // namespace Acceptance
