/*
 * Speaks the Pusher protocol over a link whose opening and writing are left to sendFrame() and
 * abortConnection(). Channels can be asked for at any time: they are marked pending, and go out
 * once the handshake has supplied a socket id. Private and presence channels are first signed for
 * that id, so an answer that arrives after the link changed is dropped. Incoming frames pass
 * through handleFrame(), which keeps the link's timers going and hands events to the channel's
 * handlers. resetSession() returns everything to the state before a handshake but keeps the
 * channels.
 */
#include "realtime/pusher_client.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/json/json_reader.h"
#include "realtime/pusher_frame.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <algorithm>

namespace {

const QString kPrivatePrefix = QStringLiteral("private-");
const QString kPresencePrefix = QStringLiteral("presence-");

} // namespace

// The host may be empty, a full address or a bare name with an optional port. An empty one is
// built from the cluster, and a bare one gets its scheme from useTLS.
QUrl pusherConnectionUrl(const PusherClientOptions &options)
{
    const QString wsScheme = options.useTLS ? QStringLiteral("wss") : QStringLiteral("ws");
    QUrl url;
    if (options.host.isEmpty()) {
        url.setScheme(wsScheme);
        url.setHost(QStringLiteral("ws-%1.pusher.com").arg(options.cluster));
    } else if (options.host.contains(QStringLiteral("://"))) {
        url = QUrl(options.host);
        // An http(s) address names the same server; the socket speaks ws(s).
        const QString scheme = url.scheme().toLower();
        // A full address decides between ws and wss by its own scheme, not by useTLS; anything
        // other than https or wss becomes ws.
        url.setScheme(scheme == u"https" || scheme == u"wss" ? QStringLiteral("wss") : QStringLiteral("ws"));
    } else {
        url = QUrl(wsScheme + QStringLiteral("://") + options.host);
    }
    // A port written in the host wins: "localhost:6001" keeps 6001, while "localhost" gets the
    // configured port.
    if (url.port() == -1)
        url.setPort(options.useTLS ? options.wssPort : options.wsPort);
    // Replaces any path the host came with.
    url.setPath(QStringLiteral("/app/") + options.key);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("protocol"), QStringLiteral("7"));
    query.addQueryItem(QStringLiteral("client"), options.clientName);
    query.addQueryItem(QStringLiteral("version"), options.clientVersion);
    query.addQueryItem(QStringLiteral("flash"), QStringLiteral("false"));
    url.setQuery(query);
    return url;
}

// --- PusherChannel ---------------------------------------------------------------------------

PusherChannel::PusherChannel(PusherClient *client, QString name) : QObject(client), _client(client), _name(std::move(name)) {}

bool PusherChannel::needsAuthorization(const QString &name)
{
    return name.startsWith(kPrivatePrefix) || name.startsWith(kPresencePrefix);
}

void PusherChannel::bind(const QString &event, PusherEventHandler handler)
{
    // Handlers for the same event add up and run in the order they were bound.
    _handlers[event].append(std::move(handler));
}

void PusherChannel::subscribe()
{
    // Does nothing while a subscription holds or is on its way, so repeated calls send one
    // request.
    if (!_subscribed && !_pending)
        _client->subscribeOnWire(this);
}

void PusherChannel::dispatch(const QString &event, const PusherEventData &data) const
{
    const auto found = _handlers.constFind(event);
    if (found == _handlers.cend())
        return;
    // A shared copy of the list: a handler may bind, unbind or unsubscribe while we run.
    const QList<PusherEventHandler> handlers = *found; // NOLINT(performance-unnecessary-copy-initialization)
    for (const PusherEventHandler &handler : handlers)
        handler(data);
}

// --- PusherClient ----------------------------------------------------------------------------

PusherClient::PusherClient(PusherClientOptions options, Clock &clock, QObject *parent)
    : QObject(parent), _options(std::move(options)), _clock(clock), _activityTimeoutMs(_options.activityTimeoutMs)
{
}

PusherClient::~PusherClient() = default;

QJsonValue PusherClient::decodeEventData(const QJsonValue &data)
{
    return PusherFrame::decodeData(data);
}

PusherChannel *PusherClient::publicChannel(const QString &name)
{
    return channel(name);
}

PusherChannel *PusherClient::privateChannel(const QString &name)
{
    return channel(kPrivatePrefix + name);
}

PusherChannel *PusherClient::channel(const QString &name)
{
    // A known name gives back the same channel object after unbindAll(), so callers must bind
    // their handlers again after each call.
    PusherChannel *&slot = _channels[name];
    if (slot)
        slot->unbindAll();
    else
        slot = new PusherChannel(this, name);
    slot->subscribe();
    return slot;
}

void PusherClient::unsubscribe(const QString &channelName)
{
    // Taken out of the map first, so later frames for this name find no channel and a signature
    // still being fetched is discarded. The name is the full one: a channel opened with
    // privateChannel("x") is listed as "private-x".
    PusherChannel *channel = _channels.take(channelName);
    if (!channel)
        return;
    if (isEstablished() && (channel->_subscribed || channel->_pending))
        send(QStringLiteral("pusher:unsubscribe"), QJsonObject{{QStringLiteral("channel"), channelName}});
    channel->unbindAll();
    // Later: the caller may be running inside one of this channel's handlers.
    channel->deleteLater();
}

void PusherClient::subscribeOnWire(PusherChannel *channel)
{
    // Set before the link is checked, because onEstablished() picks the channels to send by this
    // flag.
    channel->_pending = true;
    if (!isEstablished())
        return; // sent once the link is established
    if (!PusherChannel::needsAuthorization(channel->_name)) {
        send(QStringLiteral("pusher:subscribe"), QJsonObject{{QStringLiteral("channel"), channel->_name}});
        return;
    }
    // The current socket id goes along as a copy, so that the answer can be matched to the
    // connection it was requested for.
    launchGuarded(authorizeAndSubscribe(channel, _socketId), QStringLiteral("❌ Channel authorization failed"));
}

QCoro::Task<> PusherClient::authorizeAndSubscribe(QPointer<PusherChannel> channel, QString socketId)
{
    // Copied while the channel surely exists; it may be deleted during the wait.
    const QString name = channel->_name;
    QPointer<PusherClient> self(this);
    PusherAuthResult result;
    QString failure;
    int status = 0;
    // A missing authorizer and any exception both end up as `failure`, so they are reported
    // through the channel rather than thrown. The report waits until after the checks below, which
    // apply to failures as well.
    try {
        if (!_options.authorizer)
            throw CorvessaException(QStringLiteral("No channel authorizer"));
        result = co_await _options.authorizer(socketId, name);
    } catch (const PusherAuthException &refusal) {
        failure = refusal.message();
        status = refusal.status();
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    // The answer belongs to one connection and one channel object; either may be gone now.
    if (!stillAlive(self) || !channel || _socketId != socketId || _channels.value(name) != channel)
        co_return;
    // The error has the fields refuseSubscription() reads; status stays 0 unless the authorizer
    // supplied one.
    if (!failure.isEmpty()) {
        refuseSubscription(channel, QJsonObject{{QStringLiteral("type"), QStringLiteral("AuthError")},
                                                {QStringLiteral("error"), failure},
                                                {QStringLiteral("status"), status}});
        co_return;
    }
    QJsonObject data{{QStringLiteral("channel"), name}, {QStringLiteral("auth"), result.auth}};
    if (!result.channelData.isEmpty())
        data.insert(QStringLiteral("channel_data"), result.channelData);
    send(QStringLiteral("pusher:subscribe"), data);
}

void PusherClient::send(const QString &event, const QJsonObject &data)
{
    const QJsonObject frame{{QStringLiteral("event"), event}, {QStringLiteral("data"), data}};
    sendFrame(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

void PusherClient::handleFrame(const QByteArray &frame)
{
    const PusherEnvelope message = PusherEnvelope::read(frame);
    const QString &event = message.event;
    if (event.isEmpty())
        return;
    // Before the handshake there is no activity timer to push back.
    if (isEstablished())
        keepAlive(); // any frame proves the link alive

    // The protocol's own events all start with "pusher"; the events of the channels rarely do.
    if (!event.startsWith(u"pusher")) {
        // Events for a channel that was never opened, or has been unsubscribed, are dropped.
        if (PusherChannel *channel = _channels.value(message.channel))
            channel->dispatch(event, message.data);
        return;
    }
    const QString &channelName = message.channel;
    const QJsonValue &data = message.data.value();
    if (event == u"pusher:connection_established") {
        onEstablished(data);
    } else if (event == u"pusher:ping") {
        send(QStringLiteral("pusher:pong"), {});
    } else if (event == u"pusher:pong") {
        // Nothing more: the frame already re-armed the activity timer.
    } else if (event == u"pusher:error") {
        const QJsonObject error = data.toObject();
        QString text = error.value(QStringLiteral("message")).toString();
        if (const auto code = Json::intField(error, QStringLiteral("code")))
            text += QStringLiteral(" (code %1)").arg(*code);
        Q_EMIT protocolError(text);
    } else if (PusherChannel *channel = _channels.value(channelName)) {
        // The server confirms under an internal name; handlers are called under the public one,
        // "pusher:subscription_succeeded".
        if (event == u"pusher_internal:subscription_succeeded") {
            channel->_subscribed = true;
            channel->_pending = false;
            channel->dispatch(QStringLiteral("pusher:subscription_succeeded"), message.data);
        } else if (event == u"pusher:subscription_error") {
            refuseSubscription(channel, data.toObject());
        } else {
            channel->dispatch(event, message.data);
        }
    }
}

void PusherClient::refuseSubscription(PusherChannel *channel, const QJsonObject &error)
{
    // With both flags off, a later subscribe() on this channel sends a new request.
    channel->_subscribed = false;
    channel->_pending = false;
    // Copied before the handlers run, as one of them may unsubscribe this channel.
    const QString name = channel->_name;
    channel->dispatch(QStringLiteral("pusher:subscription_error"), PusherEventData(error));
    Q_EMIT subscriptionRefused(name, static_cast<int>(Json::intField(error, QStringLiteral("status")).value_or(0)));
}

void PusherClient::onEstablished(const QJsonValue &data)
{
    // Every channel signature is made for the socket id of the first handshake. Taking a new one
    // on a live link would sign later channels for a socket the server does not know; the link
    // is dropped and the owner connects afresh.
    if (isEstablished()) {
        abortConnection(QStringLiteral("Second connection_established on an established link"));
        return;
    }
    const QJsonObject info = data.toObject();
    const QString socketId = info.value(QStringLiteral("socket_id")).toString();
    // Without a socket id no channel could be signed, so such a handshake is ignored.
    if (socketId.isEmpty())
        return;
    _socketId = socketId;
    // The server tells how long it tolerates silence; ping before the shorter of the two ends.
    _activityTimeoutMs = _options.activityTimeoutMs;
    // With 120000 ms configured, a server value of 30 gives 30000 ms, while 300 leaves 120000. A
    // missing, zero or negative value keeps the configured time.
    if (const auto seconds = Json::intField(info, QStringLiteral("activity_timeout")); seconds && *seconds > 0)
        _activityTimeoutMs = static_cast<int>(std::min<qint64>(_activityTimeoutMs, *seconds * 1000));
    armActivityTimer();
    // Channels asked for before the link was up go out first; whatever the listeners of
    // `established` open afterwards is sent at once.
    const QList<PusherChannel *> channels = _channels.values();
    // Walks a copy of the map, since subscribing may run code that opens or closes channels.
    for (PusherChannel *channel : channels)
        if (channel->_pending && !channel->_subscribed)
            subscribeOnWire(channel);
    Q_EMIT established(socketId);
}

// True when no ping awaits its pong and no subscription awaits its answer. Without a link, pending
// channels do not count, as nothing has been sent for them yet.
bool PusherClient::isSettled() const
{
    if (_pongTimer && _pongTimer->isActive())
        return false;
    return !isEstablished() || std::none_of(_channels.cbegin(), _channels.cend(), [](const PusherChannel *c) { return c->_pending && !c->_subscribed; });
}

void PusherClient::keepAlive()
{
    // Stopping the pong timer calls off the pending abort, so any frame will do as an answer to a
    // ping.
    if (_pongTimer)
        _pongTimer->stop();
    if (_activityTimer)
        _activityTimer->restart();
}

void PusherClient::armActivityTimer()
{
    if (_pongTimer)
        _pongTimer->stop();
    // Silence is handled in two steps: a ping after the activity timeout, then an abort if nothing
    // arrives within the pong timeout. With 30000 and 10000 ms, a dead link is dropped 40000 ms
    // after its last frame. A frame in between goes through keepAlive(), which starts the first
    // step again.
    _activityTimer = _clock.singleShot(_activityTimeoutMs, this, [this] {
        send(QStringLiteral("pusher:ping"), {});
        _pongTimer = _clock.singleShot(_options.pongTimeoutMs, this, [this] {
            abortConnection(QStringLiteral("Pong not received within %1 ms").arg(_options.pongTimeoutMs));
        });
    });
}

void PusherClient::resetSession()
{
    // Clearing the id also makes authorizations still under way fail their socket id check, so
    // their late answers are not sent on the next link.
    _socketId.clear();
    // Stopped, not destroyed: this may run inside one of these timers' callbacks.
    if (_activityTimer)
        _activityTimer->stop();
    if (_pongTimer)
        _pongTimer->stop();
    // The channels and their handlers stay, but onEstablished() passes them over until subscribe()
    // marks them pending again.
    for (PusherChannel *channel : std::as_const(_channels)) {
        channel->_subscribed = false;
        channel->_pending = false;
    }
}
