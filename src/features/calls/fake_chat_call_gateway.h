#pragma once

#include "core/async/exceptions.h"
#include "features/calls/chat_call_gateway.h"

#include <QHash>
#include <QList>


// Records every join and status request; statuses come from a table (a session missing from it
// fails like an unreachable service), a join fails with `joinFailure` when it is set.
class FakeChatCallGateway final : public ChatCallGateway {
public:
    struct Join {
        QString callLink;
        QJsonObject callData;
    };

    QCoro::Task<> joinCallFromChatLink(QString callLink, QJsonObject callData) override
    {
        joins.append({callLink, callData});
        if (joinFailure)
            throw CorvessaException(*joinFailure);
        co_return;
    }

    QCoro::Task<std::optional<QString>> fetchCallSessionStatus(qint64 sessionId) override
    {
        statusRequests.append(sessionId);
        if (!statuses.contains(sessionId))
            throw CorvessaException(QStringLiteral("Failed to fetch call status: unreachable"));
        co_return statuses.value(sessionId);
    }

    QList<Join> joins;
    QList<qint64> statusRequests;
    QHash<qint64, std::optional<QString>> statuses;
    std::optional<QString> joinFailure;
};
