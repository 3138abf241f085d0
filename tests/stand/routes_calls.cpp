// Calls: the service's call sessions. Starting a call rings the callee (or a group's members) on
// their user channel, signals are relayed to the other side, ending, declining and leaving tell
// the others, and the media room's token is a pass into the stand-in's media rooms (fake ones
// unless it runs with `--media real`).
#include "realtime_server.h"
#include "stand_call_media.h"
#include "stand_call_messages.h"
#include "stand_calls.h"
#include "stand_chat_access.h"
#include "stand_json.h"
#include "stand_media_rooms.h"
#include "stand_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <functional>

namespace {

using namespace StandJson;
using StandChatAccess::withCaller;

// end() reads answered_at back with this same format to work out the duration, so the two must
// change together.
QString callTimeNowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// A missing or non-array value gives an empty list, so callers can pass "members" of a one-to-one
// call without checking for it.
QList<qint64> callIdsOf(const QJsonValue &list)
{
    QList<qint64> ids;
    for (const QJsonValue &v : list.toArray())
        ids.append(v.toInteger());
    return ids;
}

// Everyone in a session: the caller, the callee or the members rung, and who joined.
QList<qint64> callPartiesOf(const QJsonObject &session)
{
    // The caller always comes first and nobody appears twice. For caller 5, callee 7 and
    // participants 5 and 7 the result is 5, 7. A missing callee_id reads as 0 and is skipped.
    QList<qint64> parties{session.value("caller_id").toInteger()};
    if (const qint64 callee = session.value("callee_id").toInteger(); callee > 0)
        parties.append(callee);
    for (const qint64 id : callIdsOf(session.value("members")) + callIdsOf(session.value("participants")))
        if (!parties.contains(id))
            parties.append(id);
    return parties;
}

// Being rung is enough; the user need not have joined. Someone rung who then leaves still counts,
// because callee_id and members are not changed by leaving.
bool takesPartInCall(const QJsonObject &session, qint64 user)
{
    return callPartiesOf(session).contains(user);
}

// Used both for the push that rings and for the pending-invite answer, so a client that missed the
// push gets the same fields. The session's id goes out under two keys.
QJsonObject callInvitePayload(StandServer &s, const QJsonObject &session)
{
    const qint64 callerId = session.value("caller_id").toInteger();
    const auto caller = s.world().userById(callerId);
    QJsonObject invite{{"action", "invite"},
                       {"session_id", session.value("id")},
                       {"call_id", session.value("id")},
                       {"type", session.value("type")},
                       {"caller", QJsonObject{{"id", callerId}, {"name", caller ? caller->name : QString()}, {"phone", caller ? caller->phone : QString()}}}};
    // These keys are added only when above zero, so a receiver can tell a group call from a
    // one-to-one call by which keys are there.
    for (const char *key : {"callee_id", "conversation_id", "group_id"})
        if (session.value(key).toInteger() > 0)
            invite.insert(key, session.value(key));
    return invite;
}

QJsonObject callSessionPayload(qint64 sessionId, const QString &action)
{
    return QJsonObject{{"action", action}, {"session_id", sessionId}};
}

// Runs act with the signed-in user and the stored session itself, not a copy, so what act inserts
// is kept. Whether the user belongs to the call is not checked here; a handler that depends on it
// must ask takesPartInCall.
StandResponse withCallSession(StandServer &s, const StandRequest &r, const std::function<StandResponse(qint64 user, QJsonObject &session)> &act)
{
    return withCaller(s, r, [&](qint64 user) {
        StandCalls &calls = s.world().calls;
        // This must come before the indexing below, which would otherwise create an empty session
        // for an unknown id.
        if (!calls.sessions.contains(id(r)))
            return StandResponse::error(404, QStringLiteral("Call not found."));
        return act(user, calls.sessions[id(r)]);
    });
}

// The row is written from the given user's side. If 5 calls 7 and only 5 is a participant, the row
// is outgoing for 5 and missed for 7.
QJsonObject callLogRowOf(StandServer &s, const QJsonObject &session, qint64 user)
{
    const qint64 callerId = session.value("caller_id").toInteger();
    QJsonObject log{{"id", session.value("id")},
                    {"type", session.value("type")},
                    {"is_outgoing", callerId == user},
                    {"is_missed", callerId != user && !callIdsOf(session.value("participants")).contains(user)},
                    {"created_at", session.value("created_at")}};
    // Only a call that was answered and then ended has a duration, so for others the key is absent
    // instead of 0.
    if (session.contains("duration"))
        log.insert("duration", session.value("duration"));
    if (const qint64 group = session.value("group_id").toInteger(); group > 0) {
        log.insert("group_id", group);
        const StandChatWorld::Chat *chat = s.world().chats().chat(StandChatWorld::Kind::Group, group);
        // A group that can no longer be found still gets a row, under a general name.
        log.insert("group", QJsonObject{{"id", group}, {"name", chat ? chat->name : QStringLiteral("Group call")}});
    } else {
        // The other person is the callee for the one who called and the caller for anyone else. If
        // that user is unknown, other_user is left out.
        const qint64 other = callerId == user ? session.value("callee_id").toInteger() : callerId;
        if (const auto person = s.world().userById(other))
            log.insert("other_user", QJsonObject{{"id", person->id}, {"name", person->name}, {"phone", person->phone}});
    }
    return log;
}

void installCallsRoutes(StandServer &s)
{
    // This refers to the world's own store. The handlers that capture it run long after this
    // function has returned, so that store has to stay in place as long as the routes are in use.
    StandCalls &calls = s.world().calls;

    s.api("POST", "/calls/start", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 caller) {
            // The result holds either a session or a status with an error body; in the second case
            // nothing has been stored or rung.
            const StandCallWorld::Started started = StandCallWorld::start(s, caller, r.json());
            if (!started.session)
                return StandResponse::json(started.error, started.status);
            return StandResponse::json(QJsonObject{{"status", "success"}, {"session_id", started.session->value("id")}, {"data", *started.session}}, 201);
        });
    });
    s.api("POST", "/calls/{id}/signal", [&s](const StandRequest &r) {
        return withCallSession(s, r, [&](qint64 user, QJsonObject &session) {
            if (!takesPartInCall(session, user))
                return StandResponse::error(403, QStringLiteral("You are not in this call."));
            // The payload is JSON text inside a JSON string, so it is parsed a second time here.
            // Broken text, an array and an empty object all end up empty and get the 422 below.
            const QJsonObject payload = QJsonDocument::fromJson(r.json().value("payload").toString().toUtf8()).object();
            if (payload.isEmpty())
                return StandResponse::error(422, QStringLiteral("The payload field must be a JSON object."));
            // Only a pending call moves to ringing, so a late signal cannot pull an ongoing or
            // ended call back.
            if (payload.value("action").toString() == u"callee-ringing" && session.value("status").toString() == u"pending")
                session.insert("status", "ringing");
            // Once the other side takes the switch, the call is a video call from then on.
            if (payload.value("type").toString() == u"video-upgrade-accepted")
                session.insert("type", "video");
            StandCallWorld::relay(s, session, user, payload);
            return StandResponse::json(QJsonObject{{"status", "success"}});
        });
    });
    s.api("POST", "/calls/{id}/end", [&s](const StandRequest &r) {
        return withCallSession(s, r, [&](qint64 user, QJsonObject &session) {
            QJsonObject ended = callSessionPayload(session.value("id").toInteger(), "ended");
            if (const QString reason = r.json().value("reason").toString(); !reason.isEmpty())
                ended.insert("reason", reason);
            // Ending a call that is already over still answers success, but tells nobody again and
            // leaves the first end time and status alone. Both sides can therefore hang up at the
            // same moment.
            if (StandCalls::isOpen(session))
                StandCallWorld::end(s, session.value("id").toInteger(), user, "ended", ended);
            return StandResponse::json(QJsonObject{{"status", "success"}});
        });
    });
    s.api("POST", "/calls/{id}/decline", [&s](const StandRequest &r) {
        return withCallSession(s, r, [&](qint64 user, QJsonObject &session) {
            if (session.value("group_id").toInteger() > 0)
                return StandResponse::error(422, QStringLiteral("Group calls do not use decline"));
            // Goes through the same closing steps as /end, with "declined" as the final status; a
            // call that is already over is left as it is.
            if (StandCalls::isOpen(session))
                StandCallWorld::end(s, session.value("id").toInteger(), user, "declined", callSessionPayload(session.value("id").toInteger(), "declined"));
            return StandResponse::json(QJsonObject{{"status", "success"}});
        });
    });
    s.api("POST", "/calls/{id}/leave", [&s](const StandRequest &r) {
        return withCallSession(s, r, [&](qint64 user, QJsonObject &session) {
            // Only the participants change. The status stays as it was, so the call remains open
            // for the others until it is ended.
            QJsonArray participants;
            for (const qint64 id : callIdsOf(session.value("participants")))
                if (id != user)
                    participants.append(id);
            session.insert("participants", participants);
            QJsonObject left = callSessionPayload(session.value("id").toInteger(), "participant-left");
            // The user id is sent as text here, unlike the numeric session_id beside it.
            left.insert("user_id", QString::number(user));
            StandCallWorld::relay(s, session, user, left);
            return StandResponse::json(QJsonObject{{"status", "success"}});
        });
    });
    s.api("POST", "/calls/{id}/join-call", [&s](const StandRequest &r) {
        return withCallSession(s, r, [&](qint64 user, QJsonObject &session) {
            if (!StandCalls::isOpen(session))
                return StandResponse::error(410, QStringLiteral("This call has ended."));
            StandCallWorld::join(session, user);
            const qint64 caller = session.value("caller_id").toInteger();
            // For a session marked caller_played, the first other user to join brings the caller
            // into the media room. The caller_in_room mark is set before answerCall, so later
            // joins do not bring the caller in again.
            if (session.value("caller_played").toBool() && user != caller && !session.value("caller_in_room").toBool()) {
                session.insert("caller_in_room", true);
                StandCallMedia::answerCall(s, session.value("id").toInteger(), user, caller);
            }
            return StandResponse::json(QJsonObject{{"status", "success"}});
        });
    });
    s.api("GET", "/calls/{id}/status", [&s](const StandRequest &r) {
        return withCallSession(s, r, [&](qint64, QJsonObject &session) {
            // The same status goes out under two keys, call_status and status.
            return data(QJsonObject{{"session_id", session.value("id")}, {"call_status", session.value("status")}, {"status", session.value("status")}});
        });
    });
    s.api("GET", "/calls/pending-invite", [&s, &calls](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            // Looks for an open call that somebody else started, that includes this user and that
            // the user has not joined. The search stops at the first match in the store's order.
            // as_const keeps the loop from detaching the shared container.
            for (const QJsonObject &session : std::as_const(calls.sessions))
                if (StandCalls::isOpen(session) && session.value("caller_id").toInteger() != user && takesPartInCall(session, user)
                    && !callIdsOf(session.value("participants")).contains(user))
                    return StandResponse::json(QJsonObject{{"status", "success"}, {"invite", callInvitePayload(s, session)}});
            // With nothing waiting, invite is an explicit null, so the key is there either way.
            return StandResponse::json(QJsonObject{{"status", "success"}, {"invite", QJsonValue::Null}});
        });
    });
    s.api("GET", "/calls/join/{code}", [&s, &calls](const StandRequest &r) {
        return withCaller(s, r, [&](qint64) {
            // This only describes the call behind the code; it does not add the user to it. A
            // known code whose call is over gets 410, while a code that matches no session gets
            // 404.
            for (const QJsonObject &session : std::as_const(calls.sessions))
                if (session.value("join_code").toString() == r.params.value(QStringLiteral("code"))) {
                    if (!StandCalls::isOpen(session))
                        return StandResponse::error(410, QStringLiteral("This call has ended."));
                    const auto caller = s.world().userById(session.value("caller_id").toInteger());
                    QJsonObject answer{{"status", "success"}, {"session_id", session.value("id")}, {"type", session.value("type")},
                                       {"caller_name", caller ? caller->name : QString()}};
                    for (const char *key : {"conversation_id", "group_id"})
                        if (session.value(key).toInteger() > 0)
                            answer.insert(key, session.value(key));
                    return StandResponse::json(answer);
                }
            return StandResponse::error(404, QStringLiteral("This call is no longer available."));
        });
    });
    s.api("GET", "/calls", [&s, &calls](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            QList<qint64> ids = calls.sessions.keys();
            // Ids are handed out in rising order, so sorting them downwards puts the newest call
            // first: 1, 3, 2 becomes 3, 2, 1.
            std::sort(ids.begin(), ids.end(), std::greater<>());
            QJsonArray rows;
            for (const qint64 id : ids)
                if (takesPartInCall(calls.sessions.value(id), user))
                    rows.append(callLogRowOf(s, calls.sessions.value(id), user));
            return StandResponse::json(QJsonObject{{"data", rows}});
        });
    });
    s.api("GET", "/calls/config", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64) {
            // Each signed-in user gets this same fixed configuration, with one STUN entry on the
            // local machine and no TURN servers.
            return StandResponse::json(QJsonObject{{"config", QJsonObject{{"stun", QJsonArray{QJsonObject{{"urls", "stun:127.0.0.1:3478"}}}}, {"turn", QJsonArray{}}}}});
        });
    });
    s.api("POST", "/calls/{id}/rate", [&s](const StandRequest &r) {
        return withCallSession(s, r, [&](qint64 user, QJsonObject &session) {
            // A missing rating, or one that is not a whole number such as 4.5, reads as 0 and is
            // refused by the range check.
            const qint64 rating = r.json().value("rating").toInteger();
            if (rating < 1 || rating > 5)
                return StandResponse::error(422, QStringLiteral("The rating must be between 1 and 5."));
            if (!takesPartInCall(session, user))
                return StandResponse::error(403, QStringLiteral("You are not in this call."));
            // This key holds only the latest rating; the ratings array below collects them all.
            session.insert("rating", rating);
            // Every rating is kept whole, by whom it came, as the service stores them.
            QJsonObject stored = r.json();
            // Set after the body is copied, so the signed-in user replaces any user_id the client
            // sent.
            stored.insert("user_id", user);
            QJsonArray ratings = session.value("ratings").toArray();
            ratings.append(stored);
            session.insert("ratings", ratings);
            return StandResponse::json(QJsonObject{{"status", "success"}});
        });
    });
    s.api("GET", "/calls/livekit-token", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            // The query value is percent-decoded in full, so the pass is made for the room's real
            // name. The room is required, while name may be empty.
            const QString room = r.query.queryItemValue("room", QUrl::FullyDecoded);
            if (room.isEmpty())
                return StandResponse::error(422, QStringLiteral("The room field is required."));
            const QString name = r.query.queryItemValue("name", QUrl::FullyDecoded);
            const StandMediaRoomPass pass = StandMediaRooms::passFor(s, room, user, name);
            return data(QJsonObject{{"url", pass.url}, {"token", pass.token}});
        });
    });
}

StandRouteModule callsRoutes(installCallsRoutes);

} // namespace

// Open means exactly these three states. Any other status, such as "ended" or "declined", counts
// as over, and so does a missing one. A new status for a live call has to be added here, or the
// busy checks and the join routes will treat that call as finished.
bool StandCalls::isOpen(const QJsonObject &session)
{
    const QString status = session.value("status").toString();
    return status == u"pending" || status == u"ringing" || status == u"ongoing";
}

// Taking part includes being rung, so a callee whose phone is still ringing already counts as
// busy.
bool StandCalls::userIsInOpenCall(qint64 user) const
{
    return newestOpenSessionOf(user).has_value();
}

std::optional<qint64> StandCalls::newestOpenSessionOf(qint64 user) const
{
    std::optional<qint64> newest;
    // The newest call is the one with the highest id. Keys are compared one by one, so the result
    // does not depend on the order in which the store is walked.
    for (auto it = sessions.cbegin(); it != sessions.cend(); ++it)
        if (isOpen(*it) && takesPartInCall(*it, user) && (!newest || it.key() > *newest))
            newest = it.key();
    return newest;
}

// Checks the request, stores the session, rings the others and returns a copy of it. All refusals
// come before an id is taken, so a refused call leaves no trace. ringBusyCallee lifts only the
// check on the callee; a caller who is already in a call is refused regardless.
StandCallWorld::Started StandCallWorld::start(StandServer &s, qint64 caller, const QJsonObject &body, bool ringBusyCallee)
{
    StandCalls &calls = s.world().calls;
    const auto refuse = [](int status, const QString &message, const QString &code = {}) {
        QJsonObject error{{"message", message}};
        // The code key is added only when a code is given, so most refusals carry just the
        // message.
        if (!code.isEmpty())
            error.insert("code", code);
        return Started{std::nullopt, status, error};
    };
    const QString type = body.value("type").toString();
    if (type != u"voice" && type != u"video")
        return refuse(422, QStringLiteral("The type field must be voice or video."));
    const auto callerUser = s.world().userById(caller);
    // A caller without a phone number is told so by the code caller_phone_required; the message
    // stays empty.
    if (!callerUser || callerUser->phone.trimmed().isEmpty())
        return refuse(422, QString(), QStringLiteral("caller_phone_required"));
    const qint64 groupId = body.value("group_id").toInteger();
    qint64 calleeId = body.value("callee_id").toInteger();
    const qint64 conversationId = body.value("conversation_id").toInteger();
    QJsonArray members;
    // A group id decides the branch: the conversation is then not consulted to find a callee, and
    // the group's other members are the ones rung.
    if (groupId > 0) {
        const StandChatWorld::Chat *group = s.world().chats().chat(StandChatWorld::Kind::Group, groupId);
        if (!group || !group->members.contains(caller))
            return refuse(404, QStringLiteral("Group not found."));
        // The caller is left out of the stored members; callPartiesOf adds the caller back from
        // caller_id.
        for (const qint64 member : group->members)
            if (member != caller)
                members.append(member);
    } else {
        // The conversation is used only when no callee is named. Its member other than the caller
        // becomes the callee: with members 5 and 7 and caller 5, that is 7.
        if (calleeId <= 0 && conversationId > 0) {
            const StandChatWorld::Chat *chat = s.world().chats().chat(StandChatWorld::Kind::Conversation, conversationId);
            if (!chat || !chat->members.contains(caller))
                return refuse(404, QStringLiteral("Conversation not found."));
            for (const qint64 member : chat->members)
                if (member != caller)
                    calleeId = member;
        }
        if (calleeId <= 0 || !s.world().userById(calleeId))
            return refuse(422, QStringLiteral("A callee is required."));
    }
    if (calls.userIsInOpenCall(caller))
        return refuse(409, QStringLiteral("You are already in a call."));
    // This looks at a named callee only. Members of a group are rung even if some of them are in
    // another call.
    if (calleeId > 0 && !ringBusyCallee && calls.userIsInOpenCall(calleeId))
        return refuse(409, QStringLiteral("User is busy on another call."));
    // The current value is used and then raised, so no two sessions started here share an id.
    const qint64 sessionId = calls.nextId++;
    // Id128 gives 32 hex digits without dashes, and the first 12 make the code. The same code ends
    // the call link and is what /calls/join/{code} searches for.
    const QString code = QUuid::createUuid().toString(QUuid::Id128).left(12);
    // The caller is a participant from the start, which keeps their own call from showing as
    // missed.
    QJsonObject session{{"id", sessionId},         {"type", type},
                        {"status", "pending"},     {"caller_id", caller},
                        {"participants", QJsonArray{caller}},
                        {"call_link", s.origin() + QStringLiteral("/calls/join/") + code},
                        {"join_code", code},       {"created_at", callTimeNowText()}};
    // The callee, conversation and group keys are stored only when they apply. Code that reads
    // them relies on a missing key giving 0.
    if (calleeId > 0)
        session.insert("callee_id", calleeId);
    if (conversationId > 0)
        session.insert("conversation_id", conversationId);
    if (groupId > 0) {
        session.insert("group_id", groupId);
        session.insert("members", members);
    }
    // Stored before anyone is rung, so a client that reacts to the invite at once finds the
    // session.
    calls.sessions.insert(sessionId, session);
    const QJsonObject invite = callInvitePayload(s, session);
    for (const qint64 user : callPartiesOf(session))
        if (user != caller)
            StandRealtime::of(s).push(QStringLiteral("private-user.%1").arg(user), QStringLiteral("CallInvite"), invite);
    // This gets the stored session, not the local copy. The result below is then read from the
    // store again, so it shows the session as it stands after this step.
    StandCallMessages::callStarted(s, calls.sessions[sessionId]);
    return Started{calls.sessions.value(sessionId), 201, {}};
}

void StandCallWorld::relay(StandServer &s, const QJsonObject &session, qint64 from, const QJsonObject &payload)
{
    // The payload travels as compact JSON text inside the envelope, the same nesting the signal
    // route takes in, so a receiver parses it twice.
    const QJsonObject envelope{{"payload", QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))}};
    // A group has one shared call channel, so a single push serves all its listeners and the
    // sender is not filtered out.
    if (const qint64 group = session.value("group_id").toInteger(); group > 0) {
        StandRealtime::of(s).push(QStringLiteral("private-group.%1.call").arg(group), QStringLiteral("CallSignal"), envelope);
        return;
    }
    // Without a group each party has a channel of their own, and the sender's is skipped.
    for (const qint64 user : callPartiesOf(session))
        if (user != from)
            StandRealtime::of(s).push(QStringLiteral("private-call.%1").arg(user), QStringLiteral("CallSignal"), envelope);
}

// Changes only the object it is given, so callers must pass the stored session for the join to
// last. Joining twice adds no second entry.
void StandCallWorld::join(QJsonObject &session, qint64 user)
{
    QJsonArray participants = session.value("participants").toArray();
    if (!callIdsOf(participants).contains(user))
        participants.append(user);
    session.insert("participants", participants);
    session.insert("status", "ongoing");
    // Set once, by the first person other than the caller, so the duration counts from the first
    // answer and later joins do not restart it.
    if (user != session.value("caller_id").toInteger() && !session.contains("answered_at"))
        session.insert("answered_at", callTimeNowText());
}

// Closes a session for good: records the end, tells the others, then updates the call messages and
// the media room. The id must belong to a stored session, because indexing would create an empty
// one. The routes here ask isOpen first, since a second run would overwrite the end time and tell
// everyone again.
void StandCallWorld::end(StandServer &s, qint64 sessionId, qint64 by, const QString &status, const QJsonObject &payload)
{
    QJsonObject &session = s.world().calls.sessions[sessionId];
    const QDateTime endedAt = QDateTime::currentDateTimeUtc();
    session.insert("status", status);
    session.insert("ended_at", endedAt.toString(Qt::ISODateWithMs));
    // Whole seconds from the first answer to the end, so 65.7 seconds is stored as 65. The lower
    // bound of 0 covers a clock that was set back during the call. A call nobody answered gets no
    // duration.
    if (session.contains("answered_at"))
        session.insert("duration", std::max<qint64>(0, QDateTime::fromString(session.value("answered_at").toString(), Qt::ISODateWithMs).secsTo(endedAt)));
    // On a group's call channel the end tells how long the call lasted, for the group's call cards.
    QJsonObject told = payload;
    if (session.value("group_id").toInteger() > 0 && session.contains("duration"))
        told.insert("duration", session.value("duration"));
    // By now the session has its final status, end time and duration, so callEnded and leaveCall
    // see a finished call.
    relay(s, session, by, told);
    StandCallMessages::callEnded(s, session);
    StandCallMedia::leaveCall(s, session);
}
