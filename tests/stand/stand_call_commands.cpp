// Commands that play the other side of a call: someone calls the signed-in user (or starts a
// group call), and the other party of the user's newest call rings, answers, is busy, declines,
// cancels, ends it or leaves it. The "user" is the one whose token the stand-in saw last.
#include "realtime_server.h"
#include "stand_call_media.h"
#include "stand_calls.h"
#include "stand_control.h"
#include "stand_server.h"

#include <QJsonArray>

#include <algorithm>
#include <variant>

namespace {

// Walks the request log from the newest entry back and stops at the first one whose bearer token
// belongs to a user; requests without a known token are skipped. With two accounts active, the one
// that sent the latest recognised request is therefore "the user", and a command can switch to the
// other account as soon as that one sends something. Gives nullopt when no request carried a known
// token.
std::optional<qint64> callClientUser(StandServer &s)
{
    const QList<StandRequest> requests = s.requests();
    for (auto it = requests.crbegin(); it != requests.crend(); ++it)
        if (const auto user = s.world().userForToken(it->bearerToken()))
            return user->id;
    return std::nullopt;
}

// The user's newest open call and the other party that plays it here.
struct StandClientCall {
    qint64 sessionId = 0;
    qint64 client = 0;
    qint64 other = 0;
};

// Holds either the call or a ready refusal, so the reason for finding none is worded in one place.
// onStandClientCall hands that refusal on unchanged, while StandCallWorld::clientCall reduces it
// to nullopt.
std::variant<StandClientCall, StandControlAnswer> findClientCall(StandServer &s)
{
    const std::optional<qint64> client = callClientUser(s);
    if (!client)
        return StandControlAnswer::refused(QStringLiteral("nobody is signed in"));
    const std::optional<qint64> sessionId = s.world().calls.newestOpenSessionOf(*client);
    if (!sessionId)
        return StandControlAnswer::refused(QStringLiteral("user %1 is in no call").arg(*client));
    const QJsonObject &session = s.world().calls.sessions[*sessionId];
    const qint64 caller = session.value("caller_id").toInteger();
    // The other side starts out as the caller, which is right when the user is being called: with
    // caller 3 and user 2, `other` is 3. Only when the user placed the call does it have to be
    // looked up among the people called.
    qint64 other = caller;
    if (caller == *client) {
        other = session.value("callee_id").toInteger();
        // A session without a callee reads as 0 here, as a group call does, so its first listed
        // member plays the other side. With callee_id missing and members [3, 4], `other` becomes
        // 3; with no members either it stays 0.
        if (other <= 0 && !session.value("members").toArray().isEmpty())
            other = session.value("members").toArray().first().toInteger();
    }
    return StandClientCall{*sessionId, *client, other};
}

// The key is a parameter because the signals differ in it: most commands send an "action", while
// the answer goes out under "type". The session id is written as a number.
QJsonObject callSignalOf(qint64 sessionId, const QString &key, const QString &value)
{
    return QJsonObject{{key, value}, {"session_id", sessionId}};
}

// Runs `act` on the user's newest call, or says why there is none.
StandControlAnswer onStandClientCall(StandServer &s, const std::function<QString(const StandClientCall &, QJsonObject &session)> &act)
{
    auto found = findClientCall(s);
    // A refusal returns before `act` is reached, so the command bodies below can rely on having a
    // session and need no check of their own.
    if (auto *refused = std::get_if<StandControlAnswer>(&found))
        return *refused;
    const StandClientCall call = std::get<StandClientCall>(found);
    // `act` receives the stored session itself, not a copy, so what a command inserts stays in the
    // world for later commands. It runs before this function returns, which is why the lambdas
    // below may capture their arguments by reference. The text it returns becomes the command's
    // answer.
    return StandControlAnswer::done(act(call, s.world().calls.sessions[call.sessionId]));
}

StandControlAnswer callCmdCall(StandServer &s, const QStringList &args)
{
    bool ok = false;
    const qint64 caller = args.value(0).toLongLong(&ok);
    const std::optional<qint64> client = callClientUser(s);
    // A missing argument arrives as an empty string, fails the number conversion and ends up in
    // this refusal too.
    if (!ok || !s.world().userById(caller))
        return StandControlAnswer::refused(QStringLiteral("no user \"%1\"").arg(args.value(0)));
    // The empty case must be tested first, since the comparison dereferences `client`. It also
    // stops users from calling themselves.
    if (!client || *client == caller)
        return StandControlAnswer::refused(QStringLiteral("nobody else is signed in to call"));
    // Only the exact word "video" gives a video call; a missing or different word falls back to
    // voice.
    const QString type = args.value(1) == u"video" ? QStringLiteral("video") : QStringLiteral("voice");
    // A person's phone rings a busy user all the same: the client offers it as a waiting call.
    const StandCallWorld::Started started = StandCallWorld::start(s, caller, QJsonObject{{"type", type}, {"callee_id", *client}}, true);
    if (!started.session)
        return StandControlAnswer::refused(started.error.value("message").toString());
    // The caller's own program would be in the room already: the stand-in plays it there once
    // the user answers.
    const qint64 sessionId = started.session->value("id").toInteger();
    // Set through the session map by id once the call has started, because the id is known only
    // then.
    s.world().calls.sessions[sessionId].insert("caller_played", true);
    return StandControlAnswer::done(QStringLiteral("user %1 calls user %2 (session %3)").arg(caller).arg(*client).arg(sessionId));
}

StandControlAnswer callCmdGroupCall(StandServer &s, const QStringList &args)
{
    bool ok = false;
    const qint64 groupId = args.value(0).toLongLong(&ok);
    // The chat is looked up only for a valid number, so bad input and an unknown group both leave
    // a null pointer and share one refusal.
    const StandChatWorld::Chat *group = ok ? s.world().chats().chat(StandChatWorld::Kind::Group, groupId) : nullptr;
    const std::optional<qint64> client = callClientUser(s);
    if (!group)
        return StandControlAnswer::refused(QStringLiteral("no group \"%1\"").arg(args.value(0)));
    // The first member who is not the user starts the call, and both outcomes return from inside
    // the loop, so nobody further down is tried. With members 2, 3, 4 and user 2, member 3 starts
    // it. If nobody is signed in, no member is skipped and the first one starts it. The refusal
    // after the loop is reached only when no other member exists.
    for (const qint64 member : group->members) {
        if (member == client)
            continue;
        const QString type = args.value(1) == u"video" ? QStringLiteral("video") : QStringLiteral("voice");
        const StandCallWorld::Started started = StandCallWorld::start(s, member, QJsonObject{{"type", type}, {"group_id", groupId}}, true);
        if (!started.session)
            return StandControlAnswer::refused(started.error.value("message").toString());
        const qint64 sessionId = started.session->value("id").toInteger();
        QString text = QStringLiteral("user %1 started a group call in group %2 (session %3)").arg(member).arg(groupId).arg(sessionId);
        // "--join N": N people are in the call with video before the user answers.
        if (const qsizetype join = args.indexOf(QStringLiteral("--join")); join >= 0 && client)
            text += QStringLiteral("; ") + StandCallMedia::joinGroupCall(s, sessionId, *client, std::clamp(args.value(join + 1).toInt(), 1, 24));
        return StandControlAnswer::done(text);
    }
    return StandControlAnswer::refused(QStringLiteral("nobody else is in that group"));
}

StandControlAnswer callCmdRing(StandServer &s, const QStringList &)
{
    return onStandClientCall(s, [&s](const StandClientCall &call, QJsonObject &session) {
        // Only a pending call moves to ringing. A call that has got further keeps its status,
        // though the ringing signal is relayed either way.
        if (session.value("status").toString() == u"pending")
            session.insert("status", "ringing");
        StandCallWorld::relay(s, session, call.other, callSignalOf(call.sessionId, "action", "callee-ringing"));
        return QStringLiteral("user %1 is ringing (session %2)").arg(call.other).arg(call.sessionId);
    });
}

StandControlAnswer callCmdAnswer(StandServer &s, const QStringList &)
{
    return onStandClientCall(s, [&s](const StandClientCall &call, QJsonObject &) {
        // As the person's own program does: into the room with sound and picture, then the signal.
        const QString noMedia = StandCallMedia::answerCall(s, call.sessionId, call.client, call.other);
        // The session is fetched again by id after answerCall has changed it, so the relay works
        // on the state with the person already joined.
        StandCallWorld::relay(s, s.world().calls.sessions[call.sessionId], call.other, callSignalOf(call.sessionId, "type", "livekit-joined"));
        QString said = QStringLiteral("user %1 answered and joined room call_%2").arg(call.other).arg(call.sessionId);
        // An empty text means the media worked. A failure is only mentioned in the reply: the
        // answer signal has gone out by then, so the call counts as answered without media.
        if (!noMedia.isEmpty())
            said += QStringLiteral(" without sound or picture (%1)").arg(noMedia);
        return said;
    });
}

StandControlAnswer callCmdBusy(StandServer &s, const QStringList &)
{
    return onStandClientCall(s, [&s](const StandClientCall &call, QJsonObject &) {
        StandCallWorld::end(s, call.sessionId, call.other, "busy", callSignalOf(call.sessionId, "action", "busy"));
        return QStringLiteral("user %1 is busy (session %2)").arg(call.other).arg(call.sessionId);
    });
}

StandControlAnswer callCmdDecline(StandServer &s, const QStringList &)
{
    return onStandClientCall(s, [&s](const StandClientCall &call, QJsonObject &) {
        StandCallWorld::end(s, call.sessionId, call.other, "declined", callSignalOf(call.sessionId, "action", "declined"));
        return QStringLiteral("user %1 declined (session %2)").arg(call.other).arg(call.sessionId);
    });
}

StandControlAnswer callCmdCancel(StandServer &s, const QStringList &)
{
    return onStandClientCall(s, [&s](const StandClientCall &call, QJsonObject &) {
        // Ends the call with "ended", just as end-call does; only the action in the signal,
        // "cancel" here, tells the two apart.
        StandCallWorld::end(s, call.sessionId, call.other, "ended", callSignalOf(call.sessionId, "action", "cancel"));
        return QStringLiteral("user %1 cancelled (session %2)").arg(call.other).arg(call.sessionId);
    });
}

StandControlAnswer callCmdEndCall(StandServer &s, const QStringList &args)
{
    return onStandClientCall(s, [&s, &args](const StandClientCall &call, QJsonObject &) {
        QJsonObject ended = callSignalOf(call.sessionId, "action", "ended");
        // The reason is added only when one was given, so a plain end-call sends no empty field.
        // Just the first word is taken.
        if (!args.value(0).isEmpty())
            ended.insert("reason", args.value(0));
        StandCallWorld::end(s, call.sessionId, call.other, "ended", ended);
        return QStringLiteral("user %1 ended the call (session %2)").arg(call.other).arg(call.sessionId);
    });
}

StandControlAnswer callCmdLeave(StandServer &s, const QStringList &)
{
    return onStandClientCall(s, [&s](const StandClientCall &call, QJsonObject &session) {
        // JSON arrays are values here, so the list is rebuilt without the leaver and stored again:
        // [2, 3, 4] with `other` 3 becomes [2, 4]. Neither the status nor the rest of the session
        // changes, so the call stays open for the others.
        QJsonArray participants;
        for (const QJsonValue &v : session.value("participants").toArray())
            if (v.toInteger() != call.other)
                participants.append(v);
        session.insert("participants", participants);
        QJsonObject left = callSignalOf(call.sessionId, "action", "participant-left");
        // The id travels as a string in this field, unlike the numeric session_id beside it.
        left.insert("user_id", QString::number(call.other));
        StandCallWorld::relay(s, session, call.other, left);
        return QStringLiteral("user %1 left (session %2)").arg(call.other).arg(call.sessionId);
    });
}

// Each of these objects ties a command word, its argument hint and its help line to a handler.
// They are built during static initialisation, before main runs, and nothing else in this file
// calls the handlers.
const StandControlCommand callCommand("call", "<user id> [video]", "that user calls the signed-in user", callCmdCall);
const StandControlCommand groupCallCommand("group-call", "<group id> [video] [--join N]", "a member of the group starts a group call (N people already in it with video)",
                                            callCmdGroupCall);
const StandControlCommand ringCommand("ring", "", "the other side of the user's call rings", callCmdRing);
const StandControlCommand answerCommand("answer", "", "the other side answers and joins the media room with sound and picture", callCmdAnswer);
const StandControlCommand busyCommand("busy", "", "the other side is busy on another call", callCmdBusy);
const StandControlCommand declineCommand("decline", "", "the other side declines", callCmdDecline);
const StandControlCommand cancelCommand("cancel", "", "the caller gives up before the user answers", callCmdCancel);
const StandControlCommand endCallCommand("end-call", "[reason]", "the other side ends the call", callCmdEndCall);
const StandControlCommand leaveCommand("leave", "", "the other side leaves the group call", callCmdLeave);

} // namespace

// Gives other files the same choice of call and other party that the commands here use. The
// refusal text is dropped, so callers word their own, as mute and video-request do.
std::optional<StandCallWorld::ClientCall> StandCallWorld::clientCall(StandServer &s)
{
    auto found = findClientCall(s);
    if (const auto *call = std::get_if<StandClientCall>(&found))
        return ClientCall{call->sessionId, call->client, call->other};
    return std::nullopt;
}
