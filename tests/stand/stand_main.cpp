// corvessa-stand: the stand-in service for local runs of the program.
#include "stand_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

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
    parser.addOptions({port, key, secret, code});
    parser.process(app);

    StandServer server(StandOptions{parser.value(key), parser.value(secret), parser.value(code)});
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
    return app.exec();
}
