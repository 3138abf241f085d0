#pragma once

#include "core/async/clock.h"
#include "platform/media_room/livekit/gst_device_list.h"
#include "platform/media_room/livekit/livekit_signal_messages.h"
#include "platform/media_room/livekit/x11_screen_capture.h"
#include "platform/media_room/media_room.h"

#include <QHash>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include "platform/media_room/video_frame_sink.h"

#include <map>
#include <memory>

class LiveKitSignalClient;
class WebRtcPeer;
using GstElement = struct _GstElement;
using GstPad = struct _GstPad;

// What the room captures and plays, as GStreamer pipeline fragments: each source ends in raw
// audio or video, each output takes raw audio. The defaults are the desktop's own devices: the
// default microphone and camera the device monitor lists (a machine without one refuses it; the
// sound server's monitor of an output is no microphone), kept through a rejoin while they are there.
struct LiveKitMediaDevices {
    QString microphone = QStringLiteral("pulsesrc");
    QString camera = QStringLiteral("v4l2src");
    // The others' audio, mixed, plays here; a chosen output is set as its "device".
    QString audioOutput = QStringLiteral("pulsesink");
};

// The real media room: LiveKit's signalling (LiveKitSignalClient) and two WebRtcPeers, the
// publisher with this side's tracks and the subscriber with everyone else's.
//
// Sending: the microphone through webrtcdsp's echo canceller (when installed) to Opus (DTX, in-band FEC), the
// camera as one VP8 layer at 1280×720@30 under the lower of the capture and publish caps; a
// switch off tells the server the track is muted, and a muted microphone sends silence from that
// moment (its DTX packets keep the stream) while a camera's valve closes. A screen share (X11 only:
// a screen or a window through ximagesrc, at most 1920×1080@30) is a track of its own, withdrawn
// at a stop. Receiving: each remote
// track is decoded to raw frames, audio is mixed into the room's one output on the chosen device
// (whose echo probe the canceller listens to) and feeds the speaker's level, video goes to the sink set for it. Data messages travel as reliable DataPackets on
// "_reliable". A dropped socket or a failed connection rejoins in full (socket, both peers,
// published tracks) within the reconnect grace, else the room disconnects with the reason.
class LiveKitMediaRoom final : public MediaRoom {
    Q_OBJECT
public:
    explicit LiveKitMediaRoom(Clock &clock, LiveKitMediaDevices devices = {}, QObject *parent = nullptr);
    ~LiveKitMediaRoom() override;

    [[nodiscard]] MediaRoomState state() const override { return _state; }
    [[nodiscard]] QList<MediaParticipant> remoteParticipants() const override { return _remotes; }
    [[nodiscard]] MediaParticipant localParticipant() const override { return _local; }

    QCoro::Task<> connect(QString url, QString token, MediaConnectOptions options) override;
    QCoro::Task<> disconnect() override;
    void release() override;

    QCoro::Task<> setMicrophoneEnabled(bool enabled) override;
    QCoro::Task<> setCameraEnabled(bool enabled) override;
    QCoro::Task<> setScreenShareEnabled(bool enabled, std::optional<QString> sourceId) override;
    [[nodiscard]] QList<MediaScreenSource> screenShareSources() const override;

    QCoro::Task<> publishData(QByteArray data) override;

    [[nodiscard]] QList<MediaAudioOutput> audioOutputs() const override;
    [[nodiscard]] QString audioOutput() const override { return _audioOutput; }
    QCoro::Task<> setAudioOutput(QString outputId) override;

    void setVideoSink(const QString &participantSid, MediaTrackSource source, VideoFrameSink *sink) override;

    // The microphone goes through webrtcdsp (echo cancelling against what the room plays, noise
    // suppression, gain): false when this GStreamer lacks it, and the microphone is sent as captured.
    [[nodiscard]] static bool voiceProcessingInstalled();

    // How long a lost connection may take to come back before the room gives up.
    static constexpr qint64 kReconnectGraceMs = 12000;
    // How long the peers may take to connect after the join.
    static constexpr qint64 kConnectTimeoutMs = 15000;

Q_SIGNALS:
    // The decoded audio of a remote participant's track: 48 kHz mono signed 16-bit samples, as
    // it goes to the output (recorders and meters take it from here).
    void remoteAudio(const QString &participantSid, const QByteArray &samples);
    // A join in progress settled (connected, or failed with the reason). Internal.
    void joinSettled();

private:
    struct LocalTrack;
    // A track on its way: kept through a rejoin to be published again, or being published. A
    // switch meanwhile sets the mute it lands with instead of publishing it a second time.
    struct ComingTrack {
        MediaTrackSource source = MediaTrackSource::Unknown;
        bool muted = false;
        quint64 attempt = 0; // the publication under way, 0 while it waits for one
    };

    QCoro::Task<> join();
    QCoro::Task<> rejoin();
    void settleJoin(const QString &failure);
    void onJoined(const LiveKitJoin &join);
    void onPeerState();
    void onParticipants(const LiveKitParticipantUpdate &update);
    void mergeParticipant(const MediaParticipant &incoming);
    void reportUnsubscribed(const MediaParticipant &owner, const MediaTrackPublication &publication);
    void onLeaveRequested(const LiveKitLeave &leave);
    void onConnectionLost(const QString &reason);
    void onData(const QByteArray &packet);
    // Sends a reliable user message to the room; false when the data channel is not open.
    bool sendUserData(const QByteArray &data);
    void buildAudioOutput();
    void setOutputDevice();
    void linkRemotePad(GstPad *pad, const QString &msid, MediaTrackKind kind);
    void onRemoteFrame(const QString &trackSid, const QImage &frame);
    void onRemoteAudio(const QString &trackSid, const QByteArray &samples);
    // Logs the first sound or picture of a remote track, once: whether a call's media reached
    // this side, the first thing to know of a call nobody hears or sees.
    void noteMediaArrived(const QString &trackSid, const MediaParticipant &from, const char *what);
    void onRemoteSubscribed(const QString &trackSid);
    QCoro::Task<> setSourceEnabled(MediaTrackSource source, bool enabled);
    QCoro::Task<> publish(MediaTrackSource source);
    [[nodiscard]] QString voiceProcessing(const PublishOptions &options) const;
    [[nodiscard]] QCoro::Task<QString> captureFrom(QString fragment, QString systemElement, GstListedDevice::Kind kind);
    [[nodiscard]] QCoro::Task<GstElement *> openSendChain(MediaTrackSource source);
    [[nodiscard]] QString sendChainDescription(MediaTrackSource source, const QString &capture) const;
    void setLocalMuted(LocalTrack &track, bool muted);
    void stopSharing(LocalTrack &track);
    void withdrawLocalTrack(const QString &trackSid);
    [[nodiscard]] LocalTrack *localTrack(MediaTrackSource source) const;
    [[nodiscard]] ComingTrack *comingTrack(MediaTrackSource source);
    void forgetComingTrack(MediaTrackSource source);
    void endPublications(bool forget);
    // The server's answer to the publication asking for `cid`: its track sid, empty when refused.
    void settleTrack(const QString &cid, const QString &trackSid);
    void teardown();
    void finish(MediaDisconnectReason reason);
    void setState(MediaRoomState state);
    void requireConnected(const char *what) const;
    [[nodiscard]] MediaParticipant *remoteBySid(const QString &sid);
    [[nodiscard]] std::pair<QString, MediaTrackSource> ownerOfTrack(const QString &trackSid) const;

    Clock &_clock;
    LiveKitMediaDevices _devices;
    MediaRoomState _state = MediaRoomState::Disconnected;
    MediaParticipant _local;
    QList<MediaParticipant> _remotes;
    QString _url;
    QString _token;
    MediaConnectOptions _options;
    QString _audioOutput = QStringLiteral("default");
    LiveKitSignalClient *_signal = nullptr;
    WebRtcPeer *_publisher = nullptr;
    WebRtcPeer *_subscriber = nullptr;
    std::vector<std::unique_ptr<LocalTrack>> _localTracks;
    QList<ComingTrack> _comingTracks; // in the order a rejoin publishes them again
    QHash<QString, std::shared_ptr<QPromise<QString>>> _trackAnswers; // cid → the server's answer to come
    QList<QByteArray> _rejoinData;                          // messages a rejoin sends once it is back
    X11ScreenCapture::Area _shareArea; // what the screen share captures
    QHash<QString, QPointer<VideoFrameSink>> _sinks; // "<participant sid>/<source>", this side's as "/<source>"
    QSet<QString> _ownSids; // the sids this side had since it connected, one more at each rejoin
    std::unique_ptr<Clock::Timer> _connectDeadline;
    std::unique_ptr<Clock::Timer> _graceDeadline;
    bool _joining = false;
    std::optional<QString> _joinFailure; // set when the join settled: empty when it went through
    QSet<QString> _pendingSubscribed;     // tracks whose media came before their publication
    QSet<QString> _mediaArrived;          // remote tracks whose first sound or picture was logged
    GstDeviceList *_deviceList;    // the machine's outputs, as the sound server lists them
    std::map<GstListedDevice::Kind, QString> _capturedFrom; // the device id each kind was last captured from
    GstElement *_output = nullptr; // the audio output's sink, in the subscriber's pipeline
    QString _echoProbe;            // its echo probe's name, empty without one
    bool _released = false;
    quint32 _nextCid = 1;
    quint64 _nextAttempt = 1;
};
