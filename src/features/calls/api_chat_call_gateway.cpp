/*
 * Carries out call actions for the chat by combining local call state with the service's answers.
 * A join turns the link into a code, asks the repository, accepts the session, hands it to the
 * manager, publishes it in `started` and then opens a screen if there is a navigator. Two local
 * layers can hold a call, the manager and the active room, and either one makes the user busy.
 * Reconciling asks the service about that call and clears both layers once it is over. `started`
 * is emptied when the manager reports Ended or the chat ends the call.
 */
#include "features/calls/api_chat_call_gateway.h"

#include "core/json/json_reader.h"
#include "features/calls/call_answers.h"
#include "features/calls/call_data.h"
#include "features/calls/call_manager.h"
#include "features/calls/call_repository.h"
#include "features/calls/dismissed_dead_calls.h"
#include "features/calls/live_kit_call_service.h"
#include "features/calls/ui/call_navigation.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcChatCalls, "corvessa.calls")

namespace {

// A status the busy check counts as a call still going on (compared exactly); none counts too.
bool serverCallStatusIsStillOpen(const std::optional<QString> &status)
{
    // A word outside this list makes the reconcile step drop the local call, so a new status for a
    // running call has to be added here. "ringing" counts as open here, although
    // serverCallStatusIsJoinable does not accept it.
    static const QStringList open = {QStringLiteral("active"), QStringLiteral("pending"), QStringLiteral("calling"), QStringLiteral("ringing"),
                                     QStringLiteral("ongoing")};
    return !status || open.contains(*status);
}

} // namespace

ApiChatCallGateway::ApiChatCallGateway(Deps deps) : _deps(deps)
{
    // `_context` is the receiver, so the connection is cut when it is destroyed and the lambda
    // cannot run with a dangling `this`.
    QObject::connect(&_deps.manager, &CallManager::stateChanged, &_context, [this](CallState state) {
        if (state == CallState::Ended && _deps.started.value())
            _deps.started.set(std::nullopt);
    });
}

QCoro::Task<> ApiChatCallGateway::joinCallFromChatLink(QString callLink, CallCard call)
{
    const std::optional<QString> code = joinCodeFromCallLink(callLink, _deps.dismissed.webOrigin());
    if (!code)
        throw CorvessaException(QStringLiteral("Invalid call link format"));
    QJsonObject answer;
    try {
        answer = co_await _deps.repository.joinCall(*code);
    } catch (const CallJoinException &e) {
        // Only a refusal whose words say the call is over marks the link as dead; after another
        // refusal the same link can be tried again. Exceptions of other types pass through
        // unchanged.
        if (callServiceSaysCallIsOver(e.message()))
            _deps.dismissed.remember(callLink, call);
        throw CorvessaException(e.message());
    }
    const CallJoinAnswer joined = readCallJoinAnswer(answer);
    if (!joined.failure.isEmpty())
        throw CorvessaException(joined.failure);
    // An empty failure guarantees a session id, because readCallJoinAnswer fills in a failure when
    // the id is missing.
    const qint64 sessionId = *joined.sessionId;
    // Accepting comes before any local change: if it throws, the manager and `started` are still
    // as they were.
    co_await _deps.repository.acceptIncomingCallSession(sessionId);
    CallSession session;
    session.id = sessionId;
    session.status = QStringLiteral("active");
    session.callLink = callLink;
    session.groupId = Json::lenientInt(answer.value(QStringLiteral("group_id")));
    session.conversationId = Json::lenientInt(answer.value(QStringLiteral("conversation_id")));
    // The answer's type wins, then the card's, then "voice". Only the exact text "video" makes it
    // a video call below.
    session.type = Json::asText(answer.value(QStringLiteral("type"))).value_or(call.type.value_or(QStringLiteral("voice")));
    _deps.manager.adoptIncomingSession(session, CallState::Connecting);
    const QString callerName = Json::asText(answer.value(QStringLiteral("caller_name"))).value_or(QString()).trimmed();
    OutgoingCallScreen screen;
    screen.sessionId = sessionId;
    // A blank caller name was trimmed to empty, so it also falls back to the generic titles.
    screen.peerName = !callerName.isEmpty() ? callerName : (session.groupId ? QStringLiteral("Group call") : QStringLiteral("Call"));
    // Session 57 gives the room "call_57".
    screen.roomName = QStringLiteral("call_%1").arg(sessionId);
    screen.isVideo = session.type == u"video";
    screen.conversationId = session.conversationId;
    screen.groupId = session.groupId;
    _deps.started.set(screen);
    qCDebug(lcChatCalls) << "Joined call session" << sessionId;
    // Without a navigator the join is already complete: the manager holds the session and
    // `started` shows it.
    if (!_deps.screens)
        co_return;
    LiveKitCallScreenInputs in;
    in.roomName = screen.roomName;
    in.isVideoCall = screen.isVideo;
    in.sessionId = sessionId;
    in.peerName = screen.peerName;
    in.peerAvatar = Json::asText(answer.value(QStringLiteral("caller_avatar")));
    in.groupId = session.groupId;
    in.conversationId = session.conversationId;
    // No token is passed in these inputs, so the screen is told to fetch one when it connects.
    in.fetchTokenOnConnect = true;
    _deps.screens->pushCallScreen(in, QStringLiteral("LiveKitCallScreen(join)"));
}

QCoro::Task<std::optional<QString>> ApiChatCallGateway::fetchCallSessionStatus(qint64 sessionId)
{
    return _deps.repository.requestCallSessionStatus(sessionId);
}

QCoro::Task<> ApiChatCallGateway::startCall(QString type, std::optional<qint64> calleeId, std::optional<qint64> conversationId,
                                            std::optional<qint64> groupId)
{
    // Looks at the held room only, and throws before the manager is asked to start anything.
    if (_deps.activeCall.activeCall())
        throw CallStartException(QStringLiteral("Please end your current call before starting a new one"));
    co_await _deps.manager.startCall(type, calleeId, conversationId, groupId);
}

std::optional<CallSession> ApiChatCallGateway::currentSession() const
{
    return _deps.manager.currentSession();
}

bool ApiChatCallGateway::userIsBusyInCall() const
{
    return _deps.activeCall.activeCall().has_value() || _deps.manager.isBusy();
}

QCoro::Task<> ApiChatCallGateway::reconcileLocalCallStateWithServer()
{
    CallManager &manager = _deps.manager;
    // An incoming call that is still ringing is left alone, without asking the service.
    if (!manager.isCaller() && manager.state() == CallState::Ringing)
        co_return;
    if (!userIsBusyInCall())
        co_return;
    // The session to ask about: the held call's first (it is the one with media), else the
    // manager's. Only a call neither knows a session of is an orphan without asking.
    std::optional<qint64> sessionId;
    // A held call with an id of 0 or less has no usable session, so the manager's session is asked
    // about instead.
    if (const std::optional<LiveKitCallInfo> &held = _deps.activeCall.activeCall(); held && held->sessionId > 0)
        sessionId = held->sessionId;
    else if (manager.currentSession())
        sessionId = manager.currentSession()->id;
    if (!sessionId) {
        co_await clearOrphanedLocalCallLayers();
        co_return;
    }
    std::optional<QString> status;
    try {
        status = co_await _deps.repository.requestCallSessionStatus(*sessionId);
    } catch (...) {
        qCDebug(lcChatCalls).noquote() << QStringLiteral("reconcileCallState: status fetch failed, keeping local busy: ")
                                              + describeException(std::current_exception());
        // A failed request says nothing about the call, so a lost connection must not end one that
        // may still be running.
        co_return;
    }
    if (serverCallStatusIsStillOpen(status))
        co_return;
    qCDebug(lcChatCalls).noquote() << QStringLiteral("reconcileCallState: server says session %1 ended (%2)").arg(*sessionId).arg(status.value_or(QString()));
    co_await clearOrphanedLocalCallLayers();
}

QCoro::Task<> ApiChatCallGateway::clearOrphanedLocalCallLayers()
{
    // The manager is checked only after the room has ended, so it is not abandoned again if ending
    // the room already freed it.
    if (_deps.activeCall.activeCall())
        co_await _deps.activeCall.endCall(true);
    if (_deps.manager.isBusy())
        co_await _deps.manager.abandonCallLocally();
}

QCoro::Task<LiveKitTokenResult> ApiChatCallGateway::fetchRoomToken(QString roomName)
{
    // Lives in the coroutine's frame and turns null when the gateway, and `_context` with it, is
    // destroyed.
    QPointer<QObject> alive(&_context);
    QString profileName;
    if (_deps.userName)
        profileName = co_await _deps.userName();
    // Waiting for the profile name can outlast the gateway; from here on `_deps` is used again, so
    // this check has to come first.
    if (!alive)
        throw CorvessaException(QStringLiteral("The account was closed"));
    const QString name = roomDisplayName(profileName);
    const LiveKitTokenResult credentials = co_await _deps.tokens.fetchToken(name, std::move(roomName));
    co_return credentials;
}

QCoro::Task<> ApiChatCallGateway::pushLiveKitCallScreenOnRoot(OutgoingCallScreen screen)
{
    qCDebug(lcChatCalls) << "Outgoing call screen for session" << screen.sessionId;
    _deps.started.set(screen);
    if (_deps.screens)
        _deps.screens->pushLiveKitCallScreenOnRoot(screen);
    co_return;
}

QCoro::Task<> ApiChatCallGateway::endCurrentCall()
{
    // Cleared before the wait, so the call bar empties at once, even if ending the call takes long
    // or throws.
    if (_deps.started.value())
        _deps.started.set(std::nullopt);
    co_await _deps.manager.endCall();
}
