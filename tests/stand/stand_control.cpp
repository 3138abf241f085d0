/*
 * Keeps a process-wide list of named commands and runs one when asked. Each StandControlCommand
 * adds itself to the list as it is constructed, so a static object is enough to declare one. The
 * control route turns a JSON body into words, and runWords() looks up the first word and passes
 * the rest to the command's function. The answer's ok flag travels back and decides the HTTP
 * status.
 */
#include "stand_control.h"

#include "stand_server.h"

#include <QJsonArray>

namespace {

QList<const StandControlCommand *> &registry()
{
    // Created on the first call, because commands are static objects and one in another source
    // file may be constructed before the statics of this one.
    static QList<const StandControlCommand *> list;
    return list;
}

void installControlRoutes(StandServer &s)
{
    s.route(QStringLiteral("POST"), QStringLiteral("/stand/control"), [&s](const StandRequest &r) {
        const QJsonObject body = r.json();
        // The name goes first, as runWords() expects; a missing command becomes an empty word and
        // is looked up like any other. Arguments must be JSON strings, since toString() turns a
        // number such as 7 into an empty string.
        QStringList words{body.value(QStringLiteral("command")).toString()};
        for (const QJsonValue &arg : body.value(QStringLiteral("args")).toArray())
            words.append(arg.toString());
        const StandControlAnswer answer = StandControlCommand::runWords(s, words);
        return StandResponse::json(QJsonObject{{"ok", answer.ok}, {"message", answer.text}}, answer.ok ? 200 : 400);
    });
}

StandRouteModule controlRoutes(installControlRoutes);

// "revoke-sessions": every signed-in program gets 401 from then on, as after a service restart
// that lost its sessions.
StandControlAnswer revokeSessions(StandServer &s, const QStringList &)
{
    return StandControlAnswer::done(QStringLiteral("%1 session(s) revoked").arg(s.world().revokeAllTokens()));
}

StandControlCommand revokeSessionsCommand(QStringLiteral("revoke-sessions"), QString(), QStringLiteral("refuse every token issued so far (401)"),
                                          revokeSessions);

} // namespace

StandControlCommand::StandControlCommand(QString name, QString usage, QString help, Run run)
    : name(std::move(name)), usage(std::move(usage)), help(std::move(help)), run(run)
{
    // The list holds the bare address and nothing takes it out again, so a command has to live as
    // long as the list is used.
    registry().append(this);
}

const QList<const StandControlCommand *> &StandControlCommand::all()
{
    return registry();
}

const StandControlCommand *StandControlCommand::find(const QString &name)
{
    for (const StandControlCommand *command : registry())
        if (command->name == name)
            return command;
    return nullptr;
}

StandControlAnswer StandControlCommand::runWords(StandServer &server, const QStringList &words)
{
    const StandControlCommand *command = find(words.value(0));
    if (!command)
        return StandControlAnswer::refused(QStringLiteral("unknown command \"%1\"; commands:\n%2").arg(words.value(0), helpText()));
    return command->run(server, words.mid(1));
}

QString StandControlCommand::helpText()
{
    QStringList lines;
    for (const StandControlCommand *command : registry())
        lines.append(QStringLiteral("  %1 %2  %3").arg(command->name, command->usage, command->help));
    // Registration order depends on static construction across source files, so sorting gives the
    // help a stable order.
    lines.sort();
    return lines.join(u'\n');
}
