/*
 * Plays the server side of a Pusher connection. The route installer creates one StandRealtime per
 * server, and its auth route and the subscribe check both go through signature(), so a client's
 * proof matches only if the two see the same socket id and channel. An opened socket gets an entry
 * in _connections, its frames pass through onFrame() to onSubscribe(), and the channels stored
 * there decide whom push() reaches. Routes must be installed on a server before of() is called for
 * it.
 */
#include "realtime_server.h"

#include "stand_chat_pushes.h"
#include "stand_server.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QWebSocket>

#include <utility>

namespace {

// Decides two things: the auth route signs only these channels, and onSubscribe() demands a
// signature only for them.
bool needsAuth(const QString &channel)
{
    return channel.startsWith(QStringLiteral("private-")) || channel.startsWith(QStringLiteral("presence-"));
}

// "private-user.5" and "private-call.5" belong to user 5 alone; chat channels to the chat's
// members (StandChatPushes); other channels to anyone.
bool mayJoin(const QString &channel, qint64 userId)
{
    // The whole remainder must equal the id as text, so user 5 gets "private-user.5" but neither
    // "private-user.05" nor "private-user.5.x".
    for (const QString &prefix : {QStringLiteral("private-user."), QStringLiteral("private-call.")})
        if (channel.startsWith(prefix))
            return channel.mid(prefix.size()) == QString::number(userId);
    // Chat channels pass here too; the auth route asks StandChatPushes about them separately.
    return true;
}

// Accepts a nested object as well as JSON text holding one. Anything unparsable becomes an empty
// object, so callers see missing fields.
QJsonObject decodeObject(const QJsonValue &value)
{
    return value.isString() ? QJsonDocument::fromJson(value.toString().toUtf8()).object() : value.toObject();
}

void installRealtimeRoutes(StandServer &s)
{
    // The server becomes its QObject parent and owns it, hence no delete here.
    auto *realtime = new StandRealtime(s);
    s.api(QStringLiteral("POST"), QStringLiteral("/broadcasting/auth"), [&s, realtime](const StandRequest &r) {
        const auto user = s.world().userForToken(r.bearerToken());
        if (!user)
            return StandResponse::error(401, QStringLiteral("Unauthenticated."));
        QString socketId;
        QString channel;
        if (r.header("content-type").startsWith("application/json")) {
            socketId = r.json().value(QStringLiteral("socket_id")).toString();
            channel = r.json().value(QStringLiteral("channel_name")).toString();
        } else {
            // In form bodies a plus means a space, which QUrlQuery does not translate. Replacing
            // it before percent-decoding keeps real pluses: "a+b%2Bc" becomes "a b+c".
            const QUrlQuery form(QString::fromUtf8(r.body).replace(u'+', u' '));
            socketId = form.queryItemValue(QStringLiteral("socket_id"), QUrl::FullyDecoded);
            channel = form.queryItemValue(QStringLiteral("channel_name"), QUrl::FullyDecoded);
        }
        if (socketId.isEmpty() || channel.isEmpty())
            return StandResponse::error(422, QStringLiteral("socket_id and channel_name are required."));
        // A public channel is refused as well, since it needs no signature.
        if (!needsAuth(channel) || !mayJoin(channel, user->id) || StandChatPushes::mayJoinChatChannel(s, channel, user->id) == false ||
            realtime->isRefused(channel))
            return StandResponse::error(403, QStringLiteral("Forbidden."));
        return StandResponse::json(QJsonObject{{QStringLiteral("auth"), realtime->signature(socketId, channel)}});
    });
}

StandRouteModule realtimeRoutes(installRealtimeRoutes);

} // namespace

StandRealtime::StandRealtime(StandServer &server) : QObject(&server), _server(server)
{
    connect(&server, &StandServer::webSocketOpened, this, [this](QWebSocket *socket, const QString &) { onOpened(socket); });
}

// Looks the object up by type among the direct children, so it relies on the constructor having
// made the server its parent.
StandRealtime &StandRealtime::of(StandServer &server)
{
    return *server.findChild<StandRealtime *>(QString(), Qt::FindDirectChildrenOnly);
}

// For socket "1.2345678" and "private-user.5" the signed text is "1.2345678:private-user.5";
// channel data, if not empty, follows after another colon. The app key stands in front of the hex
// digest and is part of what onSubscribe() compares.
QString StandRealtime::signature(const QString &socketId, const QString &channel, const QString &channelData) const
{
    QString text = socketId + u':' + channel;
    if (!channelData.isEmpty())
        text += u':' + channelData;
    const QByteArray mac = QMessageAuthenticationCode::hash(text.toUtf8(), _server.options().appSecret.toUtf8(), QCryptographicHash::Sha256);
    return _server.options().appKey + u':' + QString::fromLatin1(mac.toHex());
}

void StandRealtime::onOpened(QWebSocket *socket)
{
    Connection connection;
    // The counter makes ids unique within this server. The upper bound is exclusive, and the
    // random part has seven digits, as in "1.4820153".
    connection.socketId = QStringLiteral("%1.%2").arg(_nextSocket++).arg(QRandomGenerator::global()->bounded(1000000, 9999999));
    _connections.insert(socket, connection);
    _lastQuery = socket->requestUrl().query();
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) { onFrame(socket, text); });
    // The entry goes first so that no later push uses the socket. deleteLater() is needed because
    // the socket is still emitting this signal.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        _connections.remove(socket);
        socket->deleteLater();
    });
    // Checked only after the socket is registered and connected, so a silent server still counts
    // it and records its frames.
    if (_silent)
        return;
    sendHandshake(socket, connection.socketId);
}

void StandRealtime::sendHandshake(QWebSocket *socket, const QString &socketId) const
{
    // The payload is JSON text inside the JSON frame, so a client has to parse "data" a second
    // time.
    send(socket, QStringLiteral("pusher:connection_established"),
         QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("socket_id"), socketId}, {QStringLiteral("activity_timeout"), 120}})
                               .toJson(QJsonDocument::Compact)));
}

void StandRealtime::repeatHandshake()
{
    // "1.2345678" is announced as "1.23456789" while the stored id stays unchanged, so a signature
    // made for the announced id fails in onSubscribe().
    for (auto it = _connections.cbegin(); it != _connections.cend(); ++it)
        sendHandshake(it.key(), it->socketId + QStringLiteral("9"));
}

void StandRealtime::onFrame(QWebSocket *socket, const QString &text)
{
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    // Recorded and signalled before the silent check, so tests can see what clients send to a
    // server that never answers. Text that is not a JSON object is kept as an empty frame.
    _received.append(frame);
    Q_EMIT frameReceived(frame);
    // Looked up after the signal, because a handler may change _connections and invalidate an
    // iterator taken earlier.
    auto it = _connections.find(socket);
    if (_silent || it == _connections.end())
        return;
    const QString event = frame.value(QStringLiteral("event")).toString();
    const QJsonObject data = decodeObject(frame.value(QStringLiteral("data")));
    if (event == u"pusher:ping") {
        send(socket, QStringLiteral("pusher:pong"), QJsonObject{});
    } else if (event == u"pusher:subscribe") {
        onSubscribe(socket, *it, data);
    } else if (event == u"pusher:unsubscribe") {
        it->channels.remove(data.value(QStringLiteral("channel")).toString());
    }
}

void StandRealtime::onSubscribe(QWebSocket *socket, Connection &connection, const QJsonObject &data)
{
    const QString channel = data.value(QStringLiteral("channel")).toString();
    // Errors leave the socket open and its other subscriptions untouched.
    if (channel.isEmpty())
        return sendError(socket, QStringLiteral("Subscription without a channel"), 4009);
    if (needsAuth(channel)) {
        const QString channelData = data.value(QStringLiteral("channel_data")).toString();
        // Recomputed with this connection's own socket id, so a signature issued for another
        // socket fails. refuseAuth() is not consulted here; it works by denying the client a
        // signature.
        if (data.value(QStringLiteral("auth")).toString() != signature(connection.socketId, channel, channelData))
            return sendError(socket, QStringLiteral("Invalid signature for ") + channel, 4009);
    }
    connection.channels.insert(channel);
    send(socket, QStringLiteral("pusher_internal:subscription_succeeded"), QStringLiteral("{}"), channel);
    // Emitted last: a handler that pushes at once finds the channel subscribed and its
    // confirmation already sent, and the connection reference is not used afterwards.
    Q_EMIT subscribed(channel);
}

void StandRealtime::push(const QString &channel, const QString &event, const QJsonValue &data)
{
    // Recipients are not fixed here. A held push goes to whoever is subscribed when it is
    // released.
    if (_holding) {
        _held.append({channel, event, data});
        return;
    }
    // Objects and arrays become compact JSON, while a string goes out as it is, without JSON
    // quotes, and the number 5 as "5".
    const QString text = data.isObject()  ? QString::fromUtf8(QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact))
                         : data.isArray() ? QString::fromUtf8(QJsonDocument(data.toArray()).toJson(QJsonDocument::Compact))
                                          : data.toVariant().toString();
    for (auto it = _connections.cbegin(); it != _connections.cend(); ++it)
        if (it->channels.contains(channel))
            send(it.key(), event, text, channel);
}

void StandRealtime::releasePushes()
{
    // Cleared first, or push() would put each event straight back into _held.
    _holding = false;
    const QList<HeldPush> held = std::exchange(_held, {});
    for (const HeldPush &p : held)
        push(p.channel, p.event, p.data);
}

void StandRealtime::closeAll(int code, const QString &reason)
{
    // Works on a copy of the keys, since the disconnected handler removes entries from
    // _connections.
    const QList<QWebSocket *> sockets = _connections.keys();
    for (QWebSocket *socket : sockets)
        socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
}

void StandRealtime::pingAll()
{
    for (auto it = _connections.cbegin(); it != _connections.cend(); ++it)
        send(it.key(), QStringLiteral("pusher:ping"), QJsonObject{});
}

int StandRealtime::subscriberCount(const QString &channel) const
{
    int n = 0;
    for (const Connection &c : _connections)
        n += c.channels.contains(channel) ? 1 : 0;
    return n;
}

QStringList StandRealtime::subscribedChannels() const
{
    // The set merges duplicates: two sockets on one channel yield one name.
    QSet<QString> channels;
    for (const Connection &c : _connections)
        channels.unite(c.channels);
    QStringList sorted(channels.cbegin(), channels.cend());
    sorted.sort();
    return sorted;
}

QList<QJsonObject> StandRealtime::receivedEvents(const QString &event) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &frame : _received)
        if (frame.value(QStringLiteral("event")).toString() == event)
            out.append(frame);
    return out;
}

void StandRealtime::send(QWebSocket *socket, const QString &event, const QJsonValue &data, const QString &channel)
{
    QJsonObject frame{{QStringLiteral("event"), event}, {QStringLiteral("data"), data}};
    // Connection-level frames such as pings and errors carry no "channel" key.
    if (!channel.isEmpty())
        frame.insert(QStringLiteral("channel"), channel);
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void StandRealtime::sendError(QWebSocket *socket, const QString &message, int code)
{
    send(socket, QStringLiteral("pusher:error"), QJsonObject{{QStringLiteral("message"), message}, {QStringLiteral("code"), code}});
}
