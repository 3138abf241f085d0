#pragma once

#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "realtime/pusher_frame.h"
#include "realtime/pusher_name_key.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

// What the auth endpoint answers for one private or presence channel of one connection.
struct PusherAuthResult {
    QString auth;
    QString channelData; // presence channels only; empty otherwise
};

// The auth endpoint did not sign a channel. `status` is the HTTP status of its answer, 0 when no
// answer came.
class PusherAuthException : public CorvessaException {
public:
    PusherAuthException(int status, QString message) : CorvessaException(std::move(message)), _status(status) {}
    [[nodiscard]] int status() const { return _status; }

private:
    int _status;
};

// Signs a channel for the connection with `socketId`. Throws when the endpoint refuses
// (a PusherAuthException when it answered).
using PusherAuthorizer = std::function<QCoro::Task<PusherAuthResult>(QString socketId, QString channelName)>;

// How one client reaches the server. `host` is a custom host (with or without scheme and
// port); when empty the hosted service of `cluster` is used.
struct PusherClientOptions {
    QString key;
    QString host;
    QString cluster;
    int wsPort = 80;
    int wssPort = 443;
    bool useTLS = true;
    int activityTimeoutMs = 120000;
    int pongTimeoutMs = 30000;
    QString clientName;
    QString clientVersion;
    PusherAuthorizer authorizer;
    // Socket-level retries of one connect: at most `retryCount` tries, `retryGapMs` apart.
    int retryCount = 6;
    int retryGapMs = 2000;
};

// The websocket URL for `options`: scheme and port by TLS, "/app/<key>" and the query of
// protocol version 7.
QUrl pusherConnectionUrl(const PusherClientOptions &options);

using PusherEventHandler = std::function<void(const PusherEventData &data)>;

class PusherClient;

// One channel of one client. Handlers bound here receive the event's data, decoded from JSON
// text (when it decodes) the first time one of them asks. A channel object dies with its client or when it is unsubscribed.
class PusherChannel : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] const QString &name() const { return _name; }
    [[nodiscard]] bool isSubscribed() const { return _subscribed; }
    // Private and presence channels need a signature from the auth endpoint.
    [[nodiscard]] static bool needsAuthorization(const QString &name);

    void bind(const QString &event, PusherEventHandler handler);
    void unbindAll() { _handlers.clear(); }
    // Subscribes on the wire, unless subscribed or a subscription is already on its way.
    void subscribe();

private:
    friend class PusherClient;
    PusherChannel(PusherClient *client, QString name);
    void dispatch(const QString &event, const PusherEventData &data) const;

    PusherClient *_client;
    QString _name;
    bool _subscribed = false;
    bool _pending = false;
    QHash<PusherNameKey, QList<PusherEventHandler>> _handlers;
};

// The Pusher protocol (version 7) over some transport: the handshake, channel subscriptions
// with authorisation, event decoding and the activity ping. Subclasses move the frames.
// Reports four connection events; a client is used for one connection and then replaced. A
// second handshake on an established link is a protocol error: the link is dropped (reported as
// disconnected), never re-keyed to the new socket id.
class PusherClient : public QObject {
    Q_OBJECT
public:
    // The activity and pong timers run on `clock`.
    PusherClient(PusherClientOptions options, Clock &clock, QObject *parent = nullptr);
    ~PusherClient() override;

    virtual void connectToServer() = 0;
    virtual void disconnectFromServer() = 0;

    // The channel of that exact name (created on first use and subscribed). Asking again for a
    // channel that exists returns the same object with every handler unbound, so whoever binds
    // again never receives an event twice.
    PusherChannel *publicChannel(const QString &name);
    // The private channel "private-<name>".
    PusherChannel *privateChannel(const QString &name);
    void unsubscribe(const QString &channelName);

    [[nodiscard]] const QString &socketId() const { return _socketId; }
    [[nodiscard]] bool isEstablished() const { return !_socketId.isEmpty(); }
    // Settled: no subscription on its way over an established link and no pong awaited, so
    // nothing waits for the server. Tests wait for it before they move virtual time, which would
    // otherwise run out the pong time-out of a server that a busy machine is slow to run.
    [[nodiscard]] bool isSettled() const;
    [[nodiscard]] const PusherClientOptions &options() const { return _options; }

    // Event data as handed to handlers: JSON text decoded when it decodes, else as it came.
    static QJsonValue decodeEventData(const QJsonValue &data);

Q_SIGNALS:
    void established(const QString &socketId);
    // The connect failed before the link was established; closeCode is 0 unless the server closed.
    void connectionError(const QString &message, int closeCode);
    // A "pusher:error" from the server.
    void protocolError(const QString &message);
    // An established link was lost; closeCode is 0 unless the server closed with one.
    void disconnected(const QString &reason, int closeCode);
    // A channel stays unsubscribed: the auth endpoint or the server refused it. `status` is the
    // HTTP status the refusal carried, 0 when it carried none.
    void subscriptionRefused(const QString &channelName, int status);

protected:
    [[nodiscard]] Clock &clock() const { return _clock; }
    virtual void sendFrame(const QByteArray &frame) = 0;
    // Drops the transport at once after a missing pong; the subclass reports the loss.
    virtual void abortConnection(const QString &reason) = 0;
    // Feeds one text frame from the server.
    void handleFrame(const QByteArray &frame);
    // The transport is gone: no socket id, no subscriptions, no activity timers.
    void resetSession();

private:
    friend class PusherChannel;
    PusherChannel *channel(const QString &name);
    void subscribeOnWire(PusherChannel *channel);
    QCoro::Task<> authorizeAndSubscribe(QPointer<PusherChannel> channel, QString socketId);
    void send(const QString &event, const QJsonObject &data);
    void onEstablished(const QJsonValue &data);
    void refuseSubscription(PusherChannel *channel, const QJsonObject &error);
    // A new activity timer with the session's time-out (at the handshake).
    void armActivityTimer();
    // Every later frame: the same timer counts again from now and a pending pong wait ends.
    void keepAlive();

    PusherClientOptions _options;
    Clock &_clock;
    QString _socketId;
    int _activityTimeoutMs;
    QHash<PusherNameKey, PusherChannel *> _channels;
    std::unique_ptr<Clock::Timer> _activityTimer;
    std::unique_ptr<Clock::Timer> _pongTimer;
};
