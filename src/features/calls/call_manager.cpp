/*
 * Drives one call from the start request or an adopted invite through its signals to its end.
 * Outgoing calls go through startCall, which stores the session, emits Calling, arms the answer
 * timer and subscribes the signal channel; handleSignal then filters events by session and
 * applySignal turns them into state changes. endCall, declineCall, leaveCall and
 * abandonCallLocally meet in finishCallSession, which clears the shared session fields first and
 * sends the request afterwards in the background. A failed request leaves its session id in a
 * preference list, which the retry methods work through. Coroutines here check that the manager
 * still exists after a wait before they touch its members.
 */
#include "features/calls/call_manager.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/prefs/preferences.h"
#include "core/session/session_keys.h"
#include "features/calls/call_repository.h"
#include "features/calls/call_signal_payload.h"
#include "realtime/pusher_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcCallManager, "corvessa.calls.manager")

namespace {

const QString kAlreadyInCall = QStringLiteral("Please end your current call before starting a new one");

// The session id of a start answer: the first of `session_id`, `call_session_id` and `id` that
// reads as an integer (a number truncated, a text trimmed), at the top or under `data`.
std::optional<qint64> startedSessionIdOf(const QJsonObject &body)
{
    // Gives nothing for an unusable value, so that the search can go on with the next key: 12.9
    // reads as 12 and " 41 " as 41, while "41a" is refused.
    const auto readId = [](const QJsonValue &value) -> std::optional<qint64> {
        if (value.isDouble())
            return std::isfinite(value.toDouble()) ? std::optional<qint64>(static_cast<qint64>(value.toDouble())) : std::nullopt;
        if (!value.isString())
            return std::nullopt;
        bool ok = false;
        const qint64 id = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(id) : std::nullopt;
    };
    const auto fromMap = [&readId](const QJsonObject &map) -> std::optional<qint64> {
        for (const QString &key : {QStringLiteral("session_id"), QStringLiteral("call_session_id"), QStringLiteral("id")})
            if (const std::optional<qint64> id = readId(map.value(key)))
                return id;
        return std::nullopt;
    };
    // The top level wins over `data`: {"id": 7, "data": {"session_id": 9}} gives 7.
    if (const std::optional<qint64> id = fromMap(body))
        return id;
    const QJsonValue data = body.value(QStringLiteral("data"));
    return data.isObject() ? fromMap(data.toObject()) : std::nullopt;
}

// Reads a pending list as texts. A missing key is an empty, readable list; stored text that is not
// a JSON array sets `readable` to false, so that callers can tell it from an empty list and not
// overwrite it.
QStringList storedSessionIds(const Preferences &prefs, const QString &key, bool *readable)
{
    *readable = true;
    const std::optional<QString> stored = prefs.getString(key);
    if (!stored)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    if (!document.isArray()) {
        *readable = false;
        return {};
    }
    QStringList ids;
    // Both forms of an id are accepted: [12, "34"] gives "12" and "34".
    for (const QJsonValue &value : document.array())
        ids.append(value.isString() ? value.toString() : QString::number(value.toInteger()));
    return ids;
}

// An empty list removes the key instead of storing "[]"; storedSessionIds reads both as no ids.
void writeSessionIds(Preferences &prefs, const QString &key, const QStringList &ids)
{
    if (ids.isEmpty())
        prefs.remove(key);
    else
        prefs.setString(key, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact)));
}

} // namespace

QString callStateText(CallState state)
{
    switch (state) {
    case CallState::Idle:
        return QStringLiteral("CallState.idle");
    case CallState::Calling:
        return QStringLiteral("CallState.calling");
    case CallState::Ringing:
        return QStringLiteral("CallState.ringing");
    case CallState::Connecting:
        return QStringLiteral("CallState.connecting");
    case CallState::Connected:
        return QStringLiteral("CallState.connected");
    case CallState::Ended:
        return QStringLiteral("CallState.ended");
    }
    // Reached only by a value outside the enumerators. With no default case, the compiler can warn
    // when a new state is not handled above.
    return {};
}

CallManager::CallManager(CallRepository &repository, PusherSource pusher, Preferences &prefs, Clock &clock, QObject *parent)
    : QObject(parent), _repository(repository), _pusher(std::move(pusher)), _prefs(prefs), _clock(clock)
{
}

CallManager::~CallManager() = default;

// For user id 42 the end list is "pending_end_call_ids.42"; without a stored user id the bare base
// is the key. The answer follows the preferences at the moment of the call, so work that outlasts
// an account switch must take the key beforehand.
QString CallManager::pendingKey(const QString &base) const
{
    const std::optional<qint64> userId = _prefs.getInt(SessionKeys::userId);
    return userId ? QStringLiteral("%1.%2").arg(base).arg(*userId) : base;
}

void CallManager::emitState(CallState state)
{
    // The state is stored before anyone is told, so a listener that asks state() sees the new
    // value. The screen's slot runs before the signal.
    _state = state;
    onCallStateChanged(state);
    Q_EMIT stateChanged(state);
}

void CallManager::armAnswerTimer()
{
    _answerTimer = _clock.singleShot(kAnswerTimeoutMs, this, [this] { onAnswerTimeout(); });
}

void CallManager::cancelAnswerTimer()
{
    _answerTimer.reset();
}

void CallManager::onAnswerTimeout()
{
    // An answer or an end may have come before the timer fired; only a call still waiting counts
    // as unanswered.
    if (_state != CallState::Calling && _state != CallState::Ringing)
        return;
    qCDebug(lcCallManager) << "Call timeout - no answer received";
    // The screen hears of the timeout first and the call ends later: armed at 0 s, it reports at
    // 60 s and ends at 62 s with the reason "no_answer", unless the state has moved on by then.
    onTimeout();
    // The second stage is not cancelled by the end of the call: it looks at the state itself.
    _noAnswerEnd = _clock.singleShot(kNoAnswerEndDelayMs, this, [this] {
        if (_state == CallState::Calling || _state == CallState::Ringing)
            launchGuarded(endCall(QStringLiteral("no_answer")), QStringLiteral("Call timeout end"));
    });
}

QCoro::Task<> CallManager::startCall(QString type, std::optional<qint64> calleeId, std::optional<qint64> conversationId, std::optional<qint64> groupId)
{
    if (isBusy()) {
        onMessage(kAlreadyInCall);
        throw CallStartException(kAlreadyInCall);
    }
    // Becomes null when the manager is destroyed during a wait; the coroutine's own frame can
    // outlive the manager.
    QPointer<CallManager> self(this);
    _isCaller = true;
    try {
        const QJsonObject body = co_await _repository.startCall(type, calleeId, conversationId, groupId);
        if (!stillAlive(self))
            co_return;
        const std::optional<qint64> sessionId = startedSessionIdOf(body);
        // Without an id no signal could be matched and no end request sent, so the answer counts
        // as a failed start. The message lists only the keys of the body, not its values.
        if (!sessionId)
            throw CorvessaException(QStringLiteral("Start call response missing session_id: [%1]").arg(body.keys().join(QStringLiteral(", "))));
        CallSession session;
        session.id = *sessionId;
        session.calleeId = calleeId;
        session.groupId = groupId;
        session.conversationId = conversationId;
        session.type = type;
        session.status = QStringLiteral("pending");
        // The link sits beside the session id or inside the session the answer carries.
        QJsonValue link = body.value(QStringLiteral("call_link"));
        // If `data` is absent or not an object, toObject() gives an empty object and the link ends
        // up empty; a call without a link still goes ahead.
        if (!link.isString())
            link = body.value(QStringLiteral("data")).toObject().value(QStringLiteral("call_link"));
        session.callLink = link.isString() ? link.toString() : QString();
        // The session must be in place before Calling is emitted, because listeners may read
        // currentSession() and ensureSignalingSubscribed returns at once without one. The timer is
        // armed before the subscription, so a slow subscription does not lengthen the wait for an
        // answer.
        _currentSession = session;
        emitState(CallState::Calling);
        armAnswerTimer();
        co_await ensureSignalingSubscribed();
    } catch (...) {
        // Kept in a variable because it is used three times below: for the log, to sort it by
        // type, and to throw it on to the caller.
        const std::exception_ptr failure = std::current_exception();
        // With the manager gone there is no state to reset and no slot to call, so the failure is
        // only passed on.
        if (!stillAlive(self))
            std::rethrow_exception(failure);
        qCDebug(lcCallManager).noquote() << QStringLiteral("Error starting call: ") + describeException(failure);
        cancelAnswerTimer();
        _currentSession.reset();
        emitState(CallState::Ended);
        try {
            // Thrown again just to pick the message by type: a CallStartException shows its own
            // text, any other failure gets the prefix.
            std::rethrow_exception(failure);
        } catch (const CallStartException &e) {
            onMessage(e.message());
        } catch (...) {
            onMessage(QStringLiteral("Failed to start call: ") + describeException(failure));
        }
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> CallManager::ensureSignalingSubscribed()
{
    if (!_currentSession)
        co_return;
    // The group decides first, then the own id. With own id 7 and callee 9 the channel is
    // "call.7", the user's own; the callee's id matters only when no usable own id is stored and
    // there is no conversation.
    const std::optional<qint64> ownId = _prefs.getInt(SessionKeys::userId);
    QString channel;
    if (_currentSession->groupId)
        channel = QStringLiteral("group.%1.call").arg(*_currentSession->groupId);
    else if (!ownId || *ownId < 1)
        channel = _currentSession->conversationId ? QStringLiteral("conversation.%1").arg(*_currentSession->conversationId)
                                                  : QStringLiteral("call.%1").arg(_currentSession->calleeId.value_or(0));
    else
        channel = QStringLiteral("call.%1").arg(*ownId);
    // The channel is noted before the wait below, so a second call during that wait does not
    // subscribe it again. Later calls on the same channel reuse the one listener, which works
    // because handleSignal compares session ids.
    if (_subscribedChannels.contains(channel))
        co_return;
    _subscribedChannels.insert(channel);
    QPointer<CallManager> self(this);
    QPointer<PusherService> pusher(&_pusher());
    co_await pusher->subscribePrivate(channel, pusherCallback(this, [](const QJsonValue &) {}));
    if (!stillAlive(self) || !pusher)
        co_return;
    pusher->listen(channel, QStringLiteral("CallSignal"), pusherCallback(this, [this](const QJsonValue &data) { handleSignal(data); }));
}

void CallManager::handleSignal(const QJsonValue &eventData)
{
    const CallSignalPayload::Read read = CallSignalPayload::fromEvent(eventData);
    if (!read.payload) {
        qCDebug(lcCallManager).noquote() << QStringLiteral("Error handling call signal: ") + read.failure;
        return;
    }
    // The screen's slot gets each readable payload, before the session checks and even without a
    // current session; whoever sets it has to look at the session itself.
    onSignalPayload(read.payload->map());
    if (!_currentSession)
        return;
    // Every row is about one session: a payload that names none could be a late signal of an
    // earlier call (a "busy" that would end the new one), so it is dropped.
    const std::optional<qint64> sessionId = read.payload->sessionId();
    if (!sessionId) {
        qCDebug(lcCallManager).noquote() << QStringLiteral("Error handling call signal: no readable session_id in ")
                                                + QString::fromUtf8(QJsonDocument(read.payload->map()).toJson(QJsonDocument::Compact));
        return;
    }
    if (*sessionId != _currentSession->id)
        return;
    applySignal(*read.payload);
}

void CallManager::applySignal(const CallSignalPayload &payload)
{
    const QString action = payload.action();
    // The media room may be connected before the state says so, hence the extra flag.
    const bool answering = _state == CallState::Connecting || _state == CallState::Connected || _liveKitRoomConnected;
    if (action == u"invite" && !_isCaller) {
        // Only a call still waiting to be answered rings again; an answered one stays answered.
        if (_state == CallState::Idle || _state == CallState::Ringing)
            emitState(CallState::Ringing);
    } else if (action == u"callee-ringing" && _isCaller) {
        // Only Calling moves on to Ringing, so a late "callee-ringing" cannot take a connecting
        // call back.
        if (_state == CallState::Calling)
            emitState(CallState::Ringing);
    } else if (action == u"busy" && _isCaller) {
        cancelAnswerTimer();
        onMessage(QStringLiteral("User is busy on another call."));
        // Unlike the cancel, declined and ended cases, which finish locally, this one also sends
        // the service an end request.
        launchGuarded(endCall(), QStringLiteral("Busy call end"));
    } else if (action == u"cancel") {
        // A callee who has already answered must not lose the call to a cancel; one who is still
        // ringing, and any caller, is ended by it.
        if (!_isCaller && answering) {
            qCDebug(lcCallManager).noquote() << QStringLiteral("📞 CallManager: ignoring cancel echo while %1 (session %2)").arg(callStateText(_state)).arg(_currentSession->id);
            return;
        }
        // abandonCallLocally sends no request, since the service's own signal brought the news.
        launchGuarded(abandonCallLocally(), QStringLiteral("Cancelled call"));
    } else if (action == u"declined" || (action == u"ended" && payload.reason() == u"declined")) {
        // This test must stand before the plain "ended" one, which would otherwise also take an
        // "ended" whose reason is "declined".
        onMessage(payload.callerMessageForCallEnd(false));
        launchGuarded(abandonCallLocally(), QStringLiteral("Declined call"));
    } else if (action == u"ended") {
        // The message is chosen before the call is abandoned, because finishCallSession clears the
        // room flag and the state it depends on.
        onMessage(payload.callerMessageForCallEnd(_liveKitRoomConnected && (_state == CallState::Connecting || _state == CallState::Connected)));
        launchGuarded(abandonCallLocally(), QStringLiteral("Ended call"));
    } else if (action == u"participant-left") {
        if (const std::optional<qint64> user = payload.userId())
            onParticipantLeft(*user);
    } else if (payload.type() == u"livekit-joined" && _isCaller) {
        cancelAnswerTimer();
        if (_state != CallState::Connected)
            emitState(CallState::Connecting);
    }
}

QCoro::Task<> CallManager::endCall(QString reason, std::optional<qint64> sessionIdOverride)
{
    // A QCoro task starts running when it is called, so the state is already ended when the caller
    // gets the task back; awaiting it does not wait for the service.
    finishCallSession(ServerAction::End, sessionIdOverride, std::move(reason));
    co_return;
}

QCoro::Task<> CallManager::declineCall(std::optional<qint64> groupId, qint64 sessionId)
{
    const std::optional<qint64> group = groupId ? groupId : (_currentSession ? _currentSession->groupId : std::nullopt);
    // Group calls are only dismissed here: the service keeps them out of declines.
    finishCallSession(!group || *group < 1 ? ServerAction::Decline : ServerAction::None, sessionId);
    co_return;
}

QCoro::Task<> CallManager::leaveCall(qint64 sessionId)
{
    finishCallSession(ServerAction::Leave, sessionId);
    co_return;
}

// Goes straight to runServerAction and past finishCallSession, which would reset the current call.
void CallManager::declineOtherSession(qint64 sessionId)
{
    launchGuarded(runServerAction(ServerAction::Decline, sessionId, {}, pendingKey(kPendingDeclineKey)), QStringLiteral("Decline waiting call request"));
}

QCoro::Task<> CallManager::abandonCallLocally(std::optional<qint64> sessionIdOverride)
{
    finishCallSession(ServerAction::None, sessionIdOverride);
    co_return;
}

// The common end of a call. It resets the local fields, emits Ended unless that is already the
// state, and then starts the request that `action` names. Safe to repeat: a second call without an
// override finds no session and sends nothing.
void CallManager::finishCallSession(ServerAction action, std::optional<qint64> sessionIdOverride, QString reason)
{
    cancelAnswerTimer();
    // Has to be read before the reset two lines down; an override wins over the current session's
    // id.
    const std::optional<qint64> sessionId = sessionIdOverride ? sessionIdOverride : (_currentSession ? std::optional<qint64>(_currentSession->id) : std::nullopt);
    _liveKitRoomConnected = false;
    _currentSession.reset();
    _isCaller = false;
    onParticipantLeft.clear();
    if (_state != CallState::Ended)
        emitState(CallState::Ended);
    if (!sessionId)
        return;
    // The list is chosen now: a failure that comes back after a switch of account still belongs
    // to the account that made the call.
    switch (action) {
    case ServerAction::End:
        launchGuarded(runServerAction(action, *sessionId, std::move(reason), pendingKey(kPendingEndKey)), QStringLiteral("End call request"));
        break;
    case ServerAction::Decline:
        launchGuarded(runServerAction(action, *sessionId, {}, pendingKey(kPendingDeclineKey)), QStringLiteral("Decline call request"));
        break;
    case ServerAction::Leave:
        launchGuarded(runServerAction(action, *sessionId, {}, pendingKey(kPendingLeaveKey)), QStringLiteral("Leave call request"));
        break;
    case ServerAction::None:
        break;
    }
}

// Sends one request and keeps its id for retry if it fails. The texts are taken by value because
// the coroutine runs on after its caller has returned.
QCoro::Task<> CallManager::runServerAction(ServerAction action, qint64 sessionId, QString reason, QString pendingKey)
{
    QPointer<CallManager> self(this);
    QString failurePrefix;
    try {
        switch (action) {
        case ServerAction::End:
            failurePrefix = QStringLiteral("Error ending call (will retry when online): ");
            co_await _repository.endCall(sessionId, reason);
            break;
        case ServerAction::Decline:
            failurePrefix = QStringLiteral("Error declining call (will retry when online): ");
            co_await _repository.declineCall(sessionId);
            break;
        case ServerAction::Leave:
            failurePrefix = QStringLiteral("Error leaving call (will retry when online): ");
            co_await _repository.leaveCall(sessionId);
            break;
        case ServerAction::None:
            break;
        }
    } catch (...) {
        // The failure stops here: the call has already ended for the user, so it is logged and the
        // id goes into the list.
        qCDebug(lcCallManager).noquote() << failurePrefix + describeException(std::current_exception());
        if (stillAlive(self))
            storePendingServerAction(pendingKey, sessionId);
    }
}

void CallManager::storePendingServerAction(const QString &key, qint64 sessionId)
{
    bool readable = true;
    QStringList ids = storedSessionIds(_prefs, key, &readable);
    if (!readable)
        return; // a list that cannot be read is left as it is
    ids.append(QString::number(sessionId));
    writeSessionIds(_prefs, key, ids);
}

QCoro::Task<> CallManager::retryPendingEndCalls()
{
    // The list holds ids only, so a retried end goes out without its original reason.
    return retryPendingServerActions(pendingKey(kPendingEndKey), [this](qint64 id) { return _repository.endCall(id); });
}

QCoro::Task<> CallManager::retryPendingLeaveCalls()
{
    return retryPendingServerActions(pendingKey(kPendingLeaveKey), [this](qint64 id) { return _repository.leaveCall(id); });
}

QCoro::Task<> CallManager::retryPendingDeclineCalls()
{
    return retryPendingServerActions(pendingKey(kPendingDeclineKey), [this](qint64 id) { return _repository.declineCall(id); });
}

// Sends the stored ids one after another and writes back those that failed. From ["12", "x",
// "15"], with 12 accepted and 15 failing, ["15"] remains; if none fail, the key is removed.
QCoro::Task<> CallManager::retryPendingServerActions(QString key, std::function<QCoro::Task<>(qint64)> request)
{
    bool readable = true;
    const QStringList ids = storedSessionIds(_prefs, key, &readable);
    if (!readable || ids.isEmpty())
        co_return;
    QPointer<CallManager> self(this);
    QStringList kept;
    for (const QString &text : ids) {
        bool numeric = false;
        const qint64 id = text.trimmed().toLongLong(&numeric);
        if (!numeric)
            continue; // never put an odd text into a request path
        try {
            co_await request(id);
        } catch (...) {
            kept.append(text);
        }
        if (!stillAlive(self))
            co_return;
    }
    writeSessionIds(_prefs, key, kept);
}

// Takes a waiting call to Connecting and a further report to Connected, so from Calling it needs
// two reports to reach Connected.
void CallManager::notifyRemoteParticipantJoined()
{
    cancelAnswerTimer();
    if (_state == CallState::Calling || _state == CallState::Ringing)
        emitState(CallState::Connecting);
    else if (_state != CallState::Connected)
        emitState(CallState::Connected);
}

void CallManager::notifyLiveKitRoomDisconnected()
{
    _liveKitRoomConnected = false;
    // Emitted before the session is reset, so listeners can still read currentSession() here,
    // whereas finishCallSession clears it first. No request is sent to the service.
    if (_state != CallState::Ended)
        emitState(CallState::Ended);
    _currentSession.reset();
}

void CallManager::adoptIncomingSession(CallSession session, CallState state)
{
    // Set before the emission, so listeners to `state` already find the new session and the callee
    // role.
    _currentSession = std::move(session);
    _isCaller = false;
    emitState(state);
}
