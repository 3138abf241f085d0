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

private:
    ApiService &_api;
    DismissedDeadCalls &_dismissed;
};
