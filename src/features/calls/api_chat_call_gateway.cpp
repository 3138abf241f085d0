#include "features/calls/api_chat_call_gateway.h"

#include "core/api/api_exception.h"
#include "core/api/api_service.h"
#include "features/calls/call_answers.h"
#include "features/calls/call_data.h"
#include "features/calls/dismissed_dead_calls.h"

#include <QDebug>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcChatCalls, "corvessa.calls")

QCoro::Task<> ApiChatCallGateway::joinCallFromChatLink(QString callLink, CallCard call)
{
    const std::optional<QString> code = joinCodeFromCallLink(callLink, _dismissed.webOrigin());
    if (!code)
        throw CorvessaException(QStringLiteral("Invalid call link format"));
    QString failure;
    std::optional<qint64> sessionId;
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/calls/join/") + QString::fromUtf8(QUrl::toPercentEncoding(*code)));
        const CallJoinAnswer answer = readCallJoinAnswer(response.data);
        sessionId = answer.sessionId;
        failure = answer.failure;
    } catch (const ApiException &e) {
        failure = callServiceMessage(e.body());
        if (failure.isEmpty())
            failure = e.message();
    }
    if (!failure.isEmpty()) {
        if (callServiceSaysCallIsOver(failure))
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
    co_return readCallSessionStatus(response.data);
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
        const QString message = callServiceMessage(e.body());
        if (e.hasResponse() && !message.isEmpty())
            throw CallStartException(message);
        throw;
    }
    std::optional<CallSession> session = readStartedCallSession(response.data);
    if (!session)
        throw CorvessaException(QStringLiteral("The call has no session"));
    _session = std::move(session);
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
    co_return readLiveKitToken(response.data);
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
