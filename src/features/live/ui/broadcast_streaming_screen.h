#pragma once

#include "core/async/clock.h"
#include "core/providers/cell_source.h"
#include "core/session/user_profile.h"
#include "features/live/broadcast_overlay_records.h"
#include "features/live/live_host_entry.h"
#include "features/live/ui/host_stream_tools_sheet.h"
#include "platform/media_room/media_room.h"
#include "platform/media_room/video_frame_sink.h"
#include "realtime/pusher_service.h"
#include "widgets/navigator_surface.h"

#include <QImage>
#include <QJsonObject>

#include <functional>
#include <list>
#include <memory>
#include <optional>

class BroadcastSocialFeed;
class GiftFloatAnimator;
class HostStreamToolsSheet;
class LiveBroadcastRepository;
class LiveBroadcastRoomRealtime;
class LiveGlassIconButton;
class LiveFollowerNotifyBanner;
class LiveHostTopBar;
class LiveRoundButton;
class MediaPermissions;
class QAbstractButton;
class QLabel;
class QPushButton;
class ShareService;

// The full-window page on which the user hosts a live: it publishes the camera and microphone
// into the live's media room (after making sure both are there), counts down 3, 2, 1 over the
// preview and goes live. Until then, and once the live is over, a back button leaves it; a live
// the user started from here that fails to get going, or is left before it does, is ended at the
// service, so the lobby never lists a live nobody hosts. Live, it shows the room's social events as a feed, gifts as rising floats, the like
// and viewer counts (from the events and a 6-second poll) and a banner while followers are told;
// the host switches the microphone and camera, shares the watch link, greets viewers and ends
// the live. A live that ends elsewhere (the service's status or its end event) stops publishing
// here and says so; a page closed from outside while live ends the live, so none is left without
// its host. One surface of its window's navigator stack. UI thread; `Deps` outlives it.
class BroadcastStreamingScreen : public NavigatorSurface {
    Q_OBJECT
public:
    struct Deps {
        LiveBroadcastRepository &repository;
        PusherService &pusher;
        Clock &clock;
        MediaPermissions &permissions;
        ShareService &share;
        // The media room a url names; throws MediaRoomException for one this build cannot open.
        std::function<std::unique_ptr<MediaRoom>(const QString &url)> openRoom;
        // The ICE servers of a connect; never fails.
        std::function<QCoro::Task<QList<MediaIceServer>>()> iceServers;
        // The lobby's list is stale: a live ended.
        std::function<void()> broadcastsChanged;
        CellSource<FutureCell<UserProfile>> profile;
        // The service's public web site, for the watch link.
        QString webOrigin;
        // A number in [0, 1) for where a gift rises.
        std::function<double()> random;
    };
    enum class Stage { connecting, failed, countingDown, live, ended };

    static constexpr int kCountdownFrom = 3;
    static constexpr qint64 kTickMs = 1000;
    static constexpr qint64 kBannerMs = 14'000;
    static constexpr qint64 kStatsMs = 6'000;
    static constexpr qint64 kFeedEntryMs = 5'000;
    static constexpr int kFeedCap = 12;
    static constexpr int kFeedWidth = 300;

    BroadcastStreamingScreen(QWidget *window, Deps deps, qint64 broadcastId, const QJsonObject &broadcastData, LiveHostEntry entry);
    ~BroadcastStreamingScreen() override;

    void dismiss() override;

    [[nodiscard]] Stage stage() const;
    [[nodiscard]] std::optional<int> countdown() const { return _countdown; }
    [[nodiscard]] const std::optional<QString> &errorText() const { return _error; }
    [[nodiscard]] bool bannerShown() const { return _bannerShown; }
    [[nodiscard]] qint64 likes() const { return _likes; }
    [[nodiscard]] qint64 viewers() const { return _viewers; }
    [[nodiscard]] bool cameraOn() const { return _cameraOn; }
    [[nodiscard]] bool microphoneOn() const { return _microphoneOn; }
    [[nodiscard]] bool recording() const { return _recording; }
    [[nodiscard]] const QList<BroadcastFeedEntry> &feedEntries() const { return _feed; }
    [[nodiscard]] QList<GiftFloatAnimator *> giftFloats() const;
    [[nodiscard]] MediaRoom *room() const { return _room.get(); }
    [[nodiscard]] BroadcastSocialFeed *socialFeed() const { return _feedView; }
    [[nodiscard]] QString shownName() const;
    [[nodiscard]] QString liveWatchUrl() const;
    [[nodiscard]] QPushButton *retryButton() const { return _retry; }
    [[nodiscard]] QAbstractButton *backButton() const;
    [[nodiscard]] LiveGlassIconButton *microphoneButton() const { return _micButton; }
    [[nodiscard]] LiveGlassIconButton *cameraButton() const { return _cameraButton; }
    [[nodiscard]] LiveGlassIconButton *shareButton() const { return _shareButton; }
    [[nodiscard]] LiveGlassIconButton *toolsButton() const { return _toolsButton; }
    [[nodiscard]] QWidget *endButton() const;
    // What the stream tools last reported: the recording, and the encoder ingress (whose stream
    // key is a secret: held in memory only, never logged).
    [[nodiscard]] const LiveIngress &ingress() const { return _ingress; }
    [[nodiscard]] qint64 broadcastId() const { return _broadcastId; }

    // "Retry", the end button, the greeting chip and the switches.
    void connectAndStartStreaming();
    void onEndPressed();
    void onSayHi(const QString &name);
    void toggleCamera();
    void toggleMicrophone();
    void shareLiveLink();
    // Opens the stream tools; returns them (for tests).
    HostStreamToolsSheet *openHostTools();

    // The host's name as the top bar shows it: at most 10 characters, else 9 and "…".
    [[nodiscard]] static QString shortName(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] bool open() const { return !isClosed(); }
    QCoro::Task<> runConnect();
    void tickCountdown();
    void attachRealtime();
    void startStatsPolling();
    QCoro::Task<> pollStats();
    void pushFeed(BroadcastFeedEntry entry);
    void triggerGiftFloat(const QString &emoji, const QString &senderName, const QString &label);
    [[nodiscard]] QString feedId(const QString &prefix);
    QCoro::Task<> runSayHi(QString name);
    QCoro::Task<> runToggle(bool camera);
    QCoro::Task<> runEnd();
    QCoro::Task<> endBroadcast();
    void handleLiveEnded();
    void stopLiveWork();
    void closeScreen();
    void releaseOnClose();
    void endAbandonedLive();
    void adoptRoom(std::unique_ptr<MediaRoom> room);
    void refresh();
    void layoutChildren();
    void updateBackdrop();
    [[nodiscard]] QImage backdrop() const { return _backdrop; }

    Deps _deps;
    qint64 _broadcastId;
    QJsonObject _data;
    LiveHostEntry _entry;

    std::unique_ptr<MediaRoom> _room;
    bool _connecting = true;
    std::optional<QString> _error;
    std::optional<int> _countdown;
    qint64 _countdownShownMs = 0;
    bool _live = false;
    bool _ended = false;
    bool _endSent = false;
    bool _released = false;
    bool _bannerShown = false;
    bool _cameraOn = true;
    bool _microphoneOn = true;
    qint64 _likes = 0;
    qint64 _viewers = 0;
    bool _recording = false;
    LiveIngress _ingress;
    QList<BroadcastFeedEntry> _feed;
    int _nextGiftFloatId = 0;
    qint64 _lastFeedMicros = 0;
    int _attempt = 0;

    std::unique_ptr<LiveBroadcastRoomRealtime> _roomFeed;
    PusherCallback _endedListener;
    std::unique_ptr<Clock::Timer> _countdownTicker;
    std::unique_ptr<Clock::Timer> _countdownFrames;
    std::unique_ptr<Clock::Timer> _bannerTimer;
    std::unique_ptr<Clock::Timer> _statsTimer;
    std::list<std::unique_ptr<Clock::Timer>> _feedRemovals;

    VideoFrameSink _previewSink;
    QImage _previewFrame;
    QImage _backdrop; // the preview as drawn, for the glass over it
    BroadcastSocialFeed *_feedView;
    LiveFollowerNotifyBanner *_banner;
    LiveHostTopBar *_topBar;
    LiveGlassIconButton *_micButton;
    LiveGlassIconButton *_cameraButton;
    LiveGlassIconButton *_shareButton;
    LiveGlassIconButton *_toolsButton;
    LiveRoundButton *_back;
    QWidget *_errorBox;
    QLabel *_errorLabel;
    QPushButton *_retry;
};
