#pragma once

#include <QHash>
#include <QJsonObject>

#include <optional>

class StandServer;

// The call world of the stand-in (routes_calls): sessions by id, each a JSON object with id,
// type, status ("pending", "ringing", "ongoing", "ended", "declined", "busy"), caller_id,
// callee_id (one to one) or group_id with the members rung, conversation_id, participants (who
// joined the call), call_link, join_code, created_at (UTC), answered_at, ended_at, duration,
// message_id (its started call message) and media_people (whom the stand-in plays in the room). Kept as JSON so the world
// file saves and restores them unchanged.
struct StandCalls {
    QHash<qint64, QJsonObject> sessions;
    qint64 nextId = 501;

    // A session still going on (not ended, declined or busy).
    [[nodiscard]] static bool isOpen(const QJsonObject &session);
    // Whether `user` takes part in an open session (as caller, callee, participant or rung member).
    [[nodiscard]] bool userIsInOpenCall(qint64 user) const;
    // The newest open session `user` takes part in.
    [[nodiscard]] std::optional<qint64> newestOpenSessionOf(qint64 user) const;
};

namespace StandCallWorld {
// Starts a session from `caller` as the service does (the invite pushed to the callee or the
// group's members); the session, or the refusal's status and message. A busy callee is refused
// with 409 unless `ringBusyCallee` (a person calling rings a busy user's phone all the same).
struct Started {
    std::optional<QJsonObject> session;
    int status = 0;
    QJsonObject error;
};
Started start(StandServer &s, qint64 caller, const QJsonObject &body, bool ringBusyCallee = false);
// Sends a call payload to everyone in the session but `from`: "CallSignal" {payload} on
// "private-call.<user>", or on "private-group.<g>.call" for a group call.
void relay(StandServer &s, const QJsonObject &session, qint64 from, const QJsonObject &payload);
// `user` joins the session's call (answers it, or joins a group call): a participant from then
// on, the call ongoing, and the first answer by anyone but the caller kept as "answered_at", from
// which the call's duration counts.
void join(QJsonObject &session, qint64 user);
// Ends the session (status, ended_at, and the seconds since the first answer as "duration"),
// tells the others (with that "duration" on a group's call channel), leaves the call's messages in its chat and takes the people the stand-in
// played out of its media room.
void end(StandServer &s, qint64 sessionId, qint64 by, const QString &status, const QJsonObject &payload);
// The newest open call of the signed-in user (the last token the stand-in saw) and who plays its
// other side; none when nobody is signed in or the user is in no call.
struct ClientCall {
    qint64 sessionId = 0;
    qint64 client = 0;
    qint64 other = 0;
};
std::optional<ClientCall> clientCall(StandServer &s);
} // namespace StandCallWorld
