/*
 * Passes JSON frames between websockets that joined the same room. The relay is a child of its
 * server and keeps, per room, the list of members with their sockets and last published tracks.
 * Opening a socket exchanges "joined" frames and adds the member, its text frames then go to the
 * rest of the room, and its disconnect removes it and announces "left". The sender of a frame is
 * found by its socket, so a socket without an entry in a room is ignored.
 */
#include "stand_fake_media_relay.h"

#include "stand_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QWebSocket>

namespace {

const QString kRelayPath = QStringLiteral("/fake-media");

QString relayQueryValue(const QUrl &url, const QString &key)
{
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

void sendRelayFrame(QWebSocket *socket, const QJsonObject &frame)
{
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

QJsonObject joinedFrame(const QString &identity, const QString &name, const QJsonArray &publications)
{
    return {{QStringLiteral("type"), QStringLiteral("joined")},
            {QStringLiteral("identity"), identity},
            {QStringLiteral("name"), name},
            {QStringLiteral("publications"), publications}};
}

void installFakeMediaRelay(StandServer &s)
{
    // The relay makes the server its parent in its constructor, so the server deletes it and of()
    // can find it among the direct children.
    new StandFakeMediaRelay(s);
}

StandRouteModule fakeMediaRelayRoutes(installFakeMediaRelay);

} // namespace

StandFakeMediaRelay::StandFakeMediaRelay(StandServer &server) : QObject(&server)
{
    // The check passes only when both room and identity are non-empty, as they key the member
    // lists; a missing name is accepted.
    server.acceptWebSockets(kRelayPath, [](const QUrl &url) {
        return !relayQueryValue(url, QStringLiteral("room")).isEmpty() && !relayQueryValue(url, QStringLiteral("identity")).isEmpty();
    });
    connect(&server, &StandServer::webSocketAccepted, this, [this](QWebSocket *socket, const QString &path) {
        // The signal also reports the path, and sockets opened on another one are left alone.
        if (path == kRelayPath)
            onOpened(socket);
    });
}

StandFakeMediaRelay *StandFakeMediaRelay::of(StandServer &server)
{
    return server.findChild<StandFakeMediaRelay *>(QString(), Qt::FindDirectChildrenOnly);
}

QStringList StandFakeMediaRelay::members(const QString &room) const
{
    QStringList identities;
    for (const Member &member : _rooms.value(room))
        identities.append(member.identity);
    return identities;
}

// The result points into the room's list and is valid only until that list changes. Null means the
// socket has no entry, for instance after its identity joined again on a newer socket.
StandFakeMediaRelay::Member *StandFakeMediaRelay::memberOf(QWebSocket *socket, QString *room)
{
    for (auto it = _rooms.begin(); it != _rooms.end(); ++it)
        for (Member &member : *it)
            if (member.socket == socket) {
                if (room)
                    *room = it.key();
                return &member;
            }
    return nullptr;
}

void StandFakeMediaRelay::tellOthers(const QString &room, const QWebSocket *except, const QJsonObject &frame)
{
    for (const Member &member : _rooms.value(room))
        if (member.socket != except)
            sendRelayFrame(member.socket, frame);
}

void StandFakeMediaRelay::onOpened(QWebSocket *socket)
{
    const QUrl url = socket->requestUrl();
    const QString room = relayQueryValue(url, QStringLiteral("room"));
    Member member{socket, relayQueryValue(url, QStringLiteral("identity")), relayQueryValue(url, QStringLiteral("name")), {}};
    // One socket per identity in a room: a member that joins again replaces its old socket.
    if (QList<Member> &present = _rooms[room]; !present.isEmpty()) {
        for (const Member &old : std::as_const(present))
            if (old.identity == member.identity)
                old.socket->close();
        // With the old entry gone, a disconnect that arrives later finds no member in onClosed(),
        // so no "left" is sent for an identity that is present again.
        present.removeIf([&member](const Member &old) { return old.identity == member.identity; });
    }
    // The newcomer is not in the list yet, so it gets no frame about itself. If 7 is in the room
    // and 9 joins, 9 receives "joined" for 7 with the stored tracks, then 7 receives "joined" for
    // 9 with none, and only then is 9 added.
    for (const Member &present : _rooms.value(room))
        sendRelayFrame(socket, joinedFrame(present.identity, present.name, present.publications));
    tellOthers(room, socket, joinedFrame(member.identity, member.name, {}));
    _rooms[room].append(member);
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) { onFrame(socket, text); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { onClosed(socket); });
}

void StandFakeMediaRelay::onFrame(QWebSocket *socket, const QString &text)
{
    QString room;
    Member *member = memberOf(socket, &room);
    if (!member)
        return;
    // Text that is not a JSON object gives an empty object, whose empty type matches neither
    // branch, so the frame is dropped.
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = frame.value(QLatin1String("type")).toString();
    if (type == u"publications") {
        // Replaces the whole previous list and is kept for members who join later; "data" frames
        // are passed on without being stored.
        member->publications = frame.value(QLatin1String("publications")).toArray();
        tellOthers(room, socket,
                   {{QStringLiteral("type"), type}, {QStringLiteral("identity"), member->identity}, {QStringLiteral("publications"), member->publications}});
    } else if (type == u"data") {
        tellOthers(room, socket, {{QStringLiteral("type"), type}, {QStringLiteral("identity"), member->identity}, {QStringLiteral("data"), frame.value(QLatin1String("data"))}});
    }
}

void StandFakeMediaRelay::onClosed(QWebSocket *socket)
{
    QString room;
    const Member *member = memberOf(socket, &room);
    // Deletion is deferred because this runs inside a signal of the same socket.
    socket->deleteLater();
    if (!member)
        return;
    // Copied out first, since removeIf() destroys the entry that member points to.
    const QString identity = member->identity;
    _rooms[room].removeIf([socket](const Member &m) { return m.socket == socket; });
    if (_rooms.value(room).isEmpty())
        _rooms.remove(room);
    // Nobody needs excluding, as the leaver is already out of the list; if the room was dropped,
    // the lookup gives an empty list and nothing is sent.
    tellOthers(room, nullptr, {{QStringLiteral("type"), QStringLiteral("left")}, {QStringLiteral("identity"), identity}});
}
