#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The small JSON payloads that coordinate a call over the realtime link. The service pushes
// "CallInvite" (the invite itself) on the user's channel and "CallSignal" (an envelope whose
// `payload` is a map or the JSON text of one) on the call channels; this client posts its own
// signals to POST /calls/{id}/signal, which relays them to the other side.
//
// Readers take what came from outside as it came; none of them throws.
class CallSignalPayload {
public:
    // A "CallSignal" event's data (a map, or the JSON text of one) read to its payload. The
    // failure names what was wrong (not JSON, no `payload`, a `payload` of another kind) for the
    // reader's one log line.
    struct Read;
    [[nodiscard]] static Read fromEvent(const QJsonValue &eventData);
    // A payload map as it is (a "CallInvite" or a payload already taken out of its envelope).
    [[nodiscard]] static CallSignalPayload fromMap(QJsonObject map) { return CallSignalPayload(std::move(map)); }

    [[nodiscard]] const QJsonObject &map() const { return _map; }
    // `action` and `type` as exact texts; empty when absent or not text.
    [[nodiscard]] QString action() const;
    [[nodiscard]] QString type() const;
    [[nodiscard]] QString reason() const;
    // `session_id` as an integer (an integer, a number truncated, a trimmed decimal text); none
    // when absent or unreadable ("abc").
    [[nodiscard]] std::optional<qint64> sessionId() const;
    // `user_id` of "participant-left", read the same way.
    [[nodiscard]] std::optional<qint64> userId() const;

    // The one text for the caller when the other side ended the call: "Call declined" for a
    // decline, "No answer" for reason "no_answer", "The call ended" once answered, else "They
    // couldn't take the call (declined, busy, or offline).".
    [[nodiscard]] QString callerMessageForCallEnd(bool answered) const;

    // The JSON text of the signals this client sends: flat maps of texts, keys in the order the
    // service and the other clients read them in (the session id as decimal text).
    [[nodiscard]] static QString calleeRinging(qint64 sessionId);
    [[nodiscard]] static QString liveKitJoined(qint64 sessionId);
    // "video-upgrade-request" (with `requester_name` unless it is empty), "-accepted", "-declined".
    [[nodiscard]] static QString videoSwitch(const QString &type, qint64 sessionId, const QString &requesterName = {});

private:
    explicit CallSignalPayload(QJsonObject map) : _map(std::move(map)) {}

    QJsonObject _map;
};

struct CallSignalPayload::Read {
    std::optional<CallSignalPayload> payload;
    QString failure;
};

// Compact JSON text of a flat map of texts, keys in the given order (QJsonObject sorts them).
[[nodiscard]] QString orderedJsonText(const QList<QPair<QString, QString>> &entries);
