// A command that makes the service send a conversation row the program cannot read, as a service
// with a bad row in its database would: the row's last message time is not a date.
#include "stand_chat_access.h"
#include "stand_control.h"
#include "stand_json.h"
#include "stand_server.h"

#include <QSet>

namespace {

using namespace StandChatAccess;

// Works on its own copy of the row, so the stored conversation keeps its real times.
QJsonObject withUnreadableTime(QJsonObject row)
{
    const QString notADate = QStringLiteral("the day before yesterday");
    // A conversation without a last message has no object here, and then only "updated_at" is
    // spoiled. The nested object is taken out as a copy, so it has to be put back after the
    // change.
    if (row.value(QStringLiteral("last_message")).isObject()) {
        QJsonObject last = row.value(QStringLiteral("last_message")).toObject();
        last.insert(QStringLiteral("created_at"), notADate);
        row.insert(QStringLiteral("last_message"), last);
    }
    row.insert(QStringLiteral("updated_at"), notADate);
    return row;
}

StandControlAnswer breakConversations(StandServer &s, const QStringList &args)
{
    QSet<qint64> broken;
    for (const QString &arg : args) {
        bool ok = false;
        const qint64 id = arg.toLongLong(&ok);
        // One bad argument refuses the whole command before the route is touched, so a typo never
        // leaves half the list broken.
        if (!ok || !s.world().chats().chat(Kind::Conversation, id))
            return StandControlAnswer::refused(QStringLiteral("no conversation \"%1\"").arg(arg));
        broken.insert(id);
    }
    if (broken.isEmpty())
        return StandControlAnswer::refused(QStringLiteral("name at least one conversation"));
    // The set is captured by value because the handler outlives this call. Rows are built afresh
    // for each request, so the other conversations stay up to date.
    s.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations"), [&s, broken](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            QJsonArray rows;
            // Only the caller's own conversations are listed, so a broken one shows up just for
            // its members.
            for (const Chat *c : s.world().chats().conversationsOf(user, false)) {
                const QJsonObject row = s.world().chats().conversationJson(*c, user);
                rows.append(broken.contains(c->id) ? withUnreadableTime(row) : row);
            }
            return StandJson::data(rows);
        });
    });
    // Counts distinct conversations: naming one twice reports 1.
    return StandControlAnswer::done(QStringLiteral("the conversation list now sends %1 row(s) with a time that is not a date").arg(broken.size()));
}

StandControlCommand breakConversationCommand(QStringLiteral("break-conversation"), QStringLiteral("<conversation>…"),
                                             QStringLiteral("sends these conversations' rows with a last message time that is not a date"),
                                             breakConversations);

} // namespace
