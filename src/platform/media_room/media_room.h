#pragma once

#include "platform/media_room/publish_options.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

class VideoFrameSink;

// A media room of a call or a broadcast, by role: its connection, who is in it and what they
// publish, this side's microphone, camera and screen share, reliable data messages, the audio
// output and video sinks. Implementations: FakeMediaRoom (scripted by a FakeMediaHub, in process
// or through the stand-in's relay) and the real room over WebRTC. UI thread only; every signal
// is emitted on it.

enum class MediaRoomState { Disconnected, Connecting, Connected, Reconnecting };
[[nodiscard]] QString mediaRoomStateName(MediaRoomState state);

// Why a room disconnected.
enum class MediaDisconnectReason { ClientInitiated, ServerShutdown, ParticipantRemoved, RoomDeleted, ConnectionLost, JoinFailure, Unknown };
[[nodiscard]] QString mediaDisconnectReasonName(MediaDisconnectReason reason);

enum class MediaTrackKind { Audio, Video, Data };
enum class MediaTrackSource { Microphone, Camera, ScreenShare, ScreenShareAudio, Unknown };

struct MediaTrackPublication {
    QString sid;
    MediaTrackKind kind = MediaTrackKind::Audio;
    MediaTrackSource source = MediaTrackSource::Unknown;
    bool muted = false;
    bool subscribed = false; // a remote track this side receives; a local one is always true
    friend bool operator==(const MediaTrackPublication &, const MediaTrackPublication &) = default;
};

struct MediaParticipant {
    QString sid;      // assigned by the server
    QString identity; // the user's identity in the token
    QString name;     // the display name, may be empty
    QList<MediaTrackPublication> publications;
    double audioLevel = 0; // 0..1
    bool isSpeaking = false;

    // The publication of `source`, none when it publishes none.
    [[nodiscard]] std::optional<MediaTrackPublication> publication(MediaTrackSource source) const;
};

struct MediaIceServer {
    QStringList urls;
    std::optional<QString> username;
    std::optional<QString> credential;
};

// How to connect: the ICE servers, automatic subscription to every remote track, and what is
// published while the connection is made (fast connect).
struct MediaConnectOptions {
    QList<MediaIceServer> iceServers{};
    bool autoSubscribe = true;
    bool publishMicrophone = false;
    bool publishCamera = false;
};

struct MediaAudioOutput {
    QString id;
    QString label;
    friend bool operator==(const MediaAudioOutput &, const MediaAudioOutput &) = default;
};

// A screen or window that can be shared.
struct MediaScreenSource {
    QString id;
    QString title;
    bool isWindow = false;
    QString application{}; // the program showing a window, where the system says; empty otherwise
};

// A failure of the media room client (connect refused, a device missing, an unsupported room).
class MediaRoomException : public std::exception {
public:
    explicit MediaRoomException(QString message) : _message(std::move(message)), _utf8(_message.toUtf8()) {}
    [[nodiscard]] const QString &message() const { return _message; }
    [[nodiscard]] const char *what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
};

class MediaRoom : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] virtual MediaRoomState state() const = 0;
    // The others in the room, in the room's order (the order they joined).
    [[nodiscard]] virtual QList<MediaParticipant> remoteParticipants() const = 0;
    [[nodiscard]] virtual MediaParticipant localParticipant() const = 0;

    // Connects with the server's url and the room's token; throws MediaRoomException on failure
    // (the room is then disconnected). Completes connected.
    [[nodiscard]] virtual QCoro::Task<> connect(QString url, QString token, MediaConnectOptions options) = 0;
    // Leaves the room (reason ClientInitiated). Nothing when not connected.
    [[nodiscard]] virtual QCoro::Task<> disconnect() = 0;
    // Gives back devices and the connection; the room is unusable afterwards. Idempotent.
    virtual void release() = 0;

    [[nodiscard]] virtual QCoro::Task<> setMicrophoneEnabled(bool enabled) = 0;
    [[nodiscard]] virtual QCoro::Task<> setCameraEnabled(bool enabled) = 0;
    // Shares `source` (one of screenShareSources()), or stops sharing.
    [[nodiscard]] virtual QCoro::Task<> setScreenShareEnabled(bool enabled, std::optional<QString> sourceId = std::nullopt) = 0;
    [[nodiscard]] virtual QList<MediaScreenSource> screenShareSources() const = 0;

    // Sends a reliable data message to everyone in the room.
    [[nodiscard]] virtual QCoro::Task<> publishData(QByteArray data) = 0;

    [[nodiscard]] virtual QList<MediaAudioOutput> audioOutputs() const = 0;
    [[nodiscard]] virtual QString audioOutput() const = 0;
    [[nodiscard]] virtual QCoro::Task<> setAudioOutput(QString outputId) = 0;

    // Frames of a participant's video of `source` go to `sink` (null stops them). A participant
    // sid of the local participant shows this side's own camera or screen.
    virtual void setVideoSink(const QString &participantSid, MediaTrackSource source, VideoFrameSink *sink) = 0;

    // How the camera and microphone are captured and published from their next switch on.
    virtual void setPublishOptions(const PublishOptions &options) { _publishOptions = options; }
    [[nodiscard]] const PublishOptions &publishOptions() const { return _publishOptions; }

Q_SIGNALS:
    // After any change of state, participants, publications or levels: the holders re-read.
    void changed();
    void connected();
    void reconnecting();
    void reconnected();
    void disconnected(MediaDisconnectReason reason);
    void participantConnected(const MediaParticipant &participant);
    void participantDisconnected(const MediaParticipant &participant);
    void trackPublished(const MediaParticipant &participant, const MediaTrackPublication &publication);
    void trackUnpublished(const MediaParticipant &participant, const MediaTrackPublication &publication);
    void trackSubscribed(const MediaParticipant &participant, const MediaTrackPublication &publication);
    void trackUnsubscribed(const MediaParticipant &participant, const MediaTrackPublication &publication);
    void trackMuted(const MediaParticipant &participant, const MediaTrackPublication &publication, bool muted);
    void localTrackPublished(const MediaTrackPublication &publication);
    void localTrackUnpublished(const MediaTrackPublication &publication);
    // A data message and who sent it (none when the server sent it).
    void dataReceived(const QByteArray &data, const std::optional<MediaParticipant> &participant);

private:
    PublishOptions _publishOptions;
};
