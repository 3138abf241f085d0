#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

// What the chat views and their call cards ask of the calls feature. The chat side only names a
// call (its link, its session); how a call is joined and shown belongs to the calls feature.
class ChatCallGateway {
public:
    virtual ~ChatCallGateway() = default;

    // Joins the call behind a call message's link with a copy of its call data, and completes
    // when the call it opened is over. A failure is thrown as a CorvessaException whose text is
    // meant for the user (empty when there is nothing better than a generic apology); a link the
    // service calls over is remembered as a dismissed dead call first.
    [[nodiscard]] virtual QCoro::Task<> joinCallFromChatLink(QString callLink, QJsonObject callData) = 0;

    // GET /calls/{id}/status: the session's status as the service reports it (none when the
    // answer carries none). A failed request is thrown (ApiException).
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> fetchCallSessionStatus(qint64 sessionId) = 0;
};

// The program's gateway, on the REST client; tests override it with FakeChatCallGateway.
extern const Provider<ChatCallGateway> chatCallGatewayProvider;
