#pragma once

#include "core/async/clock.h"
#include "features/live/live_room_connect_failure.h"
#include "platform/media_room/media_room.h"
#include "realtime/pusher_service.h"
#include "widgets/navigator_surface.h"

#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

class BroadcastVideoView;
class LiveBroadcastRepository;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

// The full-window page of someone watching another user's live: it joins the live's media room
// as a receiving participant and shows the host's camera, follows the host (gone for 12 s, or a
// dropped connection: it asks the service whether the live still runs) and the live's status
// (every 8 s, and the "LiveBroadcastEnded" event), lets the viewer post chat lines, and leaves by
// itself two seconds after it learns the live has ended. One surface of its window's navigator
// stack. UI thread only; what `Deps` refers to outlives the screen.
class BroadcastViewerScreen : public NavigatorSurface {
    Q_OBJECT
public:
    struct Deps {
        LiveBroadcastRepository &repository;
        PusherService &pusher;
        Clock &clock;
        // The media room a url names; throws MediaRoomException for one this build cannot open.
        std::function<std::unique_ptr<MediaRoom>(const QString &url)> openRoom;
        // The ICE servers of a connect; never fails.
        std::function<QCoro::Task<QList<MediaIceServer>>()> iceServers;
        // The lobby's list is stale: a live ended.
        std::function<void()> broadcastsChanged;
    };
    // What the video area shows, by the first that applies.
    enum class Face { connecting, ended, reconnecting, waiting, video, error };

    static constexpr qint64 kConnectLimitMs = 10'000;
    static constexpr qint64 kHostAbsentMs = 12'000;
    static constexpr qint64 kStatusPollMs = 8'000;
    static constexpr qint64 kLeaveDelayMs = 2'000;
    static constexpr int kChatPanelWidth = 350;

    BroadcastViewerScreen(QWidget *window, Deps deps, qint64 broadcastId, const QJsonObject &joinData, bool dark);
    ~BroadcastViewerScreen() override;

    void dismiss() override;

    [[nodiscard]] Face face() const;
    [[nodiscard]] const std::optional<QString> &errorText() const { return _error; }
    [[nodiscard]] bool hasEnded() const { return _ended; }
    [[nodiscard]] bool isFullScreen() const { return _fullScreen; }
    // The participant taken as the host (by sid), empty when none shows.
    [[nodiscard]] const QString &shownParticipant() const { return _shownSid; }
    [[nodiscard]] MediaRoom *room() const { return _room.get(); }
    [[nodiscard]] BroadcastVideoView *videoView() const { return _video; }
    [[nodiscard]] QLineEdit *chatInput() const { return _input; }
    [[nodiscard]] QAbstractButton *sendButton() const { return _send; }
    [[nodiscard]] QPushButton *retryButton() const { return _retry; }
    [[nodiscard]] QAbstractButton *backButton() const { return _back; }
    [[nodiscard]] QAbstractButton *fullScreenButton() const { return _fullScreenButton; }
    [[nodiscard]] QLabel *liveBadge() const { return _badge; }

    // A connect attempt; also "Retry".
    void connectToRoom();
    // The send button and Enter in the chat input.
    void sendChatMessage();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] bool alive() const { return !isClosed() && !_ended; }
    QCoro::Task<> runConnect();
    void failAttempt(const QString &failure);
    void adoptRoom(std::unique_ptr<MediaRoom> room);
    void attachEndedListener();
    void startStatsPolling();
    QCoro::Task<> pollStatus();
    void onRoomChanged();
    void onParticipantConnected(const MediaParticipant &participant);
    void onParticipantDisconnected(const MediaParticipant &participant);
    void onRoomDisconnected(MediaDisconnectReason reason);
    void onHostPossiblyAbsent();
    QCoro::Task<> confirmStillLiveOrEnd();
    void clearReconnecting();
    void handleStreamEnded();
    QCoro::Task<> runSend(QString text);
    void leaveRoom();
    void closeScreen();
    void releaseOnClose();
    [[nodiscard]] QRect videoArea() const;
    void refresh();
    void layoutChildren();
    [[nodiscard]] MediaConnectOptions connectOptions(QList<MediaIceServer> iceServers) const;

    Deps _deps;
    qint64 _broadcastId;
    LiveRoomAccess _access;
    bool _dark;

    std::unique_ptr<MediaRoom> _room;
    QString _shownSid;
    bool _connecting = true;
    std::optional<QString> _error;
    bool _ended = false;
    bool _hostSeen = false;
    bool _reconnecting = false;
    bool _fullScreen = false;
    bool _released = false;
    int _attempt = 0; // bumped by each attempt and by its time-out, so a late connect is no one's

    std::unique_ptr<Clock::Timer> _connectLimit;
    std::unique_ptr<Clock::Timer> _hostAbsent;
    std::unique_ptr<Clock::Timer> _statsTimer;
    std::unique_ptr<Clock::Timer> _leaveTimer;
    PusherCallback _endedListener;

    BroadcastVideoView *_video;
    QLabel *_badge;
    QAbstractButton *_back;
    QAbstractButton *_fullScreenButton;
    QWidget *_errorBox;
    QLabel *_errorLabel;
    QPushButton *_retry;
    QWidget *_chatPanel;
    QLineEdit *_input;
    QAbstractButton *_send;
};
