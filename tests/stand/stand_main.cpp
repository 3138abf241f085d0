// corvessa-stand: the stand-in service for local runs of the program.
#include "stand_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <algorithm>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in Corvessa service on 127.0.0.1"));
    parser.addHelpOption();
    StandOptions defaults;
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on."), QStringLiteral("port"), QStringLiteral("8787"));
    const QCommandLineOption key(QStringLiteral("app-key"), QStringLiteral("Realtime app key."), QStringLiteral("key"), defaults.appKey);
    const QCommandLineOption secret(QStringLiteral("app-secret"), QStringLiteral("Realtime app secret."), QStringLiteral("secret"), defaults.appSecret);
    const QCommandLineOption code(QStringLiteral("demo-code"), QStringLiteral("One-time code that signs in the demo users."), QStringLiteral("code"), defaults.demoCode);
    const QCommandLineOption twoFactorCode(QStringLiteral("two-factor-code"), QStringLiteral("Code that turns two-step verification on, besides the authenticator's."),
                                           QStringLiteral("code"), defaults.twoFactorCode);
    const QCommandLineOption password(QStringLiteral("demo-password"), QStringLiteral("Password that turns two-step verification off."),
                                      QStringLiteral("password"), defaults.demoPassword);
    const QCommandLineOption seedChats(QStringLiteral("seed-chats"), QStringLiteral("More seeded conversations for each demo user."),
                                       QStringLiteral("count"), QStringLiteral("0"));
    parser.addOptions({port, key, secret, code, twoFactorCode, password, seedChats});
    parser.process(app);

    StandServer server(StandOptions{parser.value(key), parser.value(secret), parser.value(code), parser.value(twoFactorCode), parser.value(password)});
    server.world().setSeedChats(std::max(0, parser.value(seedChats).toInt()));
    if (server.start(parser.value(port).toUShort()) == 0) {
        QTextStream(stderr) << "corvessa-stand: cannot listen on 127.0.0.1:" << parser.value(port) << Qt::endl;
        return 1;
    }
    QTextStream out(stdout);
    out << "corvessa-stand listening on " << server.apiBaseUrl() << Qt::endl;
    out << "demo users:";
    for (const auto &u : server.world().users())
        out << ' ' << u.phone;
    out << Qt::endl << "one-time code: " << server.world().demoCode() << Qt::endl;
    out << "two-step verification: code " << server.options().twoFactorCode << ", password " << server.options().demoPassword << Qt::endl;
    out << "type \"approve-qr [user id]\" to approve the newest waiting QR sign-in (user 1 by default)" << Qt::endl;

    // Commands typed on stdin stand in for a phone that is already signed in.
    QTextStream in(stdin);
    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        const QString line = in.readLine();
        if (line.isNull()) { // stdin closed
            commands.setEnabled(false);
            return;
        }
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        if (words.value(0) != QStringLiteral("approve-qr"))
            return;
        const qint64 userId = words.size() > 1 ? words.at(1).toLongLong() : 1;
        if (!server.world().userById(userId)) {
            out << "no user " << userId << Qt::endl;
            return;
        }
        const auto &sessions = server.world().qrSessions();
        for (auto it = sessions.crbegin(); it != sessions.crend(); ++it) {
            if (it->status == QStringLiteral("pending")) {
                server.world().approveQrSession(it->token, userId);
                out << "QR sign-in approved for user " << userId << Qt::endl;
                return;
            }
        }
        out << "no QR sign-in is waiting" << Qt::endl;
    });
    return app.exec();
}
