// A call history to look at: finished calls of a user placed around the user's local midnight,
// so that the calls tab shows today's, yesterday's and an older day's calls, and a day heading
// taken in UTC instead of local time would show at once.
#include "stand_calls.h"
#include "stand_chat_world.h"
#include "stand_control.h"
#include "stand_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimeZone>

namespace {

struct StandPastCall {
    qint64 caller = 0;
    qint64 callee = 0;  // 0 for a group call
    qint64 groupId = 0; // 0 for a one-to-one call
    QString type;
    QList<qint64> joined; // who took part, the caller included
    std::optional<qint64> duration;
    QDateTime at;
};

void addStandPastCall(StandServer &s, const StandPastCall &past)
{
    StandCalls &calls = s.world().calls;
    const qint64 id = calls.nextId++;
    QJsonArray joined;
    for (const qint64 user : past.joined)
        joined.append(user);
    QJsonObject session{{"id", id},
                        {"type", past.type},
                        {"status", "ended"},
                        {"caller_id", past.caller},
                        {"participants", joined},
                        {"created_at", past.at.toUTC().toString(Qt::ISODateWithMs)},
                        {"ended_at", past.at.addSecs(past.duration.value_or(0)).toUTC().toString(Qt::ISODateWithMs)}};
    if (past.duration)
        session.insert("duration", *past.duration);
    if (past.callee > 0)
        session.insert("callee_id", past.callee);
    if (past.groupId > 0) {
        session.insert("group_id", past.groupId);
        QJsonArray members;
        if (const StandChatWorld::Chat *group = s.world().chats().chat(StandChatWorld::Kind::Group, past.groupId))
            for (const qint64 member : group->members)
                if (member != past.caller)
                    members.append(member);
        session.insert("members", members);
    }
    calls.sessions.insert(id, session);
}

StandControlAnswer callHistoryCmd(StandServer &s, const QStringList &args)
{
    bool ok = false;
    const qint64 user = args.value(0).toLongLong(&ok);
    if (!ok || !s.world().userById(user))
        return StandControlAnswer::refused(QStringLiteral("no user \"%1\"").arg(args.value(0)));
    // The user's zone: a fixed offset when given, else this machine's.
    QTimeZone zone = QTimeZone::systemTimeZone();
    if (args.size() > 1) {
        const int minutes = args.value(1).toInt(&ok);
        if (!ok || qAbs(minutes) > 14 * 60)
            return StandControlAnswer::refused(QStringLiteral("bad UTC offset \"%1\" (minutes)").arg(args.value(1)));
        zone = QTimeZone(minutes * 60);
    }
    QList<qint64> others;
    for (const qint64 id : {qint64(3), qint64(2), qint64(4)})
        if (id != user && s.world().userById(id))
            others.append(id);
    const QList<StandChatWorld::Chat *> groups = s.world().chats().groupsOf(user);
    if (others.size() < 2 || groups.isEmpty())
        return StandControlAnswer::refused(QStringLiteral("user %1 needs two other people and a group").arg(user));
    const qint64 first = others.at(0);
    const qint64 second = others.at(1);
    const qint64 group = groups.first()->id;
    const QDateTime midnight(QDateTime::currentDateTimeUtc().toTimeZone(zone).date(), QTime(0, 0), zone);
    // Oldest first, so the newest has the highest id and leads the list.
    const QList<StandPastCall> history{
        {user, first, 0, QStringLiteral("voice"), {user, first}, 0, midnight.addDays(-2).addSecs(3600)},
        {second, 0, group, QStringLiteral("voice"), {second, user}, 125, midnight.addSecs(-40 * 60)},
        {user, second, 0, QStringLiteral("video"), {user, second}, 45, midnight.addSecs(-10 * 60)},
        {first, user, 0, QStringLiteral("voice"), {first}, std::nullopt, midnight.addSecs(10 * 60)},
    };
    for (const StandPastCall &past : history)
        addStandPastCall(s, past);
    return StandControlAnswer::done(QStringLiteral("user %1 has %2 past calls around midnight (UTC%3)")
                                        .arg(user)
                                        .arg(history.size())
                                        .arg(zone.displayName(midnight, QTimeZone::OffsetName)));
}

const StandControlCommand callHistoryCommand("call-history", "<user id> [utc offset minutes]",
                                             "adds that user's finished calls around local midnight: missed, outgoing, group and 0 s", callHistoryCmd);

} // namespace
