/*
 * Plays a media room against the hub instead of a server. The application's calls go to the hub
 * through attach(), updateLocal() and relayData(). News of the other members comes back through
 * the hub functions at the end, which bring _remotes up to date and then emit the signals. Tracks
 * and data need a successful connect() first, and after release() the object cannot connect again.
 * _state decides which calls and which changes of connection are accepted.
 */
#include "platform/media_room/fake_media_room.h"

#include "platform/media_room/fake_media_hub.h"

#include <QUrl>

#include <algorithm>

namespace {

// The source is part of the key because one participant can show a camera and a screen at the same
// time.
QString sinkKey(const QString &sid, MediaTrackSource source)
{
    return sid + u'/' + QString::number(int(source));
}

// The same mapping as hubKindOfSource() in the hub; keep them alike, or a source will have one
// kind locally and another when scripted.
MediaTrackKind kindOfLocalSource(MediaTrackSource source)
{
    return source == MediaTrackSource::Camera || source == MediaTrackSource::ScreenShare ? MediaTrackKind::Video : MediaTrackKind::Audio;
}

} // namespace

FakeMediaRoom::FakeMediaRoom(FakeMediaHub &hub, QObject *parent) : MediaRoom(parent), _hub(hub) {}

FakeMediaRoom::~FakeMediaRoom()
{
    // The hub calls its rooms directly, so this one has to be off its lists before it is gone.
    release();
}

QCoro::Task<> FakeMediaRoom::connect(QString url, QString token, MediaConnectOptions options)
{
    if (_released)
        throw MediaRoomException(QStringLiteral("The media room was released"));
    // Already connected, even to another room, the call returns without looking at the url.
    // Changing rooms takes a disconnect() first.
    if (_state == MediaRoomState::Connected || _state == MediaRoomState::Reconnecting)
        co_return;
    // The name is the last path segment, after its last colon if it has one: /rooms/main:call_501
    // gives call_501. A path that ends in a slash gives nothing and is refused before any state
    // changes.
    const QString room = QUrl(url).path().section(u'/', -1).section(u':', -1);
    if (room.isEmpty())
        throw MediaRoomException(QStringLiteral("No room in the media url ") + url);
    QString identity = token;
    QString name;
    // "fake:7:A:B" gives the identity 7 and the name A:B, since the name runs to the end. A token
    // without the prefix is the identity as a whole, with no name.
    if (token.startsWith(QStringLiteral("fake:"))) {
        identity = token.section(u':', 1, 1);
        name = token.section(u':', 2);
    }
    _state = MediaRoomState::Connecting;
    Q_EMIT changed();
    // Room name and empty list must be ready before attach(), which reports the members already
    // present through hubRemoteJoined() while it runs. Clearing the list later would lose them.
    _roomName = room;
    _remotes.clear();
    try {
        _local = MediaParticipant{_hub.attach(room, this, identity, name), identity, name, {}, 0, false};
        _hub.relayThrough(QUrl(url), room, this, identity, name);
    } catch (const MediaRoomException &) {
        // A refused join is reported by signals and by the exception. The state is set first, so
        // slots already see the room as disconnected.
        _state = MediaRoomState::Disconnected;
        _remotes.clear();
        Q_EMIT disconnected(MediaDisconnectReason::JoinFailure);
        Q_EMIT changed();
        throw;
    }
    _state = MediaRoomState::Connected;
    Q_EMIT connected();
    Q_EMIT changed();
    // Publishing waits for the connected state because setSourceEnabled() refuses without it. A
    // device failure here leaves connect() as an exception, yet the room stays connected.
    if (options.publishMicrophone)
        co_await setMicrophoneEnabled(true);
    if (options.publishCamera)
        co_await setCameraEnabled(true);
}

QCoro::Task<> FakeMediaRoom::disconnect()
{
    if (_state == MediaRoomState::Disconnected)
        co_return;
    // Detached before the state changes, so departures of relayed members are still reported by a
    // connected room. ClientInitiated then tells hubState() not to detach again.
    _hub.detach(_roomName, this);
    hubState(MediaRoomState::Disconnected, MediaDisconnectReason::ClientInitiated);
}

// Ends the room for good and, unlike disconnect(), does not emit disconnected(). The flag is set
// before detaching, so a slot that calls release() again returns at once.
void FakeMediaRoom::release()
{
    if (_released)
        return;
    _released = true;
    if (_state != MediaRoomState::Disconnected)
        _hub.detach(_roomName, this);
    _state = MediaRoomState::Disconnected;
    _remotes.clear();
    _sinks.clear();
}

// Reconnecting counts as connected, so tracks can be switched and data sent during an
// interruption. `what` completes the sentence "Cannot ...".
void FakeMediaRoom::requireConnected(const char *what) const
{
    if (_state != MediaRoomState::Connected && _state != MediaRoomState::Reconnecting)
        throw MediaRoomException(QStringLiteral("Cannot %1: the media room is not connected").arg(QLatin1String(what)));
}

QCoro::Task<> FakeMediaRoom::setSourceEnabled(MediaTrackSource source, bool enabled)
{
    requireConnected("switch a track");
    // Asked before anything changes and only when switching on, so a failing device can still be
    // switched off.
    if (enabled)
        if (const std::optional<QString> failure = _hub.deviceFailure(source))
            throw MediaRoomException(*failure);
    QList<MediaTrackPublication> publications = _local.publications;
    auto it = std::find_if(publications.begin(), publications.end(), [source](const MediaTrackPublication &p) { return p.source == source; });
    std::optional<MediaTrackPublication> published;
    std::optional<MediaTrackPublication> unpublished;
    // Four cases: switching on a source with no track adds an unmuted one; switching it off does
    // nothing and emits nothing; switching off a screen share removes its track; anything else
    // only changes the mute. The new track's sid is made of the member's sid and the source, so a
    // screen share that is stopped and started again in one connection has the same id.
    if (it == publications.end()) {
        if (!enabled)
            co_return;
        // Screen shares come and go; the microphone and the camera are published once, then muted.
        publications.append(MediaTrackPublication{_local.sid + QStringLiteral("_TR_") + QString::number(int(source)), kindOfLocalSource(source), source, false, true});
        published = publications.last();
    } else if (source == MediaTrackSource::ScreenShare && !enabled) {
        unpublished = *it;
        publications.erase(it);
    } else {
        it->muted = !enabled;
    }
    // The own list and the hub are both up to date before this room's first signal, so a slot that
    // reads either finds the new tracks.
    _local.publications = publications;
    _hub.updateLocal(_roomName, this, publications);
    if (published)
        Q_EMIT localTrackPublished(*published);
    if (unpublished)
        Q_EMIT localTrackUnpublished(*unpublished);
    Q_EMIT changed();
}

QCoro::Task<> FakeMediaRoom::setMicrophoneEnabled(bool enabled)
{
    return setSourceEnabled(MediaTrackSource::Microphone, enabled);
}

QCoro::Task<> FakeMediaRoom::setCameraEnabled(bool enabled)
{
    return setSourceEnabled(MediaTrackSource::Camera, enabled);
}

QCoro::Task<> FakeMediaRoom::setScreenShareEnabled(bool enabled, std::optional<QString> sourceId)
{
    // Without an id it is enough that something can be shared. An id is only checked against the
    // list and not kept, so the published track does not tell which screen was chosen.
    if (enabled && !sourceId && screenShareSources().isEmpty())
        throw MediaRoomException(QStringLiteral("No screen or window to share"));
    if (enabled && sourceId) {
        const QList<MediaScreenSource> sources = screenShareSources();
        if (std::none_of(sources.begin(), sources.end(), [&sourceId](const MediaScreenSource &s) { return s.id == *sourceId; }))
            throw MediaRoomException(QStringLiteral("No screen or window ") + *sourceId);
    }
    co_await setSourceEnabled(MediaTrackSource::ScreenShare, enabled);
}

QList<MediaScreenSource> FakeMediaRoom::screenShareSources() const
{
    return _hub.screenSources();
}

QCoro::Task<> FakeMediaRoom::publishData(QByteArray data)
{
    requireConnected("send data");
    // The hub passes the data to the other members only; the sender gets no dataReceived() for it.
    _hub.relayData(_roomName, this, data);
    co_return;
}

QList<MediaAudioOutput> FakeMediaRoom::audioOutputs() const
{
    return _hub.audioOutputs();
}

QCoro::Task<> FakeMediaRoom::setAudioOutput(QString outputId)
{
    // An unknown id throws before the current output is touched.
    const QList<MediaAudioOutput> outputs = audioOutputs();
    if (std::none_of(outputs.begin(), outputs.end(), [&outputId](const MediaAudioOutput &o) { return o.id == outputId; }))
        throw MediaRoomException(QStringLiteral("No audio output ") + outputId);
    _audioOutput = outputId;
    Q_EMIT changed();
    co_return;
}

void FakeMediaRoom::setVideoSink(const QString &participantSid, MediaTrackSource source, VideoFrameSink *sink)
{
    if (sink) {
        _sinks.insert(sinkKey(participantSid, source), sink);
        // Synthetic frames are not repeated, so a sink attached after the last one would stay
        // empty without this.
        if (const QImage last = _hub.lastVideoFrame(_roomName, participantSid, source); !last.isNull())
            sink->setFrame(last);
    } else
        _sinks.remove(sinkKey(participantSid, source));
}

void FakeMediaRoom::hubRemoteJoined(const MediaParticipant &participant)
{
    // Stored before the signals, so slots find the newcomer in the list. Nothing here subscribes
    // to tracks separately: each track is reported as published and subscribed at once.
    _remotes.append(participant);
    Q_EMIT participantConnected(participant);
    for (const MediaTrackPublication &publication : participant.publications) {
        Q_EMIT trackPublished(participant, publication);
        Q_EMIT trackSubscribed(participant, publication);
    }
    Q_EMIT changed();
}

void FakeMediaRoom::hubRemoteLeft(const QString &sid)
{
    const auto it = std::find_if(_remotes.begin(), _remotes.end(), [&sid](const MediaParticipant &p) { return p.sid == sid; });
    // A room that has already cleared its list can still be told of a departure, which then has no
    // effect.
    if (it == _remotes.end())
        return;
    const MediaParticipant gone = *it;
    _remotes.erase(it);
    for (const MediaTrackPublication &publication : gone.publications)
        Q_EMIT trackUnsubscribed(gone, publication);
    Q_EMIT participantDisconnected(gone);
    Q_EMIT changed();
}

void FakeMediaRoom::hubRemotePublications(const MediaParticipant &participant)
{
    const auto it = std::find_if(_remotes.begin(), _remotes.end(), [&participant](const MediaParticipant &p) { return p.sid == participant.sid; });
    if (it == _remotes.end())
        return;
    // The old list is copied before the record is replaced. If it held TR_2 and TR_3 and the new
    // one holds TR_2, now muted, and TR_5, the signals are: TR_2 muted, TR_5 published and
    // subscribed, TR_3 unsubscribed and unpublished, then one changed().
    const QList<MediaTrackPublication> before = it->publications;
    *it = participant;
    for (const MediaTrackPublication &now : participant.publications) {
        const auto old = std::find_if(before.begin(), before.end(), [&now](const MediaTrackPublication &p) { return p.sid == now.sid; });
        if (old == before.end()) {
            Q_EMIT trackPublished(participant, now);
            Q_EMIT trackSubscribed(participant, now);
        } else if (old->muted != now.muted) {
            Q_EMIT trackMuted(participant, now, now.muted);
        }
    }
    for (const MediaTrackPublication &old : before)
        if (std::none_of(participant.publications.begin(), participant.publications.end(), [&old](const MediaTrackPublication &p) { return p.sid == old.sid; })) {
            Q_EMIT trackUnsubscribed(participant, old);
            Q_EMIT trackUnpublished(participant, old);
        }
    Q_EMIT changed();
}

void FakeMediaRoom::hubRemoteLevel(const QString &sid, double level)
{
    for (MediaParticipant &p : _remotes)
        if (p.sid == sid) {
            p.audioLevel = level;
            p.isSpeaking = level > 0.05;
        }
    Q_EMIT changed();
}

void FakeMediaRoom::hubData(const QByteArray &data, const std::optional<MediaParticipant> &from)
{
    Q_EMIT dataReceived(data, from);
}

void FakeMediaRoom::hubFrame(const QString &sid, MediaTrackSource source, const QImage &frame)
{
    // Without a sink the frame is dropped here, but the hub keeps the last one for setVideoSink().
    if (VideoFrameSink *sink = _sinks.value(sinkKey(sid, source)))
        sink->setFrame(frame);
}

void FakeMediaRoom::hubState(MediaRoomState state, std::optional<MediaDisconnectReason> reason)
{
    const MediaRoomState before = _state;
    // A repeated state emits nothing, so a second interrupt() goes unnoticed. Only connect() leads
    // out of Disconnected, by setting _state itself.
    if (before == state || before == MediaRoomState::Disconnected)
        return;
    _state = state;
    if (state == MediaRoomState::Reconnecting) {
        Q_EMIT reconnecting();
    } else if (state == MediaRoomState::Connected) {
        Q_EMIT reconnected();
    } else if (state == MediaRoomState::Disconnected) {
        // Dropped by the far side: this side is no longer in the room either.
        if (reason != MediaDisconnectReason::ClientInitiated)
            _hub.detach(_roomName, this);
        // Members still listed get no participantDisconnected() of their own; disconnected()
        // stands for them all.
        _remotes.clear();
        Q_EMIT disconnected(reason.value_or(MediaDisconnectReason::Unknown));
    }
    Q_EMIT changed();
}
