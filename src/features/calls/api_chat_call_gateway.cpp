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

QCoro::Task<> ApiChatCallGateway::joinCallFromChatLink(QString callLink, CallCard call)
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
            _dismissed.remember(callLink, call);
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

QCoro::Task<> ApiChatCallGateway::startCall(QString type, std::optional<qint64> calleeId, std::optional<qint64> conversationId,
                                            std::optional<qint64> groupId)
{
    if (userIsBusyInCall())
        throw CallStartException(QStringLiteral("Please end your current call before starting a new one"));
    QJsonObject body{{QStringLiteral("type"), type}};
    if (calleeId)
        body.insert(QStringLiteral("callee_id"), *calleeId);
    if (conversationId)
        body.insert(QStringLiteral("conversation_id"), *conversationId);
    if (groupId)
        body.insert(QStringLiteral("group_id"), *groupId);
    ApiResponse response;
    try {
        response = co_await _api.post(QStringLiteral("/calls/start"), body);
    } catch (const ApiException &e) {
        const QString message = serviceMessage(e.body());
        if (e.hasResponse() && !message.isEmpty())
            throw CallStartException(message);
        throw;
    }
    const QJsonObject session = Json::unwrapDataObject(response.data);
    const std::optional<qint64> id = Json::lenientInt(session.value(QStringLiteral("id")));
    if (!id)
        throw CorvessaException(QStringLiteral("The call has no session"));
    _session = CallSession{*id, Json::asText(session.value(QStringLiteral("status"))).value_or(QStringLiteral("pending")),
                           Json::asText(session.value(QStringLiteral("call_link"))).value_or(QString())};
}

bool ApiChatCallGateway::userIsBusyInCall() const
{
    return _session && !isTerminalCallStatus(_session->status);
}

QCoro::Task<> ApiChatCallGateway::reconcileLocalCallStateWithServer()
{
    if (!userIsBusyInCall())
        co_return;
    if (_session->id <= 0) {
        forgetSession();
        co_return;
    }
    const qint64 sessionId = _session->id;
    std::optional<QString> status;
    try {
        status = co_await fetchCallSessionStatus(sessionId);
    } catch (...) {
        co_return; // unknown: the local call stands
    }
    if (_session && _session->id == sessionId && isTerminalCallStatus(status))
        forgetSession();
}

void ApiChatCallGateway::forgetSession()
{
    _session.reset();
    if (_started.value())
        _started.set(std::nullopt);
}

QCoro::Task<LiveKitTokenResult> ApiChatCallGateway::fetchToken(QString displayName, QString roomName)
{
    const QueryParameters query{qMakePair(QStringLiteral("room"), roomName), qMakePair(QStringLiteral("name"), displayName)};
    const ApiResponse response = co_await _api.get(QStringLiteral("/calls/livekit-token"), query);
    const QJsonObject answer = Json::unwrapDataObject(response.data);
    co_return LiveKitTokenResult{Json::asText(answer.value(QStringLiteral("url"))).value_or(QString()),
                                 Json::asText(answer.value(QStringLiteral("token"))).value_or(QString())};
}

QCoro::Task<> ApiChatCallGateway::pushLiveKitCallScreenOnRoot(OutgoingCallScreen screen)
{
    qCDebug(lcChatCalls) << "Outgoing call screen for session" << screen.sessionId;
    _started.set(std::move(screen));
    co_return;
}

QCoro::Task<> ApiChatCallGateway::endCurrentCall()
{
    const std::optional<CallSession> ending = _session;
    forgetSession();
    if (!ending || ending->id <= 0)
        co_return;
    try {
        co_await _api.post(QStringLiteral("/calls/%1/end").arg(ending->id));
    } catch (...) {
        qCDebug(lcChatCalls).noquote() << QStringLiteral("Error ending call: ") + describeException(std::current_exception());
    }
}
