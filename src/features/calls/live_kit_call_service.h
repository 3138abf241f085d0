#pragma once

#include "core/async/clock.h"
#include "core/providers/provider_container.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class CallManager;
class MediaRoom;

// The media call in progress on this device, as the minimised overlay and the busy check see it.
struct LiveKitCallInfo {
    QPointer<MediaRoom> room;
    QString roomName;
    std::optional<QString> peerName;
    std::optional<QString> peerAvatar;
    bool isVideoCall = false;
    qint64 sessionId = 0;
    std::optional<qint64> conversationId;
    std::optional<qint64> groupId;
    qint64 callDurationSeconds = 0;
    bool isMuted = false;
    bool isVideoEnabled = false;

    [[nodiscard]] int participantCount() const;
    [[nodiscard]] bool isConnected() const;
};

// Holds the media call in progress independently of the in-call screen: its room, who it is with,
// its running duration (from the first remote participant), the microphone and camera state and
// whether it is minimised. It ends the call by itself when the room stays disconnected: 600 ms
// when nobody else ever came, 12 s once someone had; a reconnection in time keeps the call. Such
// an end also ends the call manager's session (left for a group call, ended otherwise; a failed
// request is retried like any end), so the user is not left busy in a call that is gone.
// UI thread; `clock` and `calls` must outlive it. Emits `changed` after every change.
class LiveKitCallService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kGraceAloneMs = 600;
    static constexpr qint64 kGraceAfterRemoteMs = 12'000;
    static constexpr qint64 kDisconnectLimitMs = 800;

    LiveKitCallService(Clock &clock, CallManager &calls, QObject *parent = nullptr);
    ~LiveKitCallService() override;

    [[nodiscard]] const std::optional<LiveKitCallInfo> &activeCall() const { return _activeCall; }
    [[nodiscard]] bool isMinimized() const { return _isMinimized; }
    [[nodiscard]] qint64 currentDurationSeconds() const { return _currentDuration; }
    // Someone else was in the held call's room at some point: the call really started.
    [[nodiscard]] bool hasRemoteJoined() const { return _hasRemoteJoined; }

    // Keeps the room of the held call alive while no screen shows it (the call is minimised);
    // it is released and deleted when the call ends, or handed back by takeRoom.
    void keepRoom(std::unique_ptr<MediaRoom> room);
    // The kept room, when it is `room`, for the screen that shows the call again; else none.
    [[nodiscard]] std::unique_ptr<MediaRoom> takeRoom(const MediaRoom *room);

    void startCall(MediaRoom *room, QString roomName, std::optional<QString> peerName, std::optional<QString> peerAvatar, bool isVideoCall,
                   qint64 sessionId, std::optional<qint64> conversationId, std::optional<qint64> groupId, bool isMuted, bool isVideoEnabled);
    // Forgets the call; with `disposeRoom` the room is disconnected (at most 800 ms) and released.
    [[nodiscard]] QCoro::Task<> endCall(bool disposeRoom = true);
    void minimizeCall();
    void maximizeCall();
    void updateMuteState(bool muted);
    void updateVideoState(bool enabled);

Q_SIGNALS:
    void changed();

private:
    void onRoomChanged();
    void startDurationTimer();
    QCoro::Task<> endAfterGrace();

    Clock &_clock;
    CallManager &_calls;
    std::optional<LiveKitCallInfo> _activeCall;
    bool _isMinimized = false;
    bool _hasRemoteJoined = false;
    qint64 _currentDuration = 0;
    std::unique_ptr<Clock::Timer> _durationTimer;
    std::unique_ptr<Clock::Timer> _graceTimer;
    QMetaObject::Connection _roomWatch;
    std::unique_ptr<MediaRoom> _keptRoom;
};

extern const Provider<LiveKitCallService> liveKitCallServiceProvider;

// Disconnects `room` and waits for it at most `limitMs`; a failure or the time running out is
// only logged after `logPrefix`. Never fails.
[[nodiscard]] QCoro::Task<> disconnectMediaRoomWithin(QPointer<MediaRoom> room, Clock &clock, qint64 limitMs, QString logPrefix);
