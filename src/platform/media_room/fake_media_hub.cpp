/*
 * Holds the members of each room by room name and turns every scripted change into calls on the
 * FakeMediaRooms listed there. Scripts address a member by identity, while rooms hear of it by
 * sid. A change goes into the stored record first and then, through forEachLocal(), to the rooms
 * as a direct call, so their slots run before the script call returns and may change the member
 * lists meanwhile. Rooms enter through attach() and go through detach(). A relay made by
 * relayThrough() uses the same script calls for members of other processes.
 */
#include "platform/media_room/fake_media_hub.h"

#include "platform/media_room/fake_media_relay.h"
#include "platform/media_room/fake_media_room.h"

#include <QColor>
#include <QImage>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

// Speaking is derived from the level: 0.05 is still silence, 0.06 is speech.
// FakeMediaRoom::hubRemoteLevel() uses the same limit, so change both together or a participant's
// state will depend on which call brought it.
MediaParticipant hubParticipantOf(const FakeMediaHub::Member &member)
{
    return MediaParticipant{member.sid, member.identity, member.name, member.publications, member.audioLevel, member.audioLevel > 0.05};
}

MediaTrackKind hubKindOfSource(MediaTrackSource source)
{
    return source == MediaTrackSource::Camera || source == MediaTrackSource::ScreenShare ? MediaTrackKind::Video : MediaTrackKind::Audio;
}

QImage flatVideoFrame(const QColor &colour)
{
    QImage frame(64, 36, QImage::Format_ARGB32_Premultiplied);
    frame.fill(colour);
    return frame;
}

} // namespace

FakeMediaHub::FakeMediaHub(QObject *parent) : QObject(parent) {}

// The hash is emptied before the relays are deleted. A relay's destructor calls leave(), which
// tells rooms, and a room that detaches in answer must not find its relay here to delete a second
// time.
FakeMediaHub::~FakeMediaHub()
{
    // Relays take their members out of the rooms as they go: before the rooms go.
    qDeleteAll(std::exchange(_relays, {}));
}

// The pointer leads into the list inside _rooms and holds only until that list changes, so copy
// what is needed, such as the sid, before telling rooms anything. If two members share an
// identity, the one that joined first is found.
FakeMediaHub::Member *FakeMediaHub::memberOf(const QString &room, const QString &identity)
{
    auto it = _rooms.find(room);
    if (it == _rooms.end())
        return nullptr;
    for (Member &member : *it)
        if (member.identity == identity)
            return &member;
    return nullptr;
}

void FakeMediaHub::forEachLocal(const QString &room, const FakeMediaRoom *except, const std::function<void(FakeMediaRoom &)> &fn)
{
    // A copy: a room told of a change may leave (and so change the list) while it is told.
    const QList<Member> members = _rooms.value(room);
    // The copied QPointers turn null when a room is destroyed during the loop, and such a room is
    // skipped. One that merely detached is still called, so the hub functions of a room must cope
    // with news that comes after it left.
    for (const Member &member : members)
        if (member.local && member.local != except)
            fn(*member.local);
}

QStringList FakeMediaHub::identities(const QString &room) const
{
    QStringList found;
    for (const Member &member : _rooms.value(room))
        found.append(member.identity);
    return found;
}

QString FakeMediaHub::join(const QString &room, const QString &identity, const QString &name)
{
    // An identity already present keeps its sid and its first name, and no room is told again.
    if (Member *existing = memberOf(room, identity))
        return existing->sid;
    // Members and tracks draw on one counter: in a new hub a join followed by a publish gives PA_1
    // and then TR_2.
    Member member{QStringLiteral("PA_%1").arg(_nextSid++), identity, name, {}, 0, nullptr};
    _rooms[room].append(member);
    forEachLocal(room, nullptr, [&member](FakeMediaRoom &local) { local.hubRemoteJoined(hubParticipantOf(member)); });
    return member.sid;
}

void FakeMediaHub::leave(const QString &room, const QString &identity)
{
    const Member *member = memberOf(room, identity);
    if (!member)
        return;
    if (member->local) {
        drop(room, MediaDisconnectReason::ParticipantRemoved);
        return;
    }
    // Copied because removeIf() destroys the member that holds it, while the rooms still need the
    // sid afterwards.
    const QString sid = member->sid;
    QList<Member> &members = _rooms[room];
    members.removeIf([&sid](const Member &m) { return m.sid == sid; });
    forEachLocal(room, nullptr, [&sid](FakeMediaRoom &local) { local.hubRemoteLeft(sid); });
}

// Rooms get the whole list and work out by track sid what was added, muted or withdrawn. The room
// that holds the member is left out, since setSourceEnabled() updates its own list and emits its
// own signals. The participant is built before the loop, so the member reference is not used once
// rooms begin to answer.
void FakeMediaHub::setPublications(const QString &room, Member &member, QList<MediaTrackPublication> publications)
{
    member.publications = std::move(publications);
    const MediaParticipant participant = hubParticipantOf(member);
    forEachLocal(room, member.local, [&participant](FakeMediaRoom &local) { local.hubRemotePublications(participant); });
}

// A source is held once at most. Publishing it again replaces the track under a new sid, so rooms
// report the new track first and then the loss of the old one, not a change of mute.
void FakeMediaHub::publish(const QString &room, const QString &identity, MediaTrackSource source, bool muted)
{
    Member *member = memberOf(room, identity);
    if (!member)
        return;
    QList<MediaTrackPublication> publications = member->publications;
    publications.removeIf([source](const MediaTrackPublication &p) { return p.source == source; });
    publications.append(MediaTrackPublication{QStringLiteral("TR_%1").arg(_nextSid++), hubKindOfSource(source), source, muted, true});
    setPublications(room, *member, publications);
}

void FakeMediaHub::unpublish(const QString &room, const QString &identity, MediaTrackSource source)
{
    Member *member = memberOf(room, identity);
    if (!member)
        return;
    QList<MediaTrackPublication> publications = member->publications;
    publications.removeIf([source](const MediaTrackPublication &p) { return p.source == source; });
    setPublications(room, *member, publications);
}

// The track keeps its sid, which is how rooms recognise a change of mute. If the member has no
// track of this source, the list goes out unchanged and rooms emit only changed().
void FakeMediaHub::setMuted(const QString &room, const QString &identity, MediaTrackSource source, bool muted)
{
    Member *member = memberOf(room, identity);
    if (!member)
        return;
    QList<MediaTrackPublication> publications = member->publications;
    for (MediaTrackPublication &p : publications)
        if (p.source == source)
            p.muted = muted;
    setPublications(room, *member, publications);
}

void FakeMediaHub::setTracks(const QString &room, const QString &identity, const QList<std::pair<MediaTrackSource, bool>> &tracks)
{
    Member *member = memberOf(room, identity);
    if (!member)
        return;
    // Built from nothing, so a source missing from `tracks` is withdrawn. A member with a camera
    // as TR_4, given a muted camera and a microphone, keeps TR_4 with the new mute state and gets
    // a new sid for the microphone.
    QList<MediaTrackPublication> publications;
    for (const auto &track : tracks) {
        const MediaTrackSource source = track.first;
        auto kept = std::find_if(member->publications.cbegin(), member->publications.cend(), [source](const MediaTrackPublication &p) { return p.source == source; });
        const QString sid = kept != member->publications.cend() ? kept->sid : QStringLiteral("TR_%1").arg(_nextSid++);
        publications.append(MediaTrackPublication{sid, hubKindOfSource(source), source, track.second, true});
    }
    // A relay frame that repeats the known tracks stops here and does not disturb the rooms.
    if (publications != member->publications)
        setPublications(room, *member, publications);
}

void FakeMediaHub::setAudioLevel(const QString &room, const QString &identity, double level)
{
    Member *member = memberOf(room, identity);
    if (!member)
        return;
    // A level of 1.7 is stored as 1.0 and -0.2 as 0. Sid and level are then copied, as a room may
    // change the list while it is told.
    member->audioLevel = std::clamp(level, 0.0, 1.0);
    const QString sid = member->sid;
    const double clamped = member->audioLevel;
    forEachLocal(room, member->local, [&sid, clamped](FakeMediaRoom &local) { local.hubRemoteLevel(sid, clamped); });
}

void FakeMediaHub::sendData(const QString &room, const QString &identity, const QByteArray &data)
{
    // An identity that is not in the room is treated like an empty one: the data goes to all local
    // rooms without a sender.
    const Member *member = identity.isEmpty() ? nullptr : memberOf(room, identity);
    const std::optional<MediaParticipant> from = member ? std::optional<MediaParticipant>(hubParticipantOf(*member)) : std::nullopt;
    forEachLocal(room, member ? member->local.data() : nullptr, [&data, &from](FakeMediaRoom &local) { local.hubData(data, from); });
}

void FakeMediaHub::sendVideoFrame(const QString &room, const QString &identity, MediaTrackSource source, const QColor &colour)
{
    const Member *member = memberOf(room, identity);
    if (!member)
        return;
    const QImage frame = flatVideoFrame(colour);
    const QString sid = member->sid;
    // Stored before the rooms are told, under the key that lastVideoFrame() builds again, so the
    // two must match. The key holds the sid and not the identity, so somebody who leaves and joins
    // again does not inherit the old picture.
    _lastFrames.insert(room + u'/' + sid + u'/' + QString::number(int(source)), frame);
    forEachLocal(room, nullptr, [&sid, source, &frame](FakeMediaRoom &local) { local.hubFrame(sid, source, frame); });
}

const QList<MediaAudioOutput> &FakeMediaHub::audioOutputs() const
{
    // The lister is cleared before it runs, so it is asked once even when its answer is empty.
    // This happens inside a const getter, which is why both fields are mutable.
    if (_listOutputs)
        if (QList<MediaAudioOutput> listed = std::exchange(_listOutputs, nullptr)(); !listed.isEmpty())
            _outputs = std::move(listed);
    return _outputs;
}

QImage FakeMediaHub::lastVideoFrame(const QString &room, const QString &sid, MediaTrackSource source) const
{
    return _lastFrames.value(room + u'/' + sid + u'/' + QString::number(int(source)));
}

void FakeMediaHub::interrupt(const QString &room)
{
    forEachLocal(room, nullptr, [](FakeMediaRoom &local) { local.hubState(MediaRoomState::Reconnecting); });
}

// A disconnected room ignores this in hubState(), so a dropped room does not come back this way;
// it has to connect again.
void FakeMediaHub::restore(const QString &room)
{
    forEachLocal(room, nullptr, [](FakeMediaRoom &local) { local.hubState(MediaRoomState::Connected); });
}

// For a reason other than ClientInitiated each room detaches itself while it is told, which
// forEachLocal() allows by walking a copy. Scripted members stay in the room.
void FakeMediaHub::drop(const QString &room, MediaDisconnectReason reason)
{
    forEachLocal(room, nullptr, [reason](FakeMediaRoom &local) { local.hubState(MediaRoomState::Disconnected, reason); });
}

void FakeMediaHub::failNextConnect(const QString &room, const QString &error)
{
    _connectFailures.insert(room, error);
}

void FakeMediaHub::failDevice(MediaTrackSource source, const QString &error)
{
    if (error.isEmpty())
        _deviceFailures.remove(int(source));
    else
        _deviceFailures.insert(int(source), error);
}

QString FakeMediaHub::attach(const QString &room, FakeMediaRoom *local, const QString &identity, const QString &name)
{
    // Checked before anything changes, so a refused connect leaves no member behind. take()
    // removes the entry, and the next try goes through.
    if (_connectFailures.contains(room))
        throw MediaRoomException(_connectFailures.take(room));
    Member member{QStringLiteral("PA_%1").arg(_nextSid++), identity, name, {}, 0, local};
    // The newcomer learns who is there first, then the others learn of it.
    for (const Member &present : _rooms.value(room))
        local->hubRemoteJoined(hubParticipantOf(present));
    forEachLocal(room, nullptr, [&member](FakeMediaRoom &other) { other.hubRemoteJoined(hubParticipantOf(member)); });
    // Added last: had the newcomer been in the list above, it would have been announced to itself
    // as a remote participant.
    _rooms[room].append(member);
    return member.sid;
}

void FakeMediaHub::detach(const QString &room, FakeMediaRoom *local)
{
    // The relay goes first, while this room is still listed, so the room hears the relayed members
    // leave. The hash gives the relay up before it is deleted, and deleting null for a room
    // without one does nothing. The room is looked up only afterwards because those departures
    // change the lists.
    delete _relays.take(local);
    auto it = _rooms.find(room);
    if (it == _rooms.end())
        return;
    QString sid;
    for (const Member &member : *it)
        if (member.local == local)
            sid = member.sid;
    // A room that is not listed, for example on a second detach, ends here and nobody is told.
    if (sid.isEmpty())
        return;
    it->removeIf([&sid](const Member &m) { return m.sid == sid; });
    forEachLocal(room, nullptr, [&sid](FakeMediaRoom &other) { other.hubRemoteLeft(sid); });
}

void FakeMediaHub::relayThrough(const QUrl &roomUrl, const QString &room, FakeMediaRoom *local, const QString &identity, const QString &name)
{
    // A second relay for the same room would overwrite the only pointer to the first.
    if (roomUrl.host().isEmpty() || _relays.contains(local))
        return;
    _relays.insert(local, new FakeMediaRelay(*this, roomUrl, room, identity, name));
}

void FakeMediaHub::updateLocal(const QString &room, FakeMediaRoom *local, const QList<MediaTrackPublication> &publications)
{
    for (Member &member : _rooms[room])
        if (member.local == local) {
            setPublications(room, member, publications);
            // Looked up after the other rooms were told, since one of their slots may have
            // detached this room and deleted its relay. The return then ends a loop whose list may
            // have changed.
            if (FakeMediaRelay *relay = _relays.value(local))
                relay->sendPublications(publications);
            return;
        }
}

void FakeMediaHub::relayData(const QString &room, FakeMediaRoom *from, const QByteArray &data)
{
    for (const Member &member : _rooms.value(room))
        if (member.local == from) {
            // Recorded before delivery, and also when nobody else is in the room. Messages
            // scripted through sendData() are not recorded.
            _sent.append({room, member.identity, data});
            const MediaParticipant sender = hubParticipantOf(member);
            forEachLocal(room, from, [&data, &sender](FakeMediaRoom &other) { other.hubData(data, sender); });
            if (FakeMediaRelay *relay = _relays.value(from))
                relay->sendData(data);
            return;
        }
}
