#pragma once

#include "platform/media_room/media_room.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>

class FakeMediaRelay;
class FakeMediaRoom;
class QUrl;

// The far side of fake media rooms: rooms by name, each with its members, some of them scripted
// (participants a test or the stand-in plays) and some FakeMediaRooms of this process (two of them
// in one room see each other as remote participants). Scripts make people join and leave,
// publish and mute tracks, speak (audio levels), send data and send synthetic video frames; they
// move a room's connection (reconnecting, back, dropped with a reason), refuse the next connect,
// make a device fail and set the audio outputs and shareable screens. No media flows.
// UI thread only; rooms attached to it must not outlive it.
class FakeMediaHub : public QObject {
    Q_OBJECT
public:
    struct Member {
        QString sid;
        QString identity;
        QString name;
        QList<MediaTrackPublication> publications;
        double audioLevel = 0;
        QPointer<FakeMediaRoom> local; // null for a scripted participant
    };

    explicit FakeMediaHub(QObject *parent = nullptr);
    ~FakeMediaHub() override;

    // Scripts. `room` is the room's name ("call_501"); `identity` names a member.
    QString join(const QString &room, const QString &identity, const QString &name = {});
    void leave(const QString &room, const QString &identity);
    void publish(const QString &room, const QString &identity, MediaTrackSource source, bool muted = false);
    void unpublish(const QString &room, const QString &identity, MediaTrackSource source);
    void setMuted(const QString &room, const QString &identity, MediaTrackSource source, bool muted);
    // A member's whole set of tracks (source, muted), each kept under its id while it stays.
    void setTracks(const QString &room, const QString &identity, const QList<std::pair<MediaTrackSource, bool>> &tracks);
    void setAudioLevel(const QString &room, const QString &identity, double level);
    // A data message from `identity` (empty: from the server) to every other member.
    void sendData(const QString &room, const QString &identity, const QByteArray &data);
    // A synthetic frame (a flat colour) of a member's video to every sink attached to it. The last
    // one is kept for sinks attached later (a member who joined before this side did).
    void sendVideoFrame(const QString &room, const QString &identity, MediaTrackSource source, const QColor &colour);
    // The last frame of a member's video; a null image when none was sent.
    [[nodiscard]] QImage lastVideoFrame(const QString &room, const QString &sid, MediaTrackSource source) const;
    // The connection of every room of this process in `room`: reconnecting, back, or dropped.
    void interrupt(const QString &room);
    void restore(const QString &room);
    void drop(const QString &room, MediaDisconnectReason reason);
    // The next connect to `room` fails with `error`.
    void failNextConnect(const QString &room, const QString &error);
    // Switching `source` on fails with `error` until cleared (an empty error clears it).
    void failDevice(MediaTrackSource source, const QString &error);
    void setAudioOutputs(QList<MediaAudioOutput> outputs)
    {
        _outputs = std::move(outputs);
        _listOutputs = nullptr;
    }
    // Where the outputs come from, asked the first time a room lists them (listing the system's
    // starts the sound server's client, which start-up leaves alone); an empty answer keeps the
    // outputs set before.
    void setAudioOutputLister(std::function<QList<MediaAudioOutput>()> list) { _listOutputs = std::move(list); }
    void setScreenSources(QList<MediaScreenSource> sources) { _screens = std::move(sources); }

    // What scripts and tests read.
    [[nodiscard]] QList<Member> members(const QString &room) const { return _rooms.value(room); }
    [[nodiscard]] QStringList identities(const QString &room) const;
    [[nodiscard]] const QList<MediaAudioOutput> &audioOutputs() const;
    [[nodiscard]] const QList<MediaScreenSource> &screenSources() const { return _screens; }
    // Data messages sent by rooms of this process, with their room and sender identity.
    struct SentData {
        QString room;
        QString identity;
        QByteArray data;
    };
    [[nodiscard]] const QList<SentData> &sentData() const { return _sent; }

    // For FakeMediaRoom.
    QString attach(const QString &room, FakeMediaRoom *local, const QString &identity, const QString &name);
    void detach(const QString &room, FakeMediaRoom *local);
    void updateLocal(const QString &room, FakeMediaRoom *local, const QList<MediaTrackPublication> &publications);
    void relayData(const QString &room, FakeMediaRoom *from, const QByteArray &data);
    // A room whose url names a host (the stand-in's) also meets the same room of other processes
    // through that host's relay, for as long as it stays attached.
    void relayThrough(const QUrl &roomUrl, const QString &room, FakeMediaRoom *local, const QString &identity, const QString &name);
    [[nodiscard]] std::optional<QString> deviceFailure(MediaTrackSource source) const { return _deviceFailures.contains(int(source)) ? std::optional<QString>(_deviceFailures.value(int(source))) : std::nullopt; }

private:
    Member *memberOf(const QString &room, const QString &identity);
    void setPublications(const QString &room, Member &member, QList<MediaTrackPublication> publications);
    // Calls `fn` for every room of this process in `room` other than `except`.
    void forEachLocal(const QString &room, const FakeMediaRoom *except, const std::function<void(FakeMediaRoom &)> &fn);

    QHash<QString, QList<Member>> _rooms;
    QHash<QString, QString> _connectFailures;
    QHash<int, QString> _deviceFailures; // by MediaTrackSource
    mutable std::function<QList<MediaAudioOutput>()> _listOutputs;
    mutable QList<MediaAudioOutput> _outputs{{QStringLiteral("default"), QStringLiteral("Speakers")}, {QStringLiteral("headset"), QStringLiteral("Headset")}};
    QList<MediaScreenSource> _screens{{QStringLiteral("screen-1"), QStringLiteral("Screen 1"), false}};
    QList<SentData> _sent;
    QHash<const FakeMediaRoom *, FakeMediaRelay *> _relays; // owned
    QHash<QString, QImage> _lastFrames; // by room, member sid and source
    quint64 _nextSid = 1;
};
