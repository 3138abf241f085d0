/*
 * Follows one media call at a time through its room's `changed` signal. A live room cancels the
 * grace timer and a disconnected one arms it; when that timer fires, the call is torn down locally
 * first and the call manager is told second. The coroutines that wait on a teardown check a
 * QPointer to the service afterwards, since it may be destroyed meanwhile.
 */
#include "features/calls/live_kit_call_service.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "features/calls/call_manager.h"
#include "platform/media_room/media_room.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLiveKitCall, "corvessa.calls.livekit")

namespace {

constexpr qint64 kDisconnectPollMs = 50;

// Any state but Disconnected counts as live, so a room in between states does not start the grace
// countdown.
bool heldRoomIsLive(const MediaRoom &room)
{
    return room.state() != MediaRoomState::Disconnected;
}

// The flag is shared because this coroutine can outlive its waiter: after the limit the waiter
// returns, and a late disconnect still writes to `done`.
QCoro::Task<> disconnectRoomNoting(QPointer<MediaRoom> room, std::shared_ptr<bool> done, QString logPrefix)
{
    // Catching here lets a failed disconnect set the flag too, so the waiter stops at its next
    // poll instead of using up the whole limit.
    try {
        if (room)
            co_await room->disconnect();
    } catch (...) {
        qCDebug(lcLiveKitCall).noquote() << logPrefix + describeException(std::current_exception());
    }
    *done = true;
}

} // namespace

QCoro::Task<> disconnectMediaRoomWithin(QPointer<MediaRoom> room, Clock &clock, qint64 limitMs, QString logPrefix)
{
    // A disconnect that hangs is given up after the limit; the caller releases the room anyway.
    auto done = std::make_shared<bool>(false);
    launchGuarded(disconnectRoomNoting(room, done, logPrefix), logPrefix);
    // Time is counted in polls, not measured: a limit of 800 ms gives at most 16 sleeps of 50 ms,
    // and a limit of 60 ms rounds up to two.
    for (qint64 waited = 0; !*done && waited < limitMs; waited += kDisconnectPollMs)
        co_await clock.sleep(kDisconnectPollMs);
    if (!*done)
        qCDebug(lcLiveKitCall).noquote() << logPrefix + QStringLiteral("no answer within %1 ms").arg(limitMs);
}

int LiveKitCallInfo::participantCount() const
{
    return room ? static_cast<int>(room->remoteParticipants().size()) + 1 : 1;
}

bool LiveKitCallInfo::isConnected() const
{
    return room && room->state() == MediaRoomState::Connected;
}

LiveKitCallService::LiveKitCallService(Clock &clock, CallManager &calls, QObject *parent) : QObject(parent), _clock(clock), _calls(calls) {}

LiveKitCallService::~LiveKitCallService()
{
    // Qt would drop this connection only in the QObject base destructor, when the members are
    // already gone; until then a notification could still reach onRoomChanged.
    QObject::disconnect(_roomWatch);
}

void LiveKitCallService::startCall(MediaRoom *room, QString roomName, std::optional<QString> peerName, std::optional<QString> peerAvatar,
                                   bool isVideoCall, qint64 sessionId, std::optional<qint64> conversationId, std::optional<qint64> groupId,
                                   bool isMuted, bool isVideoEnabled)
{
    _currentDuration = 0;
    // Someone may already be in the room when the call starts; the duration then runs at once and
    // a disconnect gets the longer grace.
    _hasRemoteJoined = room && !room->remoteParticipants().isEmpty();
    _isMinimized = false;
    _graceTimer.reset();
    _durationTimer.reset();
    QObject::disconnect(_roomWatch);
    _activeCall = LiveKitCallInfo{room,    std::move(roomName), std::move(peerName), std::move(peerAvatar), isVideoCall || isVideoEnabled, sessionId,
                                  conversationId, groupId,          0,                    isMuted,                isVideoEnabled};
    if (_hasRemoteJoined)
        startDurationTimer();
    if (room)
        _roomWatch = connect(room, &MediaRoom::changed, this, &LiveKitCallService::onRoomChanged);
    Q_EMIT changed();
}

void LiveKitCallService::onRoomChanged()
{
    if (!_activeCall || !_activeCall->room)
        return;
    MediaRoom &room = *_activeCall->room;
    if (heldRoomIsLive(room)) {
        _graceTimer.reset();
        // The flag stays set for the rest of the call, so people leaving and coming back do not
        // restart the duration.
        if (!_hasRemoteJoined && !room.remoteParticipants().isEmpty()) {
            _hasRemoteJoined = true;
            startDurationTimer();
        }
    } else if (!_graceTimer) {
        // A disconnect that repeats its notification does not push the end further out.
        _graceTimer = _clock.singleShot(_hasRemoteJoined ? kGraceAfterRemoteMs : kGraceAloneMs, this,
                                        [this] { launchGuarded(endAfterGrace(), QStringLiteral("LiveKitCallService grace end")); });
    }
    Q_EMIT changed();
}

QCoro::Task<> LiveKitCallService::endAfterGrace()
{
    _graceTimer.reset();
    if (!_activeCall || (_activeCall->room && heldRoomIsLive(*_activeCall->room)))
        co_return;
    // A copy, because endCall clears `_activeCall` while the session and group ids are still
    // needed afterwards.
    const LiveKitCallInfo ending = *_activeCall;
    QPointer<LiveKitCallService> self(this);
    co_await endCall(true);
    if (!stillAlive(self))
        co_return;
    // The room is gone for good: the service must hear of it too, or the session stays open and
    // this device busy. A group call goes on for the others.
    if (ending.groupId)
        co_await _calls.leaveCall(ending.sessionId);
    else
        co_await _calls.endCall(QString(), ending.sessionId);
}

void LiveKitCallService::startDurationTimer()
{
    // The duration is a count of ticks, first raised after one second. It keeps counting during
    // the grace period, so a reconnected call carries on without a jump.
    _durationTimer = _clock.repeating(1000, this, [this] {
        ++_currentDuration;
        if (!_activeCall)
            return;
        _activeCall->callDurationSeconds = _currentDuration;
        Q_EMIT changed();
    });
}

QCoro::Task<> LiveKitCallService::endCall(bool disposeRoom)
{
    _graceTimer.reset();
    _durationTimer.reset();
    QPointer<LiveKitCallService> self(this);
    if (_activeCall) {
        // The watch is cut and the call cleared before the wait below: the room's own disconnect
        // must not arm the grace timer again, and a second endCall meanwhile finds no call to tear
        // down.
        QObject::disconnect(_roomWatch);
        QPointer<MediaRoom> room = _activeCall->room;
        _activeCall.reset();
        if (disposeRoom && room) {
            if (heldRoomIsLive(*room)) {
                co_await disconnectMediaRoomWithin(room, _clock, kDisconnectLimitMs, QStringLiteral("LiveKitCallService: disconnect ignored: "));
                if (!stillAlive(self))
                    co_return;
            }
            // Checked again because the room may have been deleted during the wait.
            if (room)
                room->release();
        }
    }
    // A kept room belongs to no screen: nothing else would ever give it back.
    if (std::unique_ptr<MediaRoom> kept = std::move(_keptRoom)) {
        kept->release();
        kept.release()->deleteLater();
    }
    _isMinimized = false;
    _hasRemoteJoined = false;
    _currentDuration = 0;
    Q_EMIT changed();
}

void LiveKitCallService::keepRoom(std::unique_ptr<MediaRoom> room)
{
    if (_keptRoom && _keptRoom != room) {
        _keptRoom->release();
        _keptRoom.release()->deleteLater();
    }
    _keptRoom = std::move(room);
}

std::unique_ptr<MediaRoom> LiveKitCallService::takeRoom(const MediaRoom *room)
{
    // The pointer is only compared, never dereferenced. A mismatch leaves the kept room in place;
    // a match empties `_keptRoom`, so a later endCall does not delete a room its screen owns
    // again.
    if (!room || _keptRoom.get() != room)
        return nullptr;
    return std::move(_keptRoom);
}

void LiveKitCallService::minimizeCall()
{
    if (!_activeCall)
        return;
    _isMinimized = true;
    Q_EMIT changed();
}

void LiveKitCallService::maximizeCall()
{
    _isMinimized = false;
    Q_EMIT changed();
}

void LiveKitCallService::updateMuteState(bool muted)
{
    if (!_activeCall)
        return;
    _activeCall->isMuted = muted;
    Q_EMIT changed();
}

void LiveKitCallService::updateVideoState(bool enabled)
{
    if (!_activeCall)
        return;
    _activeCall->isVideoEnabled = enabled;
    Q_EMIT changed();
}
