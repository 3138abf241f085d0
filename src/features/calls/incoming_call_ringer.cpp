#include "features/calls/incoming_call_ringer.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/async/clock.h"
#include "core/connectivity/connectivity_notifier.h"
#include "features/calls/call_manager.h"
#include "features/calls/call_repository.h"
#include "features/calls/dismissed_dead_calls.h"
#include "features/calls/live_kit_call_service.h"
#include "features/calls/ui/call_navigation.h"
#include "features/calls/ui/call_waiting_dialog.h"
#include "features/calls/ui/live_kit_call_screen.h"
#include "realtime/pusher_service.h"
#include "widgets/centred_modal.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcIncomingRing, "corvessa.calls.incoming")

namespace {

// An id as payloads carry it: an integer, a real number (truncated) or its text; none otherwise.
std::optional<qint64> ringerIdOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.typeId() == QMetaType::Double)
        return qint64(value.toDouble());
    bool ok = false;
    const qint64 id = value.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional(id) : std::nullopt;
}

// The map a call signal carries: its "payload" (a map or JSON text of one), else the event itself
// when that is an invite.
std::optional<QVariantMap> ringerPayloadOf(const QJsonValue &data)
{
    QJsonValue event = data;
    if (event.isString())
        event = QJsonDocument::fromJson(event.toString().toUtf8()).object();
    if (!event.isObject())
        return std::nullopt;
    const QJsonObject outer = event.toObject();
    const QJsonValue payload = outer.value(QStringLiteral("payload"));
    if (payload.isString()) {
        const QJsonDocument inner = QJsonDocument::fromJson(payload.toString().toUtf8());
        return inner.isObject() ? std::optional(inner.object().toVariantMap()) : std::nullopt;
    }
    if (payload.isObject())
        return payload.toObject().toVariantMap();
    if (outer.value(QStringLiteral("action")).toString() == u"invite")
        return outer.toVariantMap();
    return std::nullopt;
}

// The ring screen's answers; free coroutines, so nothing they need lives in the screen's copy of
// the callbacks (the screen may close while they run).
QCoro::Task<bool> ringerAccept(QPointer<IncomingCallRinger> ringer)
{
    if (!ringer)
        co_return false;
    co_return co_await ringer->acceptPendingCallInPlace();
}

// What ends a call for the other side: the caller gave up, someone ended it, or the callee (on
// any of the user's devices) declined.
bool ringerIsCallOver(const QString &action)
{
    return action == u"cancel" || action == u"end" || action == u"ended" || action == u"declined" || action == u"decline";
}

// Statuses of a session that will never ring again.
bool ringerIsDeadStatus(const QString &status)
{
    static const QStringList dead{QStringLiteral("ended"),     QStringLiteral("declined"), QStringLiteral("busy"),
                                  QStringLiteral("missed"),    QStringLiteral("cancelled"), QStringLiteral("canceled"),
                                  QStringLiteral("rejected"),  QStringLiteral("failed"),   QStringLiteral("completed")};
    return dead.contains(status.trimmed().toLower());
}

std::optional<qint64> ringerSessionIdOf(const QVariantMap &payload)
{
    const std::optional<qint64> sessionId = ringerIdOf(payload.value(QStringLiteral("session_id")));
    return sessionId ? sessionId : ringerIdOf(payload.value(QStringLiteral("call_id")));
}

QCoro::Task<> ringerDecline(QPointer<IncomingCallRinger> ringer, qint64 sessionId, std::optional<qint64> groupId)
{
    if (ringer)
        co_await ringer->declinePendingIncomingCall(sessionId, groupId);
}

} // namespace

IncomingCallRinger::IncomingCallRinger(Deps deps, QObject *parent) : QObject(parent), _deps(std::move(deps))
{
    connect(&_deps.calls, &CallManager::stateChanged, this, &IncomingCallRinger::onManagerState);
}

IncomingCallRinger::~IncomingCallRinger() = default;

QCoro::Task<> IncomingCallRinger::start(qint64 userId)
{
    // Bound again on every start: a sign-out may have dropped the listeners of the same user.
    // Another user forgets what rang for the one before; a call that rang before the first start
    // (brought by another road) rings on.
    if (_userId && _userId != userId)
        reset();
    _userId = userId;
    _listening = std::make_unique<QObject>();
    PusherService &pusher = _deps.pusher();
    const QString userChannel = QStringLiteral("user.%1").arg(userId);
    const QString callChannel = QStringLiteral("call.%1").arg(userId);
    // "CallInvite" carries the invite itself; its call id stands for a missing session id.
    pusher.listen(userChannel, QStringLiteral("CallInvite"), pusherCallback(_listening.get(), [this](const QJsonValue &data) {
        QJsonValue event = data;
        if (event.isString())
            event = QJsonDocument::fromJson(event.toString().toUtf8()).object();
        if (!event.isObject())
            return;
        QVariantMap invite = event.toObject().toVariantMap();
        invite.insert(QStringLiteral("action"), QStringLiteral("invite"));
        if (!ringerIdOf(invite.value(QStringLiteral("session_id"))) && invite.contains(QStringLiteral("call_id")))
            invite.insert(QStringLiteral("session_id"), invite.value(QStringLiteral("call_id")));
        launchGuarded(handleInvite(invite), QStringLiteral("Error handling CallInvite: "));
    }));
    pusher.listen(callChannel, QStringLiteral("CallSignal"),
                  pusherCallback(_listening.get(), [this](const QJsonValue &data) { onCallSignal(data); }));
    const PusherCallback quiet = pusherCallback(_listening.get(), [](const QJsonValue &) {});
    launchGuarded(pusher.subscribePrivate(userChannel, quiet), QStringLiteral("Incoming calls: user channel"));
    launchGuarded(pusher.subscribePrivate(callChannel, quiet), QStringLiteral("Incoming calls: call channel"));
    launchGuarded(pusher.connect(), QStringLiteral("Incoming calls: realtime"));
    // A call placed while this device was away (or before the channels were heard) rings now.
    launchGuarded(fetchPendingInvite(true), QStringLiteral("fetchPendingInvite failed: "));
    co_return;
}

void IncomingCallRinger::reset()
{
    _listening.reset();
    _userId.reset();
    if (_ringScreen && _ringScreen->isAwaitingAccept())
        _ringScreen->endedElsewhere();
    clearPending();
    closeWaitingDialogs();
    clearWaiting();
    _lastInviteFetchMs.reset();
}

void IncomingCallRinger::onCallSignal(const QJsonValue &data)
{
    if (const std::optional<QVariantMap> payload = ringerPayloadOf(data))
        launchGuarded(handleCallSignal(*payload), QStringLiteral("Error handling incoming call: "));
}

QCoro::Task<> IncomingCallRinger::handleCallSignal(QVariantMap payload)
{
    const QString action = payload.value(QStringLiteral("action")).toString();
    if (action == u"invite")
        co_await handleInvite(std::move(payload));
    else if (ringerIsCallOver(action))
        onCallOver(payload);
}

void IncomingCallRinger::onCallOver(const QVariantMap &payload)
{
    const std::optional<qint64> sessionId = ringerSessionIdOf(payload);
    if (!sessionId)
        return;
    const QString action = payload.value(QStringLiteral("action")).toString();
    // The service tells every device of the callee that the call is over for them once one of
    // them answers: on the answering device that is only an echo of its own answer.
    if (action != u"declined" && action != u"decline" && isAnswering(*sessionId)) {
        qCDebug(lcIncomingRing).noquote() << QStringLiteral("📞 Ignoring %1 for session %2: this device is answering it").arg(action).arg(*sessionId);
        return;
    }
    // The waiting caller gave up or the waiting call ended: its offer goes, and nothing is sent.
    if (_waiting && _waiting->id == *sessionId) {
        qCDebug(lcIncomingRing) << "📞 Waiting call" << _waiting->id << "ended by the other side";
        closeWaitingDialogs();
        clearWaiting();
    }
    if (_pending && _pending->id == *sessionId) {
        qCDebug(lcIncomingRing).noquote() << QStringLiteral("📞 Call %1 %2 by the other side").arg(*sessionId).arg(action);
        tearDownPending(*sessionId);
    }
}

bool IncomingCallRinger::isAnswering(qint64 sessionId) const
{
    const CallState state = _deps.calls.state();
    const std::optional<CallSession> &current = _deps.calls.currentSession();
    const std::optional<qint64> managed = current ? std::optional(current->id) : (_pending ? std::optional(_pending->id) : std::nullopt);
    if (!_deps.calls.isCaller() && (state == CallState::Connecting || state == CallState::Connected) && managed == sessionId)
        return true;
    const std::optional<LiveKitCallInfo> &held = _deps.activeCall.activeCall();
    if (held && held->sessionId == sessionId)
        return true;
    // The ring screen turned into the call screen: the user accepted here.
    return _ringScreen && !_ringScreen->isAwaitingAccept() && _pending && _pending->id == sessionId;
}

void IncomingCallRinger::tearDownPending(qint64 sessionId)
{
    QPointer<LiveKitCallScreen> screen = _ringScreen;
    const std::optional<CallSession> &current = _deps.calls.currentSession();
    const bool managerHoldsIt = current && current->id == sessionId && _deps.calls.isBusy();
    clearPending();
    if (screen && screen->isAwaitingAccept())
        screen->endedElsewhere();
    if (managerHoldsIt)
        launchGuarded(_deps.calls.abandonCallLocally(sessionId), QStringLiteral("Call ended by the other side"));
}

QCoro::Task<> IncomingCallRinger::handleTappedInvite(QVariantMap invite)
{
    const std::optional<qint64> sessionId = ringerSessionIdOf(invite);
    if (sessionId && !(_pending && _pending->id == *sessionId)) {
        QPointer<IncomingCallRinger> self(this);
        const std::optional<QString> status = co_await _deps.repository.fetchCallSessionStatus(*sessionId);
        if (!self)
            co_return;
        // Unknown (the service did not answer) rings: the unanswered-ring limit still ends it.
        if (status && ringerIsDeadStatus(*status)) {
            qCDebug(lcIncomingRing).noquote() << QStringLiteral("📞 Ignoring a tapped call toast: session %1 is %2").arg(*sessionId).arg(*status);
            co_return;
        }
    }
    co_await handleInvite(std::move(invite));
}

QCoro::Task<> IncomingCallRinger::fetchPendingInvite(bool force)
{
    const qint64 now = _deps.clock.nowMs();
    if (!force && (_inviteFetchInFlight || (_lastInviteFetchMs && now - *_lastInviteFetchMs < kInviteCheckIntervalMs)))
        co_return;
    if (!_deps.connectivity.isOnline())
        co_return; // the window is not moved: the first check back online asks
    _inviteFetchInFlight = true;
    _lastInviteFetchMs = now;
    QPointer<IncomingCallRinger> self(this);
    const QJsonObject answer = co_await _deps.repository.getPendingInvite();
    if (!self)
        co_return;
    _inviteFetchInFlight = false;
    const QJsonValue found = answer.value(QStringLiteral("invite"));
    if (!found.isObject() || _pending || _waiting)
        co_return;
    QVariantMap invite = found.toObject().toVariantMap();
    if (!ringerSessionIdOf(invite))
        co_return;
    invite.insert(QStringLiteral("action"), QStringLiteral("invite"));
    if (invite.value(QStringLiteral("caller")).typeId() != QMetaType::QVariantMap)
        invite.insert(QStringLiteral("caller"), QVariantMap{{QStringLiteral("id"), 0}, {QStringLiteral("name"), QStringLiteral("Unknown")}});
    launchGuarded(handleInvite(invite), QStringLiteral("fetchPendingInvite failed: "));
}

QCoro::Task<> IncomingCallRinger::handleInvite(QVariantMap invite)
{
    const std::optional<qint64> sessionId = ringerSessionIdOf(invite);
    if (!sessionId || *sessionId <= 0) {
        qCDebug(lcIncomingRing) << "Ignoring a call invite without a session id";
        co_return;
    }
    if (invite.value(QStringLiteral("action")).toString() != u"invite")
        co_return;
    if (_deps.dismissed.isRingOver(*sessionId)) {
        qCDebug(lcIncomingRing) << "📞 Ignoring invite for session" << *sessionId << "— answered or declined on this device already";
        co_return;
    }
    // Every road brings the same session: it rings once.
    if (_pending && _pending->id == *sessionId) {
        if (!_ringScreen && !_ringPushInFlight && _deps.calls.state() == CallState::Ringing)
            showRing();
        co_return;
    }
    const QVariantMap caller = invite.value(QStringLiteral("caller")).toMap();
    const qint64 callerId = ringerIdOf(caller.value(QStringLiteral("id"))).value_or(0);
    if (callerId > 0 && callerId == _userId) {
        qCDebug(lcIncomingRing) << "📞 Ignoring invite — we are the caller";
        co_return;
    }
    const std::optional<qint64> calleeId = ringerIdOf(invite.value(QStringLiteral("callee_id")));
    if (calleeId && _userId && *calleeId != *_userId) {
        qCDebug(lcIncomingRing) << "Ignoring a call invite for another account";
        co_return;
    }
    QPointer<IncomingCallRinger> self(this);
    co_await _deps.gateway.reconcileLocalCallStateWithServer();
    if (!self || (_pending && _pending->id == *sessionId))
        co_return;
    CallSession session;
    session.id = *sessionId;
    session.status = QStringLiteral("pending");
    session.callerId = callerId;
    session.calleeId = calleeId ? calleeId : _userId;
    session.groupId = ringerIdOf(invite.value(QStringLiteral("group_id")));
    session.conversationId = ringerIdOf(invite.value(QStringLiteral("conversation_id")));
    session.type = invite.value(QStringLiteral("type")).toString().isEmpty() ? QStringLiteral("voice") : invite.value(QStringLiteral("type")).toString();
    QString callerName = caller.value(QStringLiteral("name")).toString();
    if (callerName.isEmpty())
        callerName = QStringLiteral("Unknown");
    std::optional<QString> avatar;
    for (const char *key : {"avatar", "avatar_url", "avatar_path"})
        if (const QString given = caller.value(QLatin1String(key)).toString(); !given.isEmpty()) {
            avatar = _deps.urls.resolveAvatar(given);
            break;
        }
    if (_deps.calls.isBusy()) {
        const std::optional<CallSession> &current = _deps.calls.currentSession();
        if (current && current->id == session.id)
            co_return; // the call in progress itself, brought again
        offerWaitingCall(session, callerName, avatar);
        co_return;
    }
    _pending = session;
    _pendingCallerName = callerName;
    _pendingAvatar = avatar;
    _deps.calls.adoptIncomingSession(session, CallState::Ringing);
    if (!session.groupId)
        _calleeRinging = _deps.clock.singleShot(kCalleeRingingDelayMs, this, [this, id = session.id] { launchGuarded(notifyCalleeRinging(id), QStringLiteral("callee-ringing")); });
    // A ring nobody answers ends here, so a call the caller gave up on unseen never rings on.
    _unanswered = _deps.clock.singleShot(kUnansweredRingMs, this, [this, id = session.id] {
        if (_pending && _pending->id == id && _deps.calls.state() == CallState::Ringing)
            launchGuarded(_deps.calls.abandonCallLocally(id), QStringLiteral("Unanswered ring"));
    });
    showRing();
}

QCoro::Task<> IncomingCallRinger::notifyCalleeRinging(qint64 sessionId)
{
    if (!_pending || _pending->id != sessionId || _pending->groupId)
        co_return;
    const QJsonObject payload{{"session_id", QString::number(sessionId)}, {"action", "callee-ringing"}};
    try {
        co_await _deps.repository.sendSignal(sessionId, QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)));
    } catch (...) {
        qCDebug(lcIncomingRing).noquote() << QStringLiteral("callee-ringing notify failed: ") + describeException(std::current_exception());
    }
}

void IncomingCallRinger::showRing()
{
    if (!_pending || _ringPushInFlight || _ringScreen)
        return;
    QPointer<IncomingCallRinger> self(this);
    LiveKitCallScreenInputs in;
    in.roomName = QStringLiteral("call_%1").arg(_pending->id);
    in.isVideoCall = _pending->type == u"video";
    in.sessionId = _pending->id;
    in.peerName = _pendingCallerName;
    in.peerAvatar = _pendingAvatar;
    in.groupId = _pending->groupId;
    in.conversationId = _pending->conversationId;
    in.awaitingAccept = true;
    in.fetchTokenOnConnect = true;
    _ringPushInFlight = true;
    _deps.screens.pushCallScreen(
        in, QStringLiteral("LiveKitCallScreen(incoming-ring)"),
        [self, sessionId = in.sessionId](QPointer<LiveKitCallScreen> screen) {
            if (!self)
                return;
            self->_ringPushInFlight = false;
            if (!screen)
                return;
            if (!self->_pending || self->_pending->id != sessionId) {
                screen->endedElsewhere(); // the call ended while the screen was on its way
                return;
            }
            self->_ringScreen = screen;
        },
        [self] { return ringerAccept(self); }, [self](qint64 sessionId, std::optional<qint64> groupId) { return ringerDecline(self, sessionId, groupId); });
}

QCoro::Task<bool> IncomingCallRinger::acceptPendingCallInPlace()
{
    if (!_pending)
        co_return false;
    if (_deps.calls.state() != CallState::Ringing || !_deps.calls.currentSession() || _deps.calls.currentSession()->id != _pending->id)
        co_return false;
    _unanswered.reset();
    // Answered here, however the join then goes: the service may keep offering the invite until
    // this device joins, and the user has had their answer.
    _deps.dismissed.rememberRingOver(_pending->id);
    _deps.calls.adoptIncomingSession(*_pending, CallState::Connecting);
    co_return true;
}

QCoro::Task<> IncomingCallRinger::declinePendingIncomingCall(qint64 sessionId, std::optional<qint64> groupId)
{
    // Also when the service does not hear the decline (it is tried again later): it must not ring here again.
    _deps.dismissed.rememberRingOver(sessionId);
    clearPending();
    // The manager tells the service of a one-to-one decline only: a group call goes on for the
    // others, and only this device stops ringing.
    co_await _deps.calls.declineCall(groupId, sessionId);
}

void IncomingCallRinger::onManagerState()
{
    if (!_pending || _deps.calls.state() != CallState::Ended)
        return;
    // The manager ended the ringing call (the caller cancelled or ended it, or nobody answered):
    // the ring screen goes. A call already answered here closes through its own screen.
    if (_ringScreen && _ringScreen->isAwaitingAccept())
        _ringScreen->endedElsewhere();
    clearPending();
}

void IncomingCallRinger::clearPending()
{
    _pending.reset();
    _pendingCallerName.clear();
    _pendingAvatar.reset();
    _calleeRinging.reset();
    _unanswered.reset();
    _ringScreen.clear();
}

void IncomingCallRinger::offerWaitingCall(const CallSession &session, const QString &callerName, const std::optional<QString> &avatar)
{
    // A newer waiting call takes the place of the one before: the dialogs all act on it.
    _waiting = session;
    _waitingCallerName = callerName;
    _waitingAvatar = avatar;
    QWidget *host = _deps.screens.host();
    if (!host || !host->isVisible()) {
        // Kept without dialog or timer, until its caller cancels or another waiting call comes.
        qCDebug(lcIncomingRing) << "📞 Waiting call" << session.id << "kept: no window to offer it in";
        return;
    }
    _waitingTimer = _deps.clock.singleShot(kWaitingCallMs, this, [this] {
        closeWaitingDialogs();
        declineWaitingCall();
    });
    QPointer<IncomingCallRinger> self(this);
    CentredModal *dialog = CallWaitingDialog::open(
        host, CallWaitingDialog::Inputs{.callerName = callerName, .avatarUrl = avatar, .callType = session.type}, _deps.images,
        [self] {
            if (!self)
                return;
            self->closeWaitingDialogs();
            self->declineWaitingCall();
        },
        [self] {
            if (!self)
                return;
            self->closeWaitingDialogs();
            launchGuarded(self->endCurrentAndAnswerWaiting(), QStringLiteral("End & Answer"));
        });
    _waitingDialogs.append(dialog);
}

void IncomingCallRinger::declineWaitingCall()
{
    _waitingTimer.reset();
    if (!_waiting)
        return;
    _deps.dismissed.rememberRingOver(_waiting->id);
    if (_waiting->groupId) {
        // A group call goes on for the others: only this device lets it go.
        qCDebug(lcIncomingRing).noquote() << QStringLiteral("📞 Dismissed group call invite %1 locally (no server decline)").arg(_waiting->id);
    } else {
        _deps.calls.declineOtherSession(_waiting->id);
    }
    clearWaiting();
}

QCoro::Task<> IncomingCallRinger::endCurrentAndAnswerWaiting()
{
    _waitingTimer.reset();
    if (!_waiting)
        co_return;
    const CallSession session = *_waiting;
    const QString callerName = _waitingCallerName;
    const std::optional<QString> avatar = _waitingAvatar;
    clearWaiting();
    _deps.dismissed.rememberRingOver(session.id);
    QPointer<IncomingCallRinger> self(this);
    // The current call is hung up by the rule of its red button: a group call others are still
    // in is left and goes on for them; any other call is ended.
    const std::optional<CallSession> current = _deps.calls.currentSession();
    const std::optional<LiveKitCallInfo> &held = _deps.activeCall.activeCall();
    const bool othersStay = current && current->groupId && held && held->sessionId == current->id && held->participantCount() > 1;
    const std::optional<qint64> currentId = current ? std::optional<qint64>(current->id) : std::nullopt;
    if (current && othersStay)
        co_await _deps.calls.leaveCall(current->id);
    else
        co_await _deps.calls.endCall(QString(), currentId);
    if (!self)
        co_return;
    co_await _deps.clock.sleep(kAnswerWaitingAfterMs);
    if (!self)
        co_return;
    _pending = session;
    _pendingCallerName = callerName;
    _pendingAvatar = avatar;
    _deps.calls.adoptIncomingSession(session, CallState::Connecting);
    LiveKitCallScreenInputs in;
    in.roomName = QStringLiteral("call_%1").arg(session.id);
    in.isVideoCall = session.type == u"video";
    in.sessionId = session.id;
    in.peerName = callerName;
    in.peerAvatar = avatar;
    in.groupId = session.groupId;
    in.conversationId = session.conversationId;
    in.fetchTokenOnConnect = true;
    // Pushed over what is there: the page under the closed call screen stays.
    _deps.screens.pushCallScreen(in, QStringLiteral("LiveKitCallScreen(incoming)"));
}

void IncomingCallRinger::clearWaiting()
{
    _waiting.reset();
    _waitingCallerName.clear();
    _waitingAvatar.reset();
    _waitingTimer.reset();
}

void IncomingCallRinger::closeWaitingDialogs()
{
    const QList<QPointer<CentredModal>> dialogs = std::exchange(_waitingDialogs, {});
    for (const QPointer<CentredModal> &dialog : dialogs)
        if (dialog && !dialog->isClosed())
            dialog->finish(CentredModal::kNoAnswer);
}
