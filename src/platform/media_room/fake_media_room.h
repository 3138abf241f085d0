/*
 * Declares a media room whose other side is a hub in this process rather than a server. The
 * MediaRoom overrides take what the app asks for, and the hub functions below bring in what other
 * members do. Both meet in the same few fields, which the getters read directly, so a getter gives
 * what was stored last and asks nobody.
 */
#pragma once

#include "platform/media_room/media_room.h"

#include <QHash>
#include <QPointer>
#include "platform/media_room/video_frame_sink.h"

class FakeMediaHub;

// A media room on a FakeMediaHub. The url names the room by its last path segment
// ("fake:call_501", "fake://127.0.0.1:8787/call_501"); a token "fake:<identity>:<name>" gives this
// side's identity and name (any other token is the identity itself).
class FakeMediaRoom final : public MediaRoom {
    Q_OBJECT
public:
    explicit FakeMediaRoom(FakeMediaHub &hub, QObject *parent = nullptr);
    ~FakeMediaRoom() override;

    [[nodiscard]] MediaRoomState state() const override { return _state; }
    // Returned by value, so a caller going through the list keeps its own snapshot while members
    // join or leave.
    [[nodiscard]] QList<MediaParticipant> remoteParticipants() const override { return _remotes; }
    [[nodiscard]] MediaParticipant localParticipant() const override { return _local; }

    // The arguments come by value because a coroutine keeps them in its frame; a reference could
    // dangle once the caller goes on after a suspension.
    QCoro::Task<> connect(QString url, QString token, MediaConnectOptions options) override;
    QCoro::Task<> disconnect() override;
    void release() override;
    [[nodiscard]] bool isReleased() const { return _released; }

    QCoro::Task<> setMicrophoneEnabled(bool enabled) override;
    QCoro::Task<> setCameraEnabled(bool enabled) override;
    QCoro::Task<> setScreenShareEnabled(bool enabled, std::optional<QString> sourceId) override;
    [[nodiscard]] QList<MediaScreenSource> screenShareSources() const override;

    QCoro::Task<> publishData(QByteArray data) override;

    [[nodiscard]] QList<MediaAudioOutput> audioOutputs() const override;
    [[nodiscard]] QString audioOutput() const override { return _audioOutput; }
    QCoro::Task<> setAudioOutput(QString outputId) override;

    void setVideoSink(const QString &participantSid, MediaTrackSource source, VideoFrameSink *sink) override;

    // The room's name once connected.
    [[nodiscard]] const QString &roomName() const { return _roomName; }

    // From the hub.
    void hubRemoteJoined(const MediaParticipant &participant);
    void hubRemoteLeft(const QString &sid);
    void hubRemotePublications(const MediaParticipant &participant);
    void hubRemoteLevel(const QString &sid, double level);
    // `from` may be empty, so whoever handles the message must cope with an unknown sender.
    void hubData(const QByteArray &data, const std::optional<MediaParticipant> &from);
    void hubFrame(const QString &sid, MediaTrackSource source, const QImage &frame);
    void hubState(MediaRoomState state, std::optional<MediaDisconnectReason> reason = std::nullopt);

private:
    QCoro::Task<> setSourceEnabled(MediaTrackSource source, bool enabled);
    void requireConnected(const char *what) const;

    // A reference cannot be reseated or emptied, so the hub has to outlive each use the room makes
    // of it.
    FakeMediaHub &_hub;
    MediaRoomState _state = MediaRoomState::Disconnected;
    MediaParticipant _local;
    QList<MediaParticipant> _remotes;
    QString _roomName;
    // The id under which LiveKitMediaRoom, too, lists the system's default output.
    QString _audioOutput = QStringLiteral("default");
    // A QPointer turns null when its sink is destroyed, but the entry stays in the hash: check a
    // looked-up sink for null before using it.
    QHash<QString, QPointer<VideoFrameSink>> _sinks; // "<sid>/<source>"
    bool _released = false;
};
