#pragma once

#include "features/calls/chat_call_gateway.h"

class ApiService;
class DismissedDeadCalls;

// The gateway on the REST client: the session status, and the join request of a call link
// (GET /calls/join/{code}, which must answer "success" with a session id). The call it starts is
// published in `started` for the call bar.
class ApiChatCallGateway final : public ChatCallGateway {
public:
    ApiChatCallGateway(ApiService &api, DismissedDeadCalls &dismissed, StartedCall &started) : _api(api), _dismissed(dismissed), _started(started) {}

    QCoro::Task<> joinCallFromChatLink(QString callLink, CallCard call) override;
    QCoro::Task<std::optional<QString>> fetchCallSessionStatus(qint64 sessionId) override;
    QCoro::Task<> startCall(QString type, std::optional<qint64> calleeId, std::optional<qint64> conversationId, std::optional<qint64> groupId) override;
    std::optional<CallSession> currentSession() const override { return _session; }
    bool userIsBusyInCall() const override;
    QCoro::Task<> reconcileLocalCallStateWithServer() override;
    QCoro::Task<LiveKitTokenResult> fetchToken(QString displayName, QString roomName) override;
    // The in-call screen comes with the calls feature: until then the call is set up with the
    // service and shown in the call bar (`started`), and this completes at once.
    QCoro::Task<> pushLiveKitCallScreenOnRoot(OutgoingCallScreen screen) override;
    QCoro::Task<> endCurrentCall() override;

private:
    // The session is over here: the call bar goes with it.
    void forgetSession();

    ApiService &_api;
    DismissedDeadCalls &_dismissed;
    StartedCall &_started;
    std::optional<CallSession> _session;
};
