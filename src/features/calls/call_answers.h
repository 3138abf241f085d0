#pragma once

#include "features/calls/chat_call_gateway.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// The service's answers to the call requests, read on their own: each takes an answer's body as
// it came (any JSON) and gives what the gateway acts on. Pure.

// The words of the service in an answer or an error body ("message", trimmed); empty without.
[[nodiscard]] QString callServiceMessage(const QJsonValue &body);

// Whether the service's words say the call is over ("no longer", "ended", "not available").
[[nodiscard]] bool callServiceSaysCallIsOver(const QString &message);

// GET /calls/join/{code}: the session joined, or the failure to show (the service's words, else
// "Failed to join call"). A join holds when the answer says "status": "success" and has a session
// id (an integer or numeric text, in the answer or under "data").
struct CallJoinAnswer {
    std::optional<qint64> sessionId;
    QString failure; // empty when joined
};
[[nodiscard]] CallJoinAnswer readCallJoinAnswer(const QJsonValue &body);

// GET /calls/{id}/status: the status, none when the answer carries none.
[[nodiscard]] std::optional<QString> readCallSessionStatus(const QJsonValue &body);

// POST /calls/start: the session created ("status" "pending" and an empty link when absent);
// none without an id.
[[nodiscard]] std::optional<CallSession> readStartedCallSession(const QJsonValue &body);

// GET /calls/livekit-token: the media room's address and key (empty when absent).
[[nodiscard]] LiveKitTokenResult readLiveKitToken(const QJsonValue &body);
