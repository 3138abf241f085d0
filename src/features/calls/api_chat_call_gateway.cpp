#include "features/calls/api_chat_call_gateway.h"

#include "core/api/api_exception.h"
#include "core/api/api_service.h"
#include "core/json/json_reader.h"
#include "features/calls/call_data.h"
#include "features/calls/dismissed_dead_calls.h"

#include <QDebug>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcChatCalls, "corvessa.calls")

namespace {

// The service's words for a call that is over.
bool saysCallIsOver(const QString &message)
{
    const QString lower = message.toLower();
    return lower.contains(QStringLiteral("no longer")) || lower.contains(QStringLiteral("ended")) || lower.contains(QStringLiteral("not available"));
}

QString serviceMessage(const QJsonValue &body)
{
    return Json::asText(body.toObject().value(QStringLiteral("message"))).value_or(QString()).trimmed();
}

} // namespace

QCoro::Task<> ApiChatCallGateway::joinCallFromChatLink(QString callLink, QJsonObject callData)
{
    const std::optional<QString> code = joinCodeFromCallLink(callLink, _dismissed.webOrigin());
    if (!code)
        throw CorvessaException(QStringLiteral("Invalid call link format"));
    QString failure;
    std::optional<qint64> sessionId;
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/calls/join/") + QString::fromUtf8(QUrl::toPercentEncoding(*code)));
        const QJsonObject body = response.data.toObject();
        const QJsonObject payload = Json::unwrapDataObject(response.data);
        sessionId = Json::lenientInt(payload.value(QStringLiteral("session_id")));
        if (body.value(QStringLiteral("status")).toString() != u"success" || !sessionId) {
            failure = serviceMessage(response.data);
            if (failure.isEmpty())
                failure = QStringLiteral("Failed to join call");
        }
    } catch (const ApiException &e) {
        failure = serviceMessage(e.body());
        if (failure.isEmpty())
            failure = e.message();
    }
    if (!failure.isEmpty()) {
        if (saysCallIsOver(failure))
            _dismissed.remember(callLink, callData);
        throw CorvessaException(failure);
    }
    // The media room and the in-call screen come with the calls feature; until then the join is
    // only confirmed with the service.
    qCDebug(lcChatCalls) << "Joined call session" << *sessionId;
}

QCoro::Task<std::optional<QString>> ApiChatCallGateway::fetchCallSessionStatus(qint64 sessionId)
{
    const ApiResponse response = co_await _api.get(QStringLiteral("/calls/%1/status").arg(sessionId));
    co_return Json::asText(Json::unwrapDataObject(response.data).value(QStringLiteral("status")));
}
