#pragma once

#include "features/calls/chat_call_gateway.h"

#include <QObject>

#include <functional>

class CallManager;
class CallRepository;
class CallScreenNavigator;
class DismissedDeadCalls;
class LiveKitCallService;
class LiveKitTokenService;

// The gateway of the chat views onto the calls feature. The call manager owns the one current
// call (its session and state) and the repository speaks to the service; this only joins the
// two for the chat side. The call it starts or joins is published in `started` for the call bar
// until the manager reports it ended. Everything given must outlive it.
class ApiChatCallGateway final : public ChatCallGateway {
public:
    struct Deps {
        CallManager &manager;
        CallRepository &repository;
        LiveKitTokenService &tokens;
        LiveKitCallService &activeCall;
        DismissedDeadCalls &dismissed;
        StartedCall &started;
        // Opens the in-call screens; none (a test's bare gateway) leaves the call in the call bar.
        CallScreenNavigator *screens = nullptr;
        // The signed-in user's profile name once the profile has loaded; empty when it cannot.
        std::function<QCoro::Task<QString>()> userName{};
    };
    explicit ApiChatCallGateway(Deps deps);

    // GET /calls/join/{code}, then join-call; the joined session becomes the manager's current
    // call (connecting, this device the callee), so the next invite does not clear it, and its
    // in-call screen opens.
    QCoro::Task<> joinCallFromChatLink(QString callLink, CallCard call) override;
    QCoro::Task<std::optional<QString>> fetchCallSessionStatus(qint64 sessionId) override;
    QCoro::Task<> startCall(QString type, std::optional<qint64> calleeId, std::optional<qint64> conversationId, std::optional<qint64> groupId) override;
    std::optional<CallSession> currentSession() const override;
    bool userIsBusyInCall() const override;
    QCoro::Task<> reconcileLocalCallStateWithServer() override;
    QCoro::Task<LiveKitTokenResult> fetchRoomToken(QString roomName) override;
    // Opens the caller's in-call screen on the root navigator; the call is also shown in the call
    // bar (`started`) until it ends.
    QCoro::Task<> pushLiveKitCallScreenOnRoot(OutgoingCallScreen screen) override;
    QCoro::Task<> endCurrentCall() override;

private:
    // Ends what is left of a call the service no longer knows: the held room, then the manager's
    // state, without a request.
    QCoro::Task<> clearOrphanedLocalCallLayers();

    Deps _deps;
    QObject _context; // dies with the gateway: the manager's notices stop reaching it
};
