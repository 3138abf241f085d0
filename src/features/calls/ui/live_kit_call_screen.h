#pragma once

#include "core/async/clock.h"
#include "platform/media_room/media_room.h"
#include "widgets/navigator_surface.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class ApiService;
class QAbstractButton;
class CallControlButton;
class CallManager;
class CallRepository;
class CallVideoTile;
class LiveKitCallService;
class VideoUpgradeBanner;
class VideoUpgradeController;
class LiveKitTokenService;
class MediaRoomFactory;
class MicrophonePermission;
class QLabel;

// What an in-call screen opens on; fixed for the screen's life. Each opener fills its own row
// (an outgoing call gives the credentials, an incoming one asks for them on connect, a
// maximised call lends its room).
struct LiveKitCallScreenInputs {
    std::optional<QString> url;
    std::optional<QString> token;
    QString roomName; // "call_<session id>"
    bool isVideoCall = false;
    qint64 sessionId = 0;
    std::optional<QString> peerName;
    std::optional<QString> peerAvatar;
    std::optional<qint64> groupId;
    std::optional<qint64> conversationId;
    bool isCaller = false;
    QPointer<MediaRoom> existingRoom;
    bool isResumed = false;
    bool awaitingAccept = false;
    bool fetchTokenOnConnect = false;
};

// The full-window in-call screen of every voice and video call. It owns (or borrows) one media
// room, connects it and publishes the microphone (and the camera for a video call), keeps the
// call manager and the active-call holder told, hangs up a one-to-one call the peer left for
// 10 s, and closes itself when the call ends, whoever ended it: the hang-up button ends a
// one-to-one call and leaves a group call that others are still in; an end reported by the call
// manager (the peer hung up, declined, or the answer timer ran out) closes it too.
//
// An incoming call first shows the ring screen (the caller's picture, name and the kind of call,
// with Decline and Accept); Accept connects as above.
//
// It shows the peer's video filling the window (or the avatar, name and status line), the own
// camera at the top right, the grid of a group call with two or more others, and the control row
// (microphone, camera, screen share, hang up). One surface of its window's navigator stack;
// Escape does not close it. UI thread only; `deps` must outlive it.
class LiveKitCallScreen : public NavigatorSurface {
    Q_OBJECT
public:
    struct Deps {
        CallManager &calls;
        LiveKitCallService &activeCall;
        CallRepository &repository;
        LiveKitTokenService &tokens;
        ApiService &api;
        const MediaRoomFactory &rooms;
        Clock &clock;
        // None: the microphone is taken as allowed (a build without a sound system to ask).
        QPointer<MicrophonePermission> microphone;
        // The signed-in user's name, for the room token.
        std::function<QString()> userName;
        // The ring screen's answers, through the incoming-call handler: Accept adopts and joins
        // the pending call (false when that failed); Decline declines a session of 1 or more.
        std::function<QCoro::Task<bool>()> acceptPendingCall = {};
        std::function<QCoro::Task<>(qint64 sessionId, std::optional<qint64> groupId)> declinePendingCall = {};
    };

    static constexpr qint64 kAloneHangUpMs = 10'000;
    static constexpr qint64 kRenegotiationGraceMs = 12'000;
    static constexpr qint64 kDisconnectLimitMs = 800;

    // A full-window screen over `window`. The room is created (and the connect sequence started)
    // when the screen is first shown.
    LiveKitCallScreen(QWidget *window, Deps deps, LiveKitCallScreenInputs inputs);
    ~LiveKitCallScreen() override;

    [[nodiscard]] bool isDismissible() const override { return false; }
    // Closes the screen without hanging up: the room goes and the call manager is told.
    void dismiss() override;

    // What a user sees, for tests and the window's title.
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] const LiveKitCallScreenInputs &inputs() const { return _in; }
    [[nodiscard]] MediaRoom *room() const { return _room; }
    [[nodiscard]] bool isConnecting() const { return _connecting; }
    [[nodiscard]] const QString &error() const { return _error; }
    [[nodiscard]] bool isMuted() const { return _isMuted; }
    [[nodiscard]] bool isCameraOff() const { return _cameraOff; }
    [[nodiscard]] bool isScreenSharing() const { return _isScreenSharing; }
    // The output chosen here, none until one is.
    [[nodiscard]] const std::optional<QString> &selectedAudioOutput() const { return _selectedAudioOutput; }
    [[nodiscard]] bool usesParticipantGrid() const;
    // The grid's columns for `tiles` tiles: 1 up to 2, 2 up to 4, else 3.
    [[nodiscard]] static int gridColumns(int tiles);
    // Hands the connected call to the minimised overlay and closes: the room stays connected.
    // Nothing before the room is connected, on the ring screen or while ending.
    void minimizeCall();
    [[nodiscard]] bool canMinimize() const;
    // Switching a one-to-one voice call to video: the request in flight and the banner.
    [[nodiscard]] VideoUpgradeController &videoUpgrade() const { return *_videoUpgrade; }
    [[nodiscard]] VideoUpgradeBanner *videoUpgradeBanner() const { return _videoBanner; }
    [[nodiscard]] bool showsVideoWaiting() const;
    // "microphone", "audioOutput", "camera", "screenShare", "hangUp", "minimize", "retry".
    [[nodiscard]] QAbstractButton *control(const QString &name) const;
    // The tiles on screen: the single view's remote (and self view), or the grid's.
    [[nodiscard]] QList<CallVideoTile *> tiles() const;

    [[nodiscard]] bool isAwaitingAccept() const { return _awaitingAccept; }
    [[nodiscard]] bool isAccepting() const { return _accepting; }
    // The ring screen's buttons: "accept", "decline".
    [[nodiscard]] QAbstractButton *ringButton(const QString &name) const;

    // The call ended somewhere else (the caller gave up, the user signed out): the screen closes
    // without hanging up or declining.
    void endedElsewhere() { handleEndedByManager(); }

    void acceptIncomingCall();
    void declineIncomingCall();
    void hangUp();
    void toggleMute();
    void toggleVideo();
    // Stops sharing, or offers the screens and windows to share and shares the one chosen.
    void toggleScreenShare();
    // Offers the audio outputs and moves the call's sound to the one chosen.
    void showAudioOutputPicker();
    void retryConnect();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openOnce();
    void bindRoom();
    void installManagerCallbacks();
    QCoro::Task<> connectRoom();
    void registerWithHolder();
    QCoro::Task<> notifyLiveKitJoined();
    void onRoomChanged();
    void onRoomDisconnected(MediaDisconnectReason reason);
    // In the room, past the connect sequence without a failure.
    [[nodiscard]] bool hasJoinedRoom() const;
    void onAloneTimer();
    void armRenegotiationGrace();
    [[nodiscard]] bool inRenegotiationGrace() const;
    void handleEndedByManager();
    void onManagerMessage(const QString &message);
    [[nodiscard]] bool shouldLeaveGroupCallWithoutEnding() const;
    QCoro::Task<> safeDisconnectRoom();
    void closeAfterFrame();
    void closeScreen();
    void releaseOnClose();
    [[nodiscard]] bool alive() const;
    [[nodiscard]] bool roomIsLive() const;
    [[nodiscard]] bool hasRemoteParticipants() const;
    [[nodiscard]] bool remoteVideoPending(const MediaParticipant &participant) const;
    [[nodiscard]] static std::optional<MediaTrackSource> primaryVideoOf(const MediaParticipant &participant, bool local);
    void startDurationTicker();
    [[nodiscard]] QCoro::Task<> enableCameraForVideoUpgrade();
    QCoro::Task<> confirmSwitchToVideo();
    void switchScreenShare(bool on, std::optional<QString> source);
    void useAudioOutput(const QString &outputId);
    // Asks for a rating once the screen has closed, for a call in which the other side was present.
    void maybePromptRating();
    void rebuild();
    void layoutChildren();
    void showParticipant(CallVideoTile *tile, const std::optional<MediaParticipant> &participant, bool local);

    Deps _deps;
    LiveKitCallScreenInputs _in;
    std::unique_ptr<MediaRoom> _ownedRoom;
    QPointer<MediaRoom> _room;
    QList<QMetaObject::Connection> _roomWatch;
    bool _opened = false;
    bool _closedDown = false;
    bool _connecting = true;
    QString _error;
    bool _roomLost = false; // `_error` says the room dropped by itself
    bool _isMuted = false;
    bool _cameraOff = true;
    bool _isScreenSharing = false;
    std::optional<QString> _selectedAudioOutput;
    bool _ending = false;
    bool _minimized = false;
    bool _noAnswer = false;
    bool _awaitingAccept = false;
    bool _accepting = false;
    std::optional<QDateTime> _callStartedAt;
    std::optional<QDateTime> _renegotiationGraceUntil;
    std::unique_ptr<Clock::Timer> _durationTicker;
    std::unique_ptr<Clock::Timer> _aloneTimer;

    // Which sink of the room each tile takes ("<sid>/<source>"), so a tile handed to another
    // participant gives its old one back.
    QHash<CallVideoTile *, QPair<QString, MediaTrackSource>> _sinkOf;
    CallVideoTile *_remoteTile;
    CallVideoTile *_selfTile;
    QList<CallVideoTile *> _gridTiles;
    QLabel *_title;
    QLabel *_name;
    QLabel *_status;
    QLabel *_errorText;
    QWidget *_errorBox;
    CallControlButton *_minimize;
    CallControlButton *_microphone;
    CallControlButton *_audioOutput;
    CallControlButton *_camera;
    CallControlButton *_screenShare;
    CallControlButton *_hangUp;
    QAbstractButton *_retry;
    QWidget *_shade;
    QLabel *_ringKind;
    QLabel *_ringProgress;
    VideoUpgradeController *_videoUpgrade;
    VideoUpgradeBanner *_videoBanner;
    QLabel *_videoWaiting;
    CallControlButton *_accept;
    CallControlButton *_decline;
};
