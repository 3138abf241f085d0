#pragma once

#include "core/async/exceptions.h"
#include "core/models/message_parts.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The current call of this device, as the service created it.
struct CallSession {
    qint64 id = 0;
    QString status{}; // "pending" when created
    QString callLink{};
    qint64 callerId = 0; // 0 for a call placed here
    std::optional<qint64> calleeId = std::nullopt;
    std::optional<qint64> groupId = std::nullopt;
    std::optional<qint64> conversationId = std::nullopt;
    QString type = QStringLiteral("voice"); // or "video"
};

// Where the media room of a call is and the key to it.
struct LiveKitTokenResult {
    QString url;
    QString token;
};

// The in-call screen of an outgoing call.
struct OutgoingCallScreen {
    qint64 sessionId = 0;
    std::optional<QString> peerAvatarUrl;
    QString peerName;
    QString roomName;
    QString token;
    QString serverUrl;
    bool isVideo = false;
    std::optional<qint64> conversationId;
    std::optional<qint64> groupId;
};

// A call that could not start, with the words to show the user (the service's own answer, such
// as a busy callee or a missing phone number, or the local refusal of a second call).
class CallStartException : public CorvessaException {
public:
    using CorvessaException::CorvessaException;
};

// What the chat views and their call cards ask of the calls feature. The chat side only names a
// call (its link, its session); how a call is joined and shown belongs to the calls feature.
class ChatCallGateway {
public:
    virtual ~ChatCallGateway() = default;

    // Joins the call behind a call message's link with a copy of its call data, and completes
    // when the call it opened is over. A failure is thrown as a CorvessaException whose text is
    // meant for the user (empty when there is nothing better than a generic apology); a link the
    // service calls over is remembered as a dismissed dead call first.
    [[nodiscard]] virtual QCoro::Task<> joinCallFromChatLink(QString callLink, CallCard call) = 0;

    // GET /calls/{id}/status: the session's status as the service reports it (none when the
    // answer carries none). A failed request is thrown (ApiException).
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> fetchCallSessionStatus(qint64 sessionId) = 0;

    // Starts a call ("voice" or "video") and keeps its session as the current one. Only without a
    // call under way, else CallStartException "Please end your current call before starting a new
    // one"; a refusal of the service is a CallStartException with its message.
    [[nodiscard]] virtual QCoro::Task<> startCall(QString type, std::optional<qint64> calleeId, std::optional<qint64> conversationId,
                                                  std::optional<qint64> groupId) = 0;
    // The call set up here, none when there is none.
    [[nodiscard]] virtual std::optional<CallSession> currentSession() const = 0;
    // A call is set up here and not over.
    [[nodiscard]] virtual bool userIsBusyInCall() const = 0;
    // While busy, asks the service about the current session and forgets it when the service
    // reports it over (or it has no id); a failed request keeps it. Never fails.
    [[nodiscard]] virtual QCoro::Task<> reconcileLocalCallStateWithServer() = 0;
    // GET /calls/livekit-token for `roomName`, this user named in the room as their profile
    // names them (the other side sees that name on their tile). Failures are thrown.
    [[nodiscard]] virtual QCoro::Task<LiveKitTokenResult> fetchRoomToken(QString roomName) = 0;
    // Shows the caller's in-call screen; completes when it is closed.
    [[nodiscard]] virtual QCoro::Task<> pushLiveKitCallScreenOnRoot(OutgoingCallScreen screen) = 0;
    // Ends the call set up here: forgets it at once, so the user is free to call again, then asks
    // the service to end it (POST /calls/{id}/end); a refused request is only logged. Nothing
    // happens without a call. Never fails.
    [[nodiscard]] virtual QCoro::Task<> endCurrentCall() = 0;
};
