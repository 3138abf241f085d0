#pragma once

#include "features/calls/chat_call_gateway.h"

class ApiService;
class DismissedDeadCalls;

// The gateway on the REST client: the session status, and the join request of a call link
// (GET /calls/join/{code}, which must answer "success" with a session id).
class ApiChatCallGateway final : public ChatCallGateway {
public:
    ApiChatCallGateway(ApiService &api, DismissedDeadCalls &dismissed) : _api(api), _dismissed(dismissed) {}

    QCoro::Task<> joinCallFromChatLink(QString callLink, QJsonObject callData) override;
    QCoro::Task<std::optional<QString>> fetchCallSessionStatus(qint64 sessionId) override;
    QCoro::Task<> startCall(QString type, std::optional<qint64> calleeId, std::optional<qint64> conversationId, std::optional<qint64> groupId) override;
    std::optional<CallSession> currentSession() const override { return _session; }
    bool userIsBusyInCall() const override;
    QCoro::Task<> reconcileLocalCallStateWithServer() override;
    QCoro::Task<LiveKitTokenResult> fetchToken(QString displayName, QString roomName) override;
    // The in-call screen comes with the calls feature: until then the call is only set up with
    // the service, and this completes at once.
    QCoro::Task<> pushLiveKitCallScreenOnRoot(OutgoingCallScreen screen) override;

private:
    ApiService &_api;
    DismissedDeadCalls &_dismissed;
    std::optional<CallSession> _session;
};
