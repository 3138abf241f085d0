// corvessa-stand: the stand-in service for local runs of the program, and the client that
// drives a running one (`corvessa-stand --control approve-qr`).
#include "stand_control.h"
#include "stand_foreign_host.h"
#include "stand_server.h"
#include "stand_state_file.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Sends one command to the stand-in listening on `port` and prints its answer.
int sendControl(QGuiApplication &app, quint16 port, const QStringList &words)
{
    QTextStream err(stderr);
    // The word is checked against the commands built into this same program, so a mistyped one
    // prints the help and returns 2 without any request being sent.
    if (words.isEmpty() || !StandControlCommand::find(words.first())) {
        err << "corvessa-stand --control <command> [arguments]; commands:\n" << StandControlCommand::helpText() << Qt::endl;
        return 2;
    }
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/stand/control").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // "promote 7 12" travels as command "promote" with args ["7", "12"]; the numbers stay strings,
    // since the handlers parse words.
    const QJsonObject body{{"command", words.first()}, {"args", QJsonArray::fromStringList(words.mid(1))}};
    QNetworkReply *reply = nam.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    int exitCode = 1;
    // The lambda holds references to locals of this function, which live long enough because
    // app.exec() below runs inside the same call.
    QObject::connect(reply, &QNetworkReply::finished, &app, [&] {
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        if (answer.contains(QStringLiteral("message"))) {
            const bool ok = answer.value(QStringLiteral("ok")).toBool();
            QTextStream out(ok ? stdout : stderr);
            out << answer.value(QStringLiteral("message")).toString() << Qt::endl;
            exitCode = ok ? 0 : 1;
        } else {
            err << "corvessa-stand: no stand-in answers on 127.0.0.1:" << port << " (" << reply->errorString() << ')' << Qt::endl;
        }
        reply->deleteLater();
        app.exit(exitCode);
    });
    return app.exec();
}

// SIGTERM, SIGINT and SIGHUP end the event loop, so the world is written before the process ends.
int quitSignalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed. Quitting
// Qt from here could deadlock or corrupt its state, so the handler just passes a byte to the event
// loop.
void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(quitSignalPipe[0], &byte, 1);
}

// Carries a signal into the event loop through a socket pair: the handler writes to end 0, and the
// notifier on end 1 wakes the loop, which then quits in the ordinary way. The pair has to exist
// before the handlers are installed, as they write to it.
void quitOnSignals(QGuiApplication &app)
{
    // Without the pair no handler is installed, and the signals keep the disposition they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, quitSignalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(quitSignalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are restarted where the kernel allows it, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// Called once the server listens, because the addresses it prints contain the port.
void printWelcome(StandServer &server, const StandStateFile &state)
{
    QTextStream out(stdout);
    out << "corvessa-stand listening on " << server.apiBaseUrl() << Qt::endl;
    out << "world: " << state.summary() << " (--fresh starts anew)" << Qt::endl;
    // The numbers as the sign-in screen takes them: country Ghana (+233), the national form.
    out << "demo users (sign in with the number, then the code " << server.world().demoCode() << "):" << Qt::endl;
    for (const auto &u : server.world().users())
        out << "  " << u.phone << "  " << u.name << " (user " << u.id << ')' << Qt::endl;
    if (!server.world().openSignup())
        out << "other numbers are refused (--open-signup lets them sign up)" << Qt::endl;
    out << "two-step verification: code " << server.options().twoFactorCode << ", password " << server.options().demoPassword << Qt::endl;
    if (server.options().media == u"real")
        out << "calls and lives meet in real media rooms at ws://127.0.0.1:" << server.port() << Qt::endl;
    out << "commands (typed here, or `corvessa-stand --control <command>` from another terminal):\n"
        << StandControlCommand::helpText() << Qt::endl;
}

} // namespace

// Runs either as client or as service. As the service, the order matters: options, server, seed
// counts, kept world, listening, then signals and typed commands. It returns 2 for a wrong choice
// of options and 1 when the world cannot be opened or the port cannot be taken.
int main(int argc, char **argv)
{
    // The pictures and documents it serves are drawn with text, which needs a GUI application;
    // it never shows a window, so it needs no display either.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("corvessa-stand"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in Corvessa service on 127.0.0.1"));
    parser.addHelpOption();
    // Supplies the default values of the options below, so that leaving an option out gives the
    // same value as an untouched StandOptions.
    StandOptions defaults;
    const QString defaultPort = qEnvironmentVariable("CORVESSA_STAND_PORT", QStringLiteral("8787"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (or to send --control to)."), QStringLiteral("port"), defaultPort);
    const QCommandLineOption key(QStringLiteral("app-key"), QStringLiteral("Realtime app key."), QStringLiteral("key"), defaults.appKey);
    const QCommandLineOption secret(QStringLiteral("app-secret"), QStringLiteral("Realtime app secret."), QStringLiteral("secret"), defaults.appSecret);
    const QCommandLineOption code(QStringLiteral("demo-code"), QStringLiteral("One-time code that signs in the demo users."), QStringLiteral("code"), defaults.demoCode);
    const QCommandLineOption twoFactorCode(QStringLiteral("two-factor-code"), QStringLiteral("Code that turns two-step verification on, besides the authenticator's."),
                                           QStringLiteral("code"), defaults.twoFactorCode);
    const QCommandLineOption password(QStringLiteral("demo-password"), QStringLiteral("Password that turns two-step verification off."),
                                      QStringLiteral("password"), defaults.demoPassword);
    const QCommandLineOption seedChats(QStringLiteral("seed-chats"), QStringLiteral("More seeded conversations for each demo user."),
                                       QStringLiteral("count"), QStringLiteral("0"));
    const QCommandLineOption contacts(QStringLiteral("contacts"), QStringLiteral("Entries seeded in each user's contact directory."), QStringLiteral("count"),
                                      QString::number(StandContactDirectory::kSeeded));
    const QCommandLineOption openSignup(QStringLiteral("open-signup"), QStringLiteral("Let a number that is no demo user's sign up as a new, empty user."));
    const QCommandLineOption control(QStringLiteral("control"), QStringLiteral("Send the command given as arguments to the running stand-in and exit."));
    const QCommandLineOption stopWithParent(QStringLiteral("stop-with-parent"), QStringLiteral("Exit when the process that started this one ends."));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("Folder that keeps the world across restarts."), QStringLiteral("folder"),
                                     QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    const QCommandLineOption fresh(QStringLiteral("fresh"), QStringLiteral("Forget the world kept in the data folder and start anew."));
    const QCommandLineOption foreignHost(QStringLiteral("foreign-host"), QStringLiteral("Also serve a picture from another port, as a host that is not the service, and print each request it gets."));
    const QCommandLineOption media(QStringLiteral("media"), QStringLiteral("Media rooms of calls and lives: \"fake\", or \"real\" for rooms of its own media server at /rtc."),
                                   QStringLiteral("kind"), defaults.media);
    parser.addOptions({port, key, secret, code, twoFactorCode, password, seedChats, contacts, openSignup, control, stopWithParent, dataDir, fresh, foreignHost, media});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("With --control: the command and its arguments."), QStringLiteral("[command [arguments…]]"));
    // Ends the process itself for --help and for an unknown option, so the code below sees only
    // options that parsed.
    parser.process(app);

    // Leaves before a server or state file exists, so the client neither takes the port nor opens
    // the kept world.
    if (parser.isSet(control))
        return sendControl(app, parser.value(port).toUShort(), parser.positionalArguments());

    // A stand-in left behind by a script that was killed would hold the port for the next run.
    if (parser.isSet(stopWithParent))
        prctl(PR_SET_PDEATHSIG, SIGTERM);

    StandOptions options;
    options.appKey = parser.value(key);
    options.appSecret = parser.value(secret);
    options.demoCode = parser.value(code);
    options.twoFactorCode = parser.value(twoFactorCode);
    options.demoPassword = parser.value(password);
    options.openSignup = parser.isSet(openSignup);
    options.media = parser.value(media);
    // Checked before the server is built from the options, so a misspelt kind stops here.
    if (options.media != u"fake" && options.media != u"real") {
        QTextStream(stderr) << "corvessa-stand: --media takes \"fake\" or \"real\"" << Qt::endl;
        return 2;
    }
    StandServer server(options);
    // Whether real rooms were built in shows only on the constructed server, as a handler for
    // /rtc. Stopping here avoids announcing real media rooms that nobody serves.
    if (options.media == u"real" && !server.servesWebSockets(QStringLiteral("/rtc"))) {
        QTextStream(stderr) << "corvessa-stand: built without real media rooms (configure with -DCORVESSA_REAL_MEDIA=ON)" << Qt::endl;
        return 2;
    }
    // Both counts are set before the state file opens the world. Text that is no number counts as
    // 0, and a negative count is raised to 0, so "-3" seeds nothing extra.
    server.world().setSeedChats(std::max(0, parser.value(seedChats).toInt()));
    server.world().contactDirectory.seeded = std::max(0, parser.value(contacts).toInt());
    // Declared after the server it refers to, and therefore destroyed before it when main returns.
    StandStateFile state(server, parser.value(dataDir));
    QString stateError;
    if (!state.open(parser.isSet(fresh), &stateError)) {
        QTextStream(stderr) << "corvessa-stand: " << stateError << Qt::endl;
        return 1;
    }
    // Comes after the world is opened, so the first request already meets the kept or fresh world.
    // A result of 0 means that listening failed.
    if (server.start(parser.value(port).toUShort()) == 0) {
        QTextStream(stderr) << "corvessa-stand: cannot listen on 127.0.0.1:" << parser.value(port) << Qt::endl;
        return 1;
    }
    quitOnSignals(app);
    printWelcome(server, state);
    // Lives in main's frame, so it keeps serving until the event loop returns; without
    // --foreign-host it is never started.
    StandForeignHost foreign;
    // Called without a port, so the system picks a free one, and the printed address is the way to
    // learn it.
    if (parser.isSet(foreignHost) && foreign.start() != 0) {
        QTextStream(stdout) << "foreign picture host: " << foreign.pictureUrl() << Qt::endl;
        QObject::connect(&foreign, &StandForeignHost::requested, &app, [&foreign](const QString &path) {
            QTextStream(stdout) << "foreign host request " << foreign.requestCount() << ": " << path << Qt::endl;
        });
    }

    // Commands typed on the input, the same as --control sends.
    QTextStream in(stdin);
    // Descriptor 0 is standard input; watching it lets typed commands and network requests share
    // one thread.
    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        const QString line = in.readLine();
        if (line.isNull()) { // input closed
            commands.setEnabled(false);
            return;
        }
        // Runs of spaces count as one separator and quotes have no meaning, so an argument typed
        // here cannot contain a space, unlike one passed through --control.
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        if (!words.isEmpty()) {
            QTextStream(stdout) << StandControlCommand::runWords(server, words).text << Qt::endl;
            // Emitted after every typed command, a refused one included, because handlers change
            // the world directly and the answer does not say whether they did.
            Q_EMIT server.worldChanged();
        }
    });
    return app.exec();
}
