/*
 * Carries one room member over a websocket as JSON text frames. Its publications and data go out
 * at once or wait in _pending until the socket connects. Incoming frames name a member by identity
 * and become the hub's script calls, so local rooms treat a relayed member like a scripted one.
 * _joined lists the identities brought in this way; only those are acted on, and they leave the
 * hub when the socket disconnects or the relay is destroyed.
 */
#include "platform/media_room/fake_media_relay.h"

#include "platform/media_room/fake_media_hub.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

// These names are what travels between processes, read in both directions, so a changed spelling
// no longer matches a process that uses the old one.
const QList<std::pair<MediaTrackSource, QString>> kRelaySourceNames{{MediaTrackSource::Microphone, QStringLiteral("microphone")},
                                                                    {MediaTrackSource::Camera, QStringLiteral("camera")},
                                                                    {MediaTrackSource::ScreenShare, QStringLiteral("screen_share")},
                                                                    {MediaTrackSource::ScreenShareAudio, QStringLiteral("screen_share_audio")}};

// A source without an entry goes out as "unknown", which relaySourceOf() does not find, so the
// receiver skips that track.
QString relaySourceName(MediaTrackSource source)
{
    for (const auto &[known, name] : kRelaySourceNames)
        if (known == source)
            return name;
    return QStringLiteral("unknown");
}

std::optional<MediaTrackSource> relaySourceOf(const QString &name)
{
    for (const auto &[known, text] : kRelaySourceNames)
        if (text == name)
            return known;
    return std::nullopt;
}

} // namespace

FakeMediaRelay::FakeMediaRelay(FakeMediaHub &hub, const QUrl &stand, QString room, const QString &identity, const QString &name, QObject *parent)
    : QObject(parent), _hub(hub), _room(std::move(room))
{
    // Waiting frames go out in the order they were written, which matters because each
    // publications frame replaces the one before it.
    connect(&_socket, &QWebSocket::connected, this, [this] {
        for (const QString &frame : std::as_const(_pending))
            _socket.sendTextMessage(frame);
        _pending.clear();
    });
    connect(&_socket, &QWebSocket::textMessageReceived, this, &FakeMediaRelay::onFrame);
    connect(&_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this](QAbstractSocket::SocketError) {
        qDebug().noquote() << QStringLiteral("Fake media relay of %1: %2 (the room stays this process's own)").arg(_room, _socket.errorString());
    });
    // The members of other processes go with the relay.
    connect(&_socket, &QWebSocket::disconnected, this, [this] {
        // The list is emptied before the first leave(), so the destructor does not make the same
        // identities leave again.
        for (const QString &identity : std::exchange(_joined, {}))
            _hub.leave(_room, identity);
    });
    // Opened after the handlers are connected, so they see whatever the socket reports.
    _socket.open(relayUrlOf(stand, _room, identity, name));
}

FakeMediaRelay::~FakeMediaRelay()
{
    // Closing can emit disconnected. With the handlers cut off first, the members leave in one
    // place, the loop below.
    _socket.disconnect(this);
    _socket.close();
    for (const QString &identity : std::as_const(_joined))
        _hub.leave(_room, identity);
}

// Only host and port are taken from the room's url; a url without a port gives a relay address
// without one. The room name travels in the query.
QUrl FakeMediaRelay::relayUrlOf(const QUrl &roomUrl, const QString &room, const QString &identity, const QString &name)
{
    if (roomUrl.host().isEmpty())
        return {};
    QUrl relay;
    relay.setScheme(QStringLiteral("ws"));
    relay.setHost(roomUrl.host());
    relay.setPort(roomUrl.port());
    relay.setPath(QStringLiteral("/fake-media"));
    QUrlQuery query;
    // QUrlQuery leaves a plus sign as it is, and receivers commonly read that as a space. Encoded
    // first, a+b travels as a%2Bb.
    query.addQueryItem(QStringLiteral("room"), QString::fromUtf8(QUrl::toPercentEncoding(room)));
    query.addQueryItem(QStringLiteral("identity"), QString::fromUtf8(QUrl::toPercentEncoding(identity)));
    query.addQueryItem(QStringLiteral("name"), QString::fromUtf8(QUrl::toPercentEncoding(name)));
    relay.setQuery(query);
    return relay;
}

void FakeMediaRelay::sendWhenOpen(const QJsonObject &frame)
{
    const QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
    if (_socket.state() == QAbstractSocket::ConnectedState)
        _socket.sendTextMessage(text);
    else
        _pending.append(text);
}

// Sends the whole set rather than a change, as setTracks() expects on the other side. Track sids
// are left out because each process hands out its own.
void FakeMediaRelay::sendPublications(const QList<MediaTrackPublication> &publications)
{
    QJsonArray tracks;
    for (const MediaTrackPublication &publication : publications)
        tracks.append(QJsonObject{{QStringLiteral("source"), relaySourceName(publication.source)}, {QStringLiteral("muted"), publication.muted}});
    sendWhenOpen({{QStringLiteral("type"), QStringLiteral("publications")}, {QStringLiteral("publications"), tracks}});
}

void FakeMediaRelay::sendData(const QByteArray &data)
{
    // Base64, because the bytes may be no valid text and a JSON string can hold only text.
    sendWhenOpen({{QStringLiteral("type"), QStringLiteral("data")}, {QStringLiteral("data"), QString::fromLatin1(data.toBase64())}});
}

QColor FakeMediaRelay::videoColourOf(const QString &identity)
{
    // qHash is seeded per process; the checksum is the same everywhere.
    const QByteArray bytes = identity.toUtf8();
    // The remainder keeps the hue within 0 to 359: a checksum of 1000 gives 280. Saturation and
    // brightness are fixed, so only the hue tells members apart.
    const int hue = int(qChecksum(QByteArrayView(bytes)) % 360);
    return QColor::fromHsv(hue, 170, 215);
}

void FakeMediaRelay::onFrame(const QString &text)
{
    // Text that is no JSON object yields an empty object, so its identity is empty and the frame
    // is dropped below.
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = frame.value(QLatin1String("type")).toString();
    const QString identity = frame.value(QLatin1String("identity")).toString();
    if (identity.isEmpty())
        return;
    // A member this process holds itself already reaches its rooms through the hub.
    if (!_joined.contains(identity) && _hub.identities(_room).contains(identity))
        return;
    if (type == u"joined") {
        _hub.join(_room, identity, frame.value(QLatin1String("name")).toString());
        _joined.append(identity);
    }
    // Tracks, data or a departure of somebody whose "joined" was not taken in are ignored.
    if (!_joined.contains(identity))
        return;
    if (type == u"joined" || type == u"publications") {
        // A "joined" frame may carry the tracks the member already has, so it takes the same path
        // as a later change. Sources with unknown names are skipped.
        QList<std::pair<MediaTrackSource, bool>> tracks;
        for (const QJsonValue &track : frame.value(QLatin1String("publications")).toArray())
            if (const std::optional<MediaTrackSource> source = relaySourceOf(track.toObject().value(QLatin1String("source")).toString()))
                tracks.append({*source, track.toObject().value(QLatin1String("muted")).toBool()});
        _hub.setTracks(_room, identity, tracks);
        // The member's live video starts showing here; a muted one keeps the last picture, which
        // the room does not show.
        for (const auto &[source, muted] : std::as_const(tracks))
            if ((source == MediaTrackSource::Camera || source == MediaTrackSource::ScreenShare) && !muted)
                _hub.sendVideoFrame(_room, identity, source, videoColourOf(identity));
    } else if (type == u"data") {
        _hub.sendData(_room, identity, QByteArray::fromBase64(frame.value(QLatin1String("data")).toString().toLatin1()));
    } else if (type == u"left") {
        // Left on the list, the identity would be made to leave again when the socket closes, even
        // if a room of this process had taken it by then.
        _joined.removeAll(identity);
        _hub.leave(_room, identity);
    }
}
