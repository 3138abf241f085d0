#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

class QWebSocket;
class StandServer;

// The realtime side of the stand-in service: Pusher protocol 7 on the websockets the server
// accepts at /app/<key>. Answers the handshake with a socket id, subscribes public channels,
// checks private and presence subscriptions against HMAC-SHA256("<socket_id>:<channel>") with
// the app secret, answers pings, and fans pushed events out to subscribers. The API route
// POST /broadcasting/auth signs channels for a signed-in user. Tests drive it through the
// controls below.
class StandRealtime : public QObject {
    Q_OBJECT
public:
    explicit StandRealtime(StandServer &server);

    // The one attached to `server` (every StandServer has one).
    static StandRealtime &of(StandServer &server);

    // "<app key>:<hex signature>" for that socket and channel (and presence data, when given).
    [[nodiscard]] QString signature(const QString &socketId, const QString &channel, const QString &channelData = {}) const;

    // Test controls.
    // Sends the event to every socket subscribed to `channel`; the data goes as JSON text.
    void push(const QString &channel, const QString &event, const QJsonValue &data);
    // The auth route answers 403 for this channel from now on.
    void refuseAuth(const QString &channel) { _refused.insert(channel); }
    [[nodiscard]] bool isRefused(const QString &channel) const { return _refused.contains(channel); }
    // Closes every open socket with `code`.
    void closeAll(int code, const QString &reason = QStringLiteral("closed by the stand"));
    // A silent server accepts sockets but never answers anything, not even the handshake.
    void setSilent(bool silent) { _silent = silent; }
    // Keeps every push from now on, as a slow link would; releasePushes() sends them in order.
    void holdPushes() { _holding = true; }
    void releasePushes();
    // Sends "pusher:ping" to every socket.
    void pingAll();
    // Sends a second "pusher:connection_established" with a new socket id on every open socket,
    // as a confused proxy in front of a server can; the server keeps checking signatures against
    // the socket id of the first handshake.
    void repeatHandshake();

    [[nodiscard]] int connectionCount() const { return static_cast<int>(_connections.size()); }
    // How many sockets are subscribed to `channel` right now.
    [[nodiscard]] int subscriberCount(const QString &channel) const;
    // Every channel some open socket is subscribed to right now, sorted.
    [[nodiscard]] QStringList subscribedChannels() const;
    // Every frame the clients sent, in order (parsed).
    [[nodiscard]] const QList<QJsonObject> &received() const { return _received; }
    [[nodiscard]] QList<QJsonObject> receivedEvents(const QString &event) const;
    // The query of the last websocket request.
    [[nodiscard]] const QString &lastQuery() const { return _lastQuery; }

Q_SIGNALS:
    void frameReceived(const QJsonObject &frame);
    void subscribed(const QString &channel);

private:
    struct Connection {
        QString socketId;
        QSet<QString> channels;
    };

    void onOpened(QWebSocket *socket);
    void onFrame(QWebSocket *socket, const QString &text);
    void onSubscribe(QWebSocket *socket, Connection &connection, const QJsonObject &data);
    void sendHandshake(QWebSocket *socket, const QString &socketId) const;
    static void send(QWebSocket *socket, const QString &event, const QJsonValue &data, const QString &channel = {});
    static void sendError(QWebSocket *socket, const QString &message, int code);

    StandServer &_server;
    QHash<QWebSocket *, Connection> _connections;
    QSet<QString> _refused;
    QList<QJsonObject> _received;
    QString _lastQuery;
    bool _silent = false;
    struct HeldPush {
        QString channel;
        QString event;
        QJsonValue data;
    };
    bool _holding = false;
    QList<HeldPush> _held;
    quint32 _nextSocket = 1;
};
