/*
 * Keeps one realtime socket client connected and routes its channel events to registered
 * listeners. A registration made while the link is down is queued; the established signal drains
 * that queue and then reopens the channels of the listeners already known. The connection flags
 * are shared by the client's signals, the watchdog, the reconnect timer and the network listener,
 * which all move them. Coroutines that use members after a suspension first test a QPointer to the
 * service. disconnect() drops the registrations and turns reconnecting off until
 * resetReconnectPolicyAndConnect() turns it on again.
 */
#include "realtime/pusher_service.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/config/env_config.h"
#include "core/connectivity/connectivity_service.h"
#include "core/logging/log_categories.h"
#include "core/secure/secure_store.h"
#include "platform/connectivity/connectivity_source.h"
#include "realtime/pusher_socket_client.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

// How long an attempt may stay in the connecting state before _onWatchdog() gives it up.
constexpr int kConnectWatchdogMs = 12000;
// Longer than the watchdog, so when the server simply stays silent the watchdog releases the
// waiters first.
constexpr int kWaitUntilConnectedMs = 15000;
constexpr int kNetworkDebounceMs = 2000;
// Counts from the last reconnect that a network change started; timer and caller driven connects
// do not move it.
constexpr int kNetworkReconnectMinGapSeconds = 5;
constexpr int kActivityTimeoutMs = 120000;
constexpr int kPongTimeoutMs = 30000;
constexpr int kClientRetryCount = 6;
constexpr int kClientRetryGapMs = 2000;

const QString kPrivateChannelPrefix = QStringLiteral("private-");
const QString kPublicPrefix = QStringLiteral("public-");
// The API of the hosted service, for a configuration that names none.
const QString kDefaultApiBaseUrl = QStringLiteral("https://api.corvessa.com/api/v1");

void log(const QString &line)
{
    qCDebug(lcRealtime).noquote() << line;
}

QString errorText()
{
    // Only meaningful inside a catch block: outside one, std::current_exception() is null.
    return describeException(std::current_exception());
}

// The first key when present (even when empty), else the fallback key.
std::optional<QString> readKey(const EnvConfig &env, const QString &key, const QString &fallback = {})
{
    if (auto value = env.find(key))
        return value;
    return fallback.isEmpty() ? std::nullopt : env.find(fallback);
}

int readPort(const std::optional<QString> &text, int fallback)
{
    // Missing or non-numeric text leaves ok false and gives the fallback: " 8080 " is 8080, while
    // "80a" with fallback 443 is 443.
    bool ok = false;
    const int port = text ? text->trimmed().toInt(&ok) : 0;
    return ok ? port : fallback;
}

enum class CloseAction { Default, Stop, Immediate };

// The protocol's close-code ranges: 4000-4099 the server refuses these settings, 4100-4199 try
// again after a pause (the back-off), 4200-4299 try again at once.
CloseAction closeAction(int code)
{
    if (code >= 4000 && code <= 4099)
        return CloseAction::Stop;
    if (code >= 4200 && code <= 4299)
        return CloseAction::Immediate;
    // Ordinary WebSocket codes such as 1006 land here together with 4100-4199 and get the back-off
    // too.
    return CloseAction::Default;
}

// Calls every live listener in order, each inside its own guard: one failing listener is logged
// and the next still runs.
template <typename Event>
void callEach(const QList<std::shared_ptr<const PusherListenerOf<Event>>> &callbacks, const Event &event, const QString &eventName,
              const QString &key)
{
    for (const auto &callback : callbacks) {
        // Tested right before the call rather than once up front, since a listener called earlier
        // in this loop may have ended a later one.
        if (!callback->isAlive())
            continue;
        try {
            (*callback)(event);
        } catch (...) {
            log(QStringLiteral("❌ Pusher listener error (%1 on %2): %3").arg(eventName, key, errorText()));
        }
    }
}

// The events one inbox registration is spread over. _forgetInboxListeners() walks the same list,
// so a reader made for an event here is also dropped.
const QStringList kInboxEvents{QStringLiteral("UserInboxMessage"), QStringLiteral("UserInboxGroupMessage")};

void logNoReconnect(int code)
{
    log(QStringLiteral("🚫 Pusher server refused this connection (code %1); not reconnecting until asked").arg(code));
}

} // namespace

// Wraps a JSON listener as one that takes the event data, so dispatch deals with a single type.
// The wrapper asks for value(), which decodes the whole data; a listener that needs only a few
// members can avoid that by taking PusherEventData itself.
PusherCallback pusherCallback(const QObject *owner, std::function<void(const QJsonValue &)> fn)
{
    return pusherCallback(owner, std::function<void(const PusherEventData &)>([fn = std::move(fn)](const PusherEventData &data) { fn(data.value()); }));
}

// Each call makes a new listener object, and listeners are later matched by pointer. Keep the
// returned callback in order to remove it: the same function wrapped again counts as a different
// listener.
PusherCallback pusherCallback(const QObject *owner, std::function<void(const PusherEventData &)> fn)
{
    Q_ASSERT(owner);
    return std::make_shared<const PusherListenerOf<PusherEventData>>(owner, std::move(fn));
}

InboxCallback inboxCallback(const QObject *owner, std::function<void(const InboxEvent &)> fn)
{
    Q_ASSERT(owner);
    return std::make_shared<const PusherListenerOf<InboxEvent>>(owner, std::move(fn));
}

// Resumes the waiting coroutine at most once. A connection result, the watchdog, a timeout and
// disconnect() may all release the same waiter; the first one wins.
void PusherService::ConnectWaiter::release()
{
    if (done)
        return;
    // Set before the resume, because the coroutine runs on inside h.resume() and may lead back
    // here. With no handle stored yet, the mark is all that remains.
    done = true;
    if (auto h = std::exchange(handle, {}))
        h.resume();
}

// Reads the configuration and starts watching the network, but opens no connection itself. The env
// argument is used only here and is not kept.
PusherService::PusherService(const EnvConfig &env, Clock &clock, SecureStore &secrets, ConnectivitySource &connectivity, QObject *parent)
    : QObject(parent), _clock(clock), _secrets(secrets), _connectivity(connectivity)
{
    _loadConfiguration(env);
    _setupConnectivityListener();
}

RealtimeLink PusherService::linkState() const
{
    // A pending reconnect counts as connecting, so the pause between two attempts does not show as
    // down.
    if (_isConnected)
        return RealtimeLink::Up;
    return _isConnecting || _reconnectScheduled ? RealtimeLink::Connecting : RealtimeLink::Down;
}

// Told once per event-loop turn, the state the turn ends with: a drop that schedules its
// reconnect in the same turn never shows as down.
void PusherService::publishLinkState()
{
    if (_linkPublishQueued)
        return;
    _linkPublishQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the emit, so a state change made by a slot queues a publication of its
        // own.
        _linkPublishQueued = false;
        const RealtimeLink state = linkState();
        // The flags may have moved and come back within the turn; then there is nothing to tell.
        if (state == _publishedLink)
            return;
        _publishedLink = state;
        Q_EMIT linkChanged(state);
    }, Qt::QueuedConnection);
}

PusherService::~PusherService()
{
    // The client is a child object and outlives this body, so its signals are cut before the
    // members they would touch are gone.
    if (_client)
        QObject::disconnect(_client, nullptr, this, nullptr);
    // Callers still waiting for the link end too, from the event loop: resumed now, they would
    // find this service still alive.
    if (!_connectWaiters.empty()) {
        // A separate object carries the queued call, since Qt would discard one posted to this
        // service along with the service.
        auto *relay = new QObject;
        QMetaObject::invokeMethod(relay, [relay, waiters = std::exchange(_connectWaiters, {})] {
            relay->deleteLater();
            for (const auto &waiter : waiters)
                waiter->release();
        }, Qt::QueuedConnection);
    }
}

// --- configuration -----------------------------------------------------------------------

void PusherService::_loadConfiguration(const EnvConfig &env)
{
    _pusherKey = readKey(env, QStringLiteral("PUSHER_APP_KEY"), QStringLiteral("PUSHER_KEY")).value_or(QString());
    _pusherCluster = readKey(env, QStringLiteral("PUSHER_APP_CLUSTER"), QStringLiteral("PUSHER_CLUSTER")).value_or(QStringLiteral("mt1"));
    // An empty REVERB_HOST still wins over PUSHER_HOST in readKey() and then leaves the custom
    // host unset, which selects the hosted cluster.
    const QString host = readKey(env, QStringLiteral("REVERB_HOST"), QStringLiteral("PUSHER_HOST")).value_or(QString()).trimmed();
    _customHost = host.isEmpty() ? std::nullopt : std::optional<QString>(host);
    _wssPort = readPort(readKey(env, QStringLiteral("REVERB_PORT"), QStringLiteral("PUSHER_WSS_PORT")), 443);
    _wsPort = readPort(readKey(env, QStringLiteral("PUSHER_WS_PORT")), 80);

    const QString scheme = readKey(env, QStringLiteral("REVERB_SCHEME")).value_or(QString()).trimmed().toLower();
    const QString force = readKey(env, QStringLiteral("PUSHER_FORCE_TLS")).value_or(QString()).trimmed().toLower();
    // REVERB_SCHEME decides first, then PUSHER_FORCE_TLS; a value not recognised falls through to
    // the next test. With neither, the TLS port decides: the default 443 turns TLS on, 6001 leaves
    // it off.
    if (scheme == u"https")
        _useTLS = true;
    else if (scheme == u"http")
        _useTLS = false;
    else if (force == u"true" || force == u"1")
        _useTLS = true;
    else if (force == u"false" || force == u"0")
        _useTLS = false;
    else
        _useTLS = _wssPort == 443;

    const QString endpoint = readKey(env, QStringLiteral("PUSHER_AUTH_ENDPOINT")).value_or(QString()).trimmed();
    if (!endpoint.isEmpty()) {
        _authEndpoint = endpoint;
    } else {
        QString base = readKey(env, QStringLiteral("API_BASE_URL")).value_or(kDefaultApiBaseUrl);
        // Gives exactly one slash at the join for a base with or without a trailing one: ".../v1"
        // and ".../v1/" both end in "/v1/broadcasting/auth".
        if (!base.endsWith(u'/'))
            base += u'/';
        _authEndpoint = base + QStringLiteral("broadcasting/auth");
    }

    // Warns only where plain WebSocket was inferred, not asked for: a custom host on an unusual
    // port with neither a scheme nor a force flag.
    if (_customHost && !_useTLS && _wsPort != 80 && scheme.isEmpty() && force.isEmpty())
        log(QStringLiteral("⚠️ Pusher: plain WS on port %1 — if connection times out, set REVERB_SCHEME=https or "
                           "PUSHER_FORCE_TLS=true in .env")
                .arg(_wsPort));
    if (_pusherKey.isEmpty())
        log(QStringLiteral("❌ Pusher key not configured — realtime will not work"));
    const QString mode = _customHost ? QStringLiteral("Reverb@") + *_customHost : QStringLiteral("PusherCloud(%1)").arg(_pusherCluster);
    // At most the first eight characters of the key reach the log.
    const QString key = _pusherKey.isEmpty() ? QStringLiteral("(missing)") : _pusherKey.left(8) + QStringLiteral("...");
    log(QStringLiteral("🔧 Pusher config: mode=%1, key=%2, wsPort=%3, wssPort=%4, tls=%5, auth=%6")
            .arg(mode, key)
            .arg(_wsPort)
            .arg(_wssPort)
            .arg(_useTLS ? QStringLiteral("true") : QStringLiteral("false"), _authEndpoint));
}

PusherConfiguration PusherService::configuration() const
{
    return {_pusherKey, _pusherCluster, _customHost, _wsPort, _wssPort, _useTLS, _authEndpoint};
}

PusherClientOptions PusherService::_clientOptions()
{
    PusherClientOptions o;
    o.key = _pusherKey;
    o.host = _customHost.value_or(QString());
    o.cluster = _pusherCluster;
    o.wsPort = _wsPort;
    o.wssPort = _wssPort;
    o.useTLS = _useTLS;
    o.activityTimeoutMs = kActivityTimeoutMs;
    o.pongTimeoutMs = kPongTimeoutMs;
    o.clientName = QStringLiteral("corvessa-desktop");
    o.clientVersion = QCoreApplication::applicationVersion();
    // The client asks this service to authorise its channels. The raw this holds because
    // _replaceClient() makes the client a child of the service.
    o.authorizer = [this](QString socketId, QString channelName) { return _authorizeChannel(std::move(socketId), std::move(channelName)); };
    o.retryCount = kClientRetryCount;
    o.retryGapMs = kClientRetryGapMs;
    return o;
}

// --- token and channel authorisation -----------------------------------------------------

QCoro::Task<std::optional<QString>> PusherService::_getAuthToken()
{
    auto token = co_await _secrets.read(QStringLiteral("auth_token"));
    // An empty stored token counts as none, so connect() stops early and no empty bearer header is
    // sent.
    if (token && token->isEmpty())
        token.reset();
    co_return token;
}

QCoro::Task<QHash<QByteArray, QByteArray>> PusherService::_getAuthHeaders()
{
    QHash<QByteArray, QByteArray> headers{{"Accept", "application/json"}};
    if (const auto token = co_await _getAuthToken())
        headers.insert("Authorization", "Bearer " + token->toUtf8());
    co_return headers;
}

// Answers the client's request to authorise one channel. An injected _authTransport takes
// precedence; otherwise one PusherChannelAuthorizer is made on first use and reused. The names
// come by value because the coroutine may outlive the caller's own strings.
QCoro::Task<PusherAuthResult> PusherService::_authorizeChannel(QString socketId, QString channelName)
{
    QPointer<PusherService> self(this);
    // Fetched again for every channel: the token may have changed since the last one.
    auto headers = co_await _getAuthHeaders();
    // The endpoint and the transport went with the service, so there is no result to return and
    // the request ends by exception.
    if (!stillAlive(self))
        throw CorvessaException(QStringLiteral("Realtime service is gone"));
    PusherAuthRequest request{_authEndpoint, std::move(socketId), std::move(channelName), std::move(headers)};
    if (_authTransport)
        co_return co_await _authTransport(std::move(request));
    if (!_defaultAuthorizer)
        _defaultAuthorizer = new PusherChannelAuthorizer(this);
    co_return co_await _defaultAuthorizer->authorize(std::move(request));
}

// --- connecting --------------------------------------------------------------------------

QCoro::Task<> PusherService::connect()
{
    // Starts an attempt and returns once the client is launched, not once the link is up;
    // waitUntilConnected() is for callers that need the link. Being offline or having no key or
    // token ends it quietly, and a failure while starting the client is logged and rescheduled
    // rather than thrown.
    QPointer<PusherService> self(this);
    const bool online = co_await ConnectivityService::hasInternetConnection(_connectivity);
    if (!stillAlive(self))
        co_return;
    // No retry is scheduled while offline; that is left to _handleConnectivityChange() when the
    // network returns.
    if (!online) {
        log(QStringLiteral("📡 No internet connection, skipping Pusher connection"));
        co_return;
    }
    if (_isConnected && _client) {
        _processQueuedListeners();
        co_return;
    }
    // Tested after the await above, so two callers that start together cannot both pass: the first
    // sets the flag further down without suspending in between, and the second joins its outcome.
    if (_isConnecting) {
        log(QStringLiteral("⏳ Pusher connection already in progress, waiting…"));
        // Named, not a temporary: g++ 12 releases a temporary's shared pointer twice when the
        // awaiting coroutine is resumed from inside another call.
        const WaiterAwaitable joined{_addConnectWaiter()};
        // Failure, watchdog and disconnect() release the waiter just as success does, so the
        // caller has to look at the link state afterwards.
        co_await joined;
        co_return;
    }
    if (_pusherKey.isEmpty()) {
        log(QStringLiteral("❌ Pusher key not configured"));
        co_return;
    }
    _isConnecting = true;
    publishLinkState();
    // Lengthens the pause after the next failure; _onEstablished() sets it back to 0.
    ++_reconnectAttempts;
    // Lets this attempt notice a disconnect() during the token read. _isConnecting alone could not
    // tell, since a newer attempt may have set it again by then.
    const quint64 disconnects = _disconnects;

    try {
        const auto token = co_await _getAuthToken();
        // A sign-out while the token was read ended this attempt (and cleared the flags).
        if (!stillAlive(self) || disconnects != _disconnects)
            co_return;
        if (!token) {
            log(QStringLiteral("❌ No auth token found"));
            _isConnecting = false;
            publishLinkState();
            co_return;
        }
        const PusherClientOptions options = _clientOptions();
        if (_customHost)
            log(QStringLiteral("🔌 Connecting to Reverb at %1 (TLS: %2, port: %3)")
                    .arg(*_customHost, _useTLS ? QStringLiteral("true") : QStringLiteral("false"))
                    .arg(_useTLS ? _wssPort : _wsPort));
        else
            log(QStringLiteral("🔌 Connecting to Pusher cloud (cluster: %1)").arg(_pusherCluster));
        // A factory, when set, supplies the client instead of the socket one. _replaceClient()
        // takes ownership and wires the signals, so it has to run before connectToServer(), or an
        // early signal would be lost.
        _replaceClient(_clientFactory ? _clientFactory(options) : new PusherSocketClient(options, _clock));
        _client->connectToServer();
        // If the client never reports back, this timer is what ends the connecting state.
        _armConnectWatchdog();
    } catch (...) {
        if (!stillAlive(self))
            co_return;
        log(QStringLiteral("❌ Error connecting to Pusher: ") + errorText());
        _isConnected = false;
        _isConnecting = false;
        publishLinkState();
        _cancelTimer(_connectWatchdog);
        _completeConnectWaiters();
        _scheduleReconnect();
    }
}

// Lets go of the current client and does nothing without one. The pointers in _channels came from
// that client, so the caller must clear the map afterwards.
void PusherService::_dropClient(const QString &failureLine)
{
    if (!_client)
        return;
    PusherClient *old = _client;
    // Cleared before anything is called on the old client, so code reached from its
    // disconnectFromServer() finds no current client.
    _client = nullptr;
    // Detached first: whatever the old client still reports must not touch the current state.
    QObject::disconnect(old, nullptr, this, nullptr);
    // A close that fails is only logged: it must not stop the change to a new client or a
    // sign-out.
    try {
        old->disconnectFromServer();
    } catch (...) {
        log(failureLine + errorText());
    }
    // Later: we may be running inside one of its signals.
    old->deleteLater();
}

void PusherService::_replaceClient(PusherClient *client)
{
    _dropClient();
    // These entries describe the client just dropped; nothing is opened or bound on the new one
    // yet.
    _channels.clear();
    _boundEvents.clear();
    client->setParent(this);
    _client = client;
    // Each handler checks the sender is still the current client, in case a signal was queued.
    QObject::connect(client, &PusherClient::established, this, [this, client](const QString &socketId) {
        if (client == _client)
            _onEstablished(socketId);
    });
    QObject::connect(client, &PusherClient::connectionError, this, [this, client](const QString &error, int code) {
        if (client == _client)
            _onConnectionError(error, code);
    });
    QObject::connect(client, &PusherClient::protocolError, this, [this, client](const QString &error) {
        if (client == _client)
            _onProtocolError(error);
    });
    QObject::connect(client, &PusherClient::disconnected, this, [this, client](const QString &reason, int code) {
        if (client == _client)
            _onDisconnected(reason, code);
    });
    QObject::connect(client, &PusherClient::subscriptionRefused, this, [this, client](const QString &channel, int status) {
        if (client == _client)
            _onSubscriptionRefused(channel, status);
    });
}

// Resets the attempt's state and rebuilds the channels from the registrations. The channel maps
// are emptied here as well as in _replaceClient(), so a client that establishes a second time also
// starts from empty maps.
void PusherService::_onEstablished(const QString &socketId)
{
    _isConnected = true;
    _isConnecting = false;
    publishLinkState();
    _cancelTimer(_connectWatchdog);
    _reconnectAttempts = 0;
    _lastConnectionError.reset();
    log(QStringLiteral("✅ Connected to Pusher/Reverb - socket-id: ") + socketId);
    _channels.clear();
    _boundEvents.clear();
    // Waiters resume inside this call, before the queue is drained. _isConnected is already true,
    // so a listen() they make goes straight to the channel.
    _completeConnectWaiters();
    // Draining the queue adds to _listeners, the table the resubscription walks next.
    _processQueuedListeners();
    _resubscribeExistingChannels();
}

// Ends the attempt and decides whether another follows: a code from 4000 to 4099 stops here and
// any other goes to the back-off. The 4200-4299 range gets no immediate retry here, unlike in
// _onDisconnected().
void PusherService::_onConnectionError(const QString &error, int closeCode)
{
    _isConnecting = false;
    _isConnected = false;
    publishLinkState();
    _cancelTimer(_connectWatchdog);
    _logConnectionError(error);
    _completeConnectWaiters();
    const QString lower = error.toLower();
    // Judged by the text of the error, ignoring case. A count of 0 makes the next delay 1 second,
    // and connect() reads the token again in any case.
    if (lower.contains(u"auth") || lower.contains(u"401") || lower.contains(u"403")) {
        log(QStringLiteral("🔒 Auth error — retrying with fresh token"));
        _reconnectAttempts = 0;
    }
    // Only the scheduled retry is skipped; no reconnect flag changes, so a later connect() still
    // works.
    if (closeAction(closeCode) == CloseAction::Stop) {
        logNoReconnect(closeCode);
        return;
    }
    _scheduleReconnect();
}

// Marks an error equal to the last one as a repeat, so the 404 hint appears once per run of
// failures. _onEstablished() forgets the last error, and after that the same text counts as new.
void PusherService::_logConnectionError(const QString &error)
{
    if (_lastConnectionError == error) {
        log(QStringLiteral("❌ Pusher connection error (repeat): ") + error);
        return;
    }
    _lastConnectionError = error;
    if (error.contains(u"404"))
        log(QStringLiteral("❌ Reverb WebSocket returned 404 — check Reverb/nginx on the server"));
    else
        log(QStringLiteral("❌ Pusher connection error: ") + error);
}

// Logs and changes no state; whether the link is still up is told by the other signals.
void PusherService::_onProtocolError(const QString &error)
{
    log(QStringLiteral("❌ Pusher error: ") + error);
    if (error.contains(u"Existing subscription") || error.contains(u"already subscribed"))
        log(QStringLiteral("ℹ️ Duplicate subscription reported; skipping reconnect"));
}

void PusherService::_onSubscriptionRefused(const QString &channel, int status)
{
    // The channel stays closed until the next established event; without this line a dead inbox
    // channel would look exactly like a quiet one.
    log(QStringLiteral("❌ Pusher subscription refused for %1 (status %2)")
            .arg(channel, status > 0 ? QString::number(status) : QStringLiteral("none")));
}

void PusherService::_onDisconnected(const QString &reason, int closeCode)
{
    log(QStringLiteral("🔌 Pusher disconnected: ") + reason);
    _isConnected = false;
    _isConnecting = false;
    publishLinkState();
    // Either the service was told to stay down, or a retry is already pending, for instance from
    // _onConnectionError() for the same failure.
    if (!_shouldReconnect || _reconnectScheduled)
        return;
    switch (closeAction(closeCode)) {
    case CloseAction::Stop:
        logNoReconnect(closeCode);
        break;
    case CloseAction::Immediate:
        // Starts without a pause but still raises _reconnectAttempts, so failures that follow back
        // off as usual.
        launchGuarded(connect(), QStringLiteral("⚠️ Scheduled reconnection failed"));
        break;
    case CloseAction::Default:
        _scheduleReconnect();
        break;
    }
}

void PusherService::_armConnectWatchdog()
{
    _cancelTimer(_connectWatchdog);
    _connectWatchdog = _clock.singleShot(kConnectWatchdogMs, this, [this] { _onWatchdog(); });
}

void PusherService::_onWatchdog()
{
    // The attempt was settled in the meantime, so there is nothing to reset.
    if (_isConnected || !_isConnecting)
        return;
    log(QStringLiteral("⏱️ Pusher connect watchdog (12s) — resetting stuck connection"));
    // The stuck client is not dropped here; the next attempt replaces it. Until then it is still
    // the current client, so a late established signal from it is accepted.
    _isConnecting = false;
    publishLinkState();
    _completeConnectWaiters();
    _scheduleReconnect();
}

// Stops the timer and leaves the pointer empty; a pointer that is already empty is passed over.
void PusherService::_cancelTimer(std::unique_ptr<Clock::Timer> &timer)
{
    if (!timer)
        return;
    timer->stop();
    // Freed on the next turn: the handle may belong to the callback that is running now.
    std::shared_ptr<Clock::Timer> retired(std::move(timer));
    // The lambda has no work to do: it only holds the timer until the queued call is destroyed. If
    // the service goes first, Qt discards the call and the timer is freed with it.
    QMetaObject::invokeMethod(this, [retired] {}, Qt::QueuedConnection);
}

// --- waiters -----------------------------------------------------------------------------

std::shared_ptr<PusherService::ConnectWaiter> PusherService::_addConnectWaiter()
{
    // Shared because the list, the awaiting coroutine and possibly a timeout callback hold the
    // waiter at the same time.
    auto waiter = std::make_shared<ConnectWaiter>();
    _connectWaiters.push_back(waiter);
    return waiter;
}

void PusherService::_completeConnectWaiters()
{
    // Taken first: a released caller may add a waiter of its own while we go on.
    const auto waiters = std::exchange(_connectWaiters, {});
    for (const auto &waiter : waiters)
        waiter->release();
}

// Tries to connect, then waits up to 15 seconds for an outcome. Coming back does not mean the link
// is up: a failed attempt, disconnect() and the timeout end the wait too.
QCoro::Task<> PusherService::waitUntilConnected()
{
    QPointer<PusherService> self(this);
    if (_isConnected)
        co_return;
    // connect() may return while the handshake is still running, hence the second look at the flag
    // and the waiter below.
    co_await connect();
    if (!stillAlive(self) || _isConnected)
        co_return;
    // If connect() gave up at once, say because the device is offline, nothing is under way and
    // the wait lasts until some other attempt ends or the timeout strikes.
    auto waiter = _addConnectWaiter();
    // Tells afterwards whether the timer or a connection outcome released the waiter.
    auto timedOut = std::make_shared<bool>(false);
    auto timeout = _clock.singleShot(kWaitUntilConnectedMs, this, [waiter, timedOut] {
        *timedOut = true;
        // The waiter stays in _connectWaiters; a later completion finds it done and passes over
        // it.
        waiter->release();
    });
    const WaiterAwaitable connected{waiter};
    co_await connected;
    // The destructor's relay resumes waiters too, and by then no member may be touched.
    if (!stillAlive(self))
        co_return;
    if (*timedOut)
        log(QStringLiteral("⏱️ waitUntilConnected timed out after 15s"));
    // After a timeout this runs inside the timer's own callback, which is why _cancelTimer() puts
    // off the freeing.
    _cancelTimer(timeout);
}

// Turns reconnecting back on after disconnect() and starts at once, with no pause left over from
// earlier failures.
QCoro::Task<> PusherService::resetReconnectPolicyAndConnect()
{
    QPointer<PusherService> self(this);
    _shouldReconnect = true;
    _reconnectAttempts = 0;
    _cancelTimer(_reconnectTimer);
    _reconnectScheduled = false;
    publishLinkState();
    co_await connect();
    // waitUntilConnected() calls connect() again; while the attempt above is still running, that
    // call joins it instead of starting another.
    if (stillAlive(self))
        co_await waitUntilConnected();
}

// Ends the session and forgets the registrations, unlike a lost link, where _listeners is kept for
// the resubscription. The body awaits nothing, so it runs through without other code of the event
// loop in between.
QCoro::Task<> PusherService::disconnect()
{
    _shouldReconnect = false;
    // Tells a connect() suspended in its token read that its attempt is over.
    ++_disconnects;
    _cancelTimer(_reconnectTimer);
    _reconnectScheduled = false;
    _cancelTimer(_connectWatchdog);
    _completeConnectWaiters();
    // Without a link there may still be listeners queued for it (added before the first connect,
    // or while a connect was under way): they belong to the account being left and must never be
    // bound on the next account's link.
    const bool hadClient = _client;
    _dropClient(QStringLiteral("❌ Error disconnecting: "));
    _isConnected = false;
    _isConnecting = false;
    publishLinkState();
    _channels.clear();
    _channelCallbacks.clear();
    _listeners.clear();
    _boundEvents.clear();
    _queuedListeners.clear();
    _inboxListeners.clear();
    _inboxReaders.clear();
    if (hadClient)
        log(QStringLiteral("🔌 Disconnected from Pusher"));
    co_return;
}

// --- reconnecting ------------------------------------------------------------------------

void PusherService::_scheduleReconnect()
{
    // Keeps at most one reconnect pending: an error and a disconnect reported for the same failure
    // schedule one retry.
    if (!_shouldReconnect || _reconnectScheduled)
        return;
    // The delay in seconds is 1, 2, 4, 8, 16 and 32 for counts 0 to 5, then 60 for 6 to 11 and 120
    // from 12 on. A first failed attempt has count 1 and waits 2 seconds.
    const int n = std::clamp(_reconnectAttempts, 0, 32);
    const int delay = n <= 5 ? (1 << n) : n <= 11 ? 60 : 120;
    log(QStringLiteral("⏰ Scheduling Pusher reconnection in %1 seconds (attempt %2)").arg(delay).arg(_reconnectAttempts));
    _reconnectScheduled = true;
    publishLinkState();
    _cancelTimer(_reconnectTimer);
    _reconnectTimer = _clock.singleShot(delay * 1000, this, [this] { _onReconnectTimer(); });
}

void PusherService::_onReconnectTimer()
{
    // Cleared first: while it is set, _scheduleReconnect() refuses any further retry.
    _reconnectScheduled = false;
    publishLinkState();
    if (_isConnected || !_shouldReconnect || _isConnecting)
        return;
    // The service is passed as a parameter, not captured: captures live in the closure, a
    // temporary gone at the end of this statement, while parameters are kept in the coroutine's
    // own frame.
    launchGuarded([](QPointer<PusherService> self) -> QCoro::Task<> {
        const bool online = co_await ConnectivityService::hasInternetConnection(self->_connectivity);
        if (!stillAlive(self))
            co_return;
        if (!online) {
            log(QStringLiteral("📡 No internet, will retry when network is restored"));
            co_return;
        }
        co_await self->connect();
    }(this), QStringLiteral("⚠️ Scheduled reconnection failed"));
}

void PusherService::_setupConnectivityListener()
{
    // Allows a repeated call: with the earlier subscription still in place, each change would be
    // handled twice.
    QObject::disconnect(_connectivitySubscription);
    _cancelTimer(_networkDebounceTimer);
    _connectivitySubscription = ConnectivityService::connectivityStream(_connectivity, this, [this](ConnectionKind kind) {
        const bool hasNetwork = kind != ConnectionKind::None;
        _cancelTimer(_networkDebounceTimer);
        // Each report restarts the timer, so only a state that has held for 2 seconds is acted on.
        // Lost, back and lost again within a second is handled once, as lost.
        _networkDebounceTimer = _clock.singleShot(kNetworkDebounceMs, this, [this, hasNetwork] {
            launchGuarded(_handleConnectivityChange(hasNetwork), QStringLiteral("⚠️ Network change handling failed"));
        });
    });
}

QCoro::Task<> PusherService::_handleConnectivityChange(bool hasNetwork)
{
    QPointer<PusherService> self(this);
    if (!hasNetwork) {
        // Only the flag falls; the client stays until the next attempt replaces it. From here on
        // listen() queues.
        if (_isConnected) {
            log(QStringLiteral("📡 Network lost, Pusher will reconnect when network is restored"));
            _isConnected = false;
            publishLinkState();
        }
        co_return;
    }
    if (_isConnected || _isConnecting || !_shouldReconnect)
        co_return;
    if (_lastNetworkReconnectAt) {
        // Whole seconds, rounded down: a gap of 4.9 seconds counts as 4 and is refused, 5.0
        // passes.
        const qint64 seconds = _lastNetworkReconnectAt->msecsTo(_clock.now()) / 1000;
        if (seconds < kNetworkReconnectMinGapSeconds) {
            log(QStringLiteral("⏳ Reconnection rate limited (last attempt %1s ago)").arg(seconds));
            co_return;
        }
    }
    const bool online = co_await ConnectivityService::hasInternetConnection(_connectivity);
    // All conditions are tested again, since another attempt or a sign-out may have come in during
    // the check.
    if (!stillAlive(self) || !online || _isConnected || _isConnecting || !_shouldReconnect)
        co_return;
    log(QStringLiteral("📡 Network restored, attempting Pusher reconnection..."));
    _lastNetworkReconnectAt = _clock.now();
    // Earlier failures were those of the lost network, so the back-off starts over.
    _reconnectAttempts = 0;
    try {
        co_await connect();
    } catch (...) {
        log(QStringLiteral("⚠️ Reconnection after network restore failed: ") + errorText());
    }
}

// --- channels and listeners --------------------------------------------------------------

QString PusherService::storageKey(const QString &channelName)
{
    // Both "chat.5" and "private-chat.5" give "private-chat.5", and "public-news" gives "news". Do
    // not pass a result in again: "news" on its own would become "private-news".
    if (channelName.startsWith(kPrivateChannelPrefix))
        return channelName;
    if (channelName.startsWith(kPublicPrefix))
        return channelName.mid(kPublicPrefix.size());
    // Public channels that are named without a prefix; any other bare name is taken as private
    // below.
    if (channelName == u"status.updates" || channelName == u"live-broadcasts")
        return channelName;
    return kPrivateChannelPrefix + channelName;
}

QString PusherService::eventKey(const QString &eventName)
{
    // Drops one leading dot, so ".message.sent" and "message.sent" are the same event.
    return eventName.startsWith(u'.') ? eventName.mid(1) : eventName;
}

// Expects a key from storageKey(), not a caller's name: in a key a missing prefix means public, in
// a name it usually means private.
bool PusherService::_isPublicChannel(const QString &key)
{
    return !key.startsWith(kPrivateChannelPrefix);
}

PusherChannel *PusherService::_openChannel(const QString &key)
{
    // The client must exist here. privateChannel() gets the name without its prefix, while the
    // tables keep the full key.
    PusherChannel *channel = _isPublicChannel(key) ? _client->publicChannel(key) : _client->privateChannel(key.mid(kPrivateChannelPrefix.size()));
    _channels.insert(key, channel);
    return channel;
}

void PusherService::_ensureChannelSubscribed(const QString &key)
{
    if (PusherChannel *channel = _channels.value(key); channel && !channel->isSubscribed())
        channel->subscribe();
}

// Binds an event once per channel, however many listeners it has. The binding only leads to
// _dispatchEventListeners(), which looks the listeners up when an event arrives, so a further
// listener needs no call to the client.
void PusherService::_bindEventIfNeeded(const QString &key, const QString &event)
{
    PusherChannel *channel = _channels.value(key);
    QSet<QString> &bound = _boundEvents[key];
    if (!channel || bound.contains(event))
        return;
    bound.insert(event);
    QPointer<PusherClient> client = _client;
    channel->bind(event, [this, client, slot = ListenerSlot(key, event)](const PusherEventData &data) {
        // A replaced client lives until its deferred deletion; events it still delivers are
        // ignored.
        if (client && client == _client)
            _dispatchEventListeners(slot, data);
    });
}

void PusherService::_addEventListener(const QString &key, const QString &event, PusherCallback callback)
{
    QList<PusherCallback> &list = _listeners[ListenerSlot(key, event)];
    // The same callback object registered twice keeps one entry, so one event does not call it
    // twice.
    if (!list.contains(callback))
        list.append(std::move(callback));
}

void PusherService::_dispatchEventListeners(const ListenerSlot &slot, const PusherEventData &data)
{
    const auto found = _listeners.constFind(slot);
    // An event stays bound after its last listener goes if other events keep the channel open, so
    // finding nothing here is normal.
    if (found == _listeners.cend())
        return;
    // A shared copy of the list, not of the listeners: those added or removed while we run count
    // from the next event.
    const QList<PusherCallback> callbacks = *found; // NOLINT(performance-unnecessary-copy-initialization)
    callEach(callbacks, data, slot.event, slot.key);
}

// Stores the callback in the inbox table and puts a shared reader on each inbox event of the
// user's channel. The reader parses an event once and _dispatchInbox() hands the result to the
// inbox listeners. User 7 gives the channel "user.7" and the key "private-user.7".
void PusherService::listenInbox(qint64 userId, InboxCallback callback)
{
    const QString channel = QStringLiteral("user.%1").arg(userId);
    const QString key = storageKey(channel);
    QList<InboxCallback> &listeners = _inboxListeners[key];
    if (!listeners.contains(callback))
        listeners.append(std::move(callback));
    for (const QString &event : kInboxEvents)
        listen(channel, event, _inboxReader(key, event));
}

PusherCallback PusherService::_inboxReader(const QString &key, const QString &event)
{
    // One reader per channel and event, so registering again binds nothing twice.
    PusherCallback &reader = _inboxReaders[key + u'/' + event];
    // The reference points into the table, so a reader made here is stored for the next call.
    if (!reader)
        reader = pusherCallback(this, [this, key, event](const QJsonValue &data) { _dispatchInbox(key, event, data); });
    return reader;
}

void PusherService::_dispatchInbox(const QString &key, const QString &event, const QJsonValue &data)
{
    // Parsed once for all inbox listeners; data that does not read as an inbox event is dropped
    // without a log line.
    const std::optional<InboxEvent> inbox = InboxEvent::read(data);
    if (!inbox)
        return;
    // Gives an empty list for a forgotten key. Being a copy, it also lets listeners come and go
    // during the calls.
    const QList<InboxCallback> callbacks = _inboxListeners.value(key);
    callEach(callbacks, *inbox, event, key);
}

void PusherService::_forgetInboxListeners(const QString &key)
{
    _inboxListeners.remove(key);
    // The lookup text has to be put together as in _inboxReader(): key, slash, event.
    for (const QString &event : kInboxEvents)
        _inboxReaders.remove(key + u'/' + event);
}

// Can be called in any link state: with the link up the listener is registered and bound now,
// otherwise it is queued and _processQueuedListeners() takes these steps later.
void PusherService::listen(const QString &channelName, const QString &eventName, PusherCallback callback)
{
    if (!_isConnected || !_client) {
        _queueListener(channelName, eventName, std::move(callback));
        // With an attempt already running nothing is launched, because its success drains the
        // queue.
        if (!_isConnected && !_isConnecting)
            launchGuarded(connect(), QStringLiteral("⚠️ Background Pusher connection failed"));
        return;
    }
    const QString key = storageKey(channelName);
    const QString event = eventKey(eventName);
    // Registered before the event is bound, so an event that arrives right after the binding finds
    // its listener.
    _addEventListener(key, event, std::move(callback));
    log(QStringLiteral("👂 Registered listener for event %1 on channel %2").arg(event, key));
    if (_channels.contains(key))
        _ensureChannelSubscribed(key);
    else
        _openChannel(key);
    _bindEventIfNeeded(key, event);
}

void PusherService::_queueListener(const QString &channelName, const QString &eventName, PusherCallback callback)
{
    _queuedListeners.append({channelName, eventName, std::move(callback)});
}

void PusherService::_processQueuedListeners()
{
    if (!_isConnected || !_client)
        return;
    // Taken out first, so a listen() reached from here fills a new list and not the one being
    // walked.
    const QList<QueuedListener> queue = std::exchange(_queuedListeners, {});
    // Two passes, so that each channel is opened once: for A/x, B/y, A/z the keys are A and B, and
    // three listeners are attached afterwards.
    QStringList keys;
    for (const QueuedListener &queued : queue) {
        const QString key = storageKey(queued.channelName);
        if (!keys.contains(key))
            keys.append(key);
    }
    for (const QString &key : std::as_const(keys)) {
        if (_channels.contains(key))
            continue;
        // Guarded one by one, so a channel that fails to open does not hold up the rest.
        try {
            _openChannel(key);
            _channelCallbacks.insert(key, nullptr);
            log(QStringLiteral("✅ Subscribed to ") + key);
        } catch (...) {
            const QString error = errorText();
            if (error.contains(u"Already subscribed") || error.contains(u"already subscribed"))
                log(QStringLiteral("⚠️ Pusher reported already subscribed to ") + key);
            else
                log(QStringLiteral("❌ Error subscribing to %1: %2").arg(key, error));
        }
    }
    for (const QueuedListener &queued : queue) {
        try {
            const QString key = storageKey(queued.channelName);
            const QString event = eventKey(queued.eventName);
            // Recorded even when the channel did not open above; the entry lets a later
            // resubscription try that channel again.
            _addEventListener(key, event, queued.callback);
            if (_channels.contains(key)) {
                _ensureChannelSubscribed(key);
                _bindEventIfNeeded(key, event);
            }
            log(QStringLiteral("👂 Registered listener for event %1 on channel %2").arg(event, key));
        } catch (...) {
            log(QStringLiteral("❌ Error processing queued listener: ") + errorText());
        }
    }
}

void PusherService::_resubscribeExistingChannels()
{
    if (!_isConnected || !_client)
        return;
    // _listeners has one entry for each pair of channel and event; grouping them opens each
    // channel once.
    QHash<QString, QStringList> eventsByKey;
    for (auto it = _listeners.cbegin(); it != _listeners.cend(); ++it)
        eventsByKey[it.key().key].append(it.key().event);
    for (auto it = eventsByKey.cbegin(); it != eventsByKey.cend(); ++it) {
        const QString &key = it.key();
        try {
            _openChannel(key);
            // With the old marks in place, _bindEventIfNeeded() would take the events as bound and
            // skip them on the channel just opened.
            _boundEvents.remove(key);
            for (const QString &event : it.value())
                _bindEventIfNeeded(key, event);
            log(QStringLiteral("✅ Resubscribed to %1 after reconnect").arg(key));
        } catch (...) {
            log(QStringLiteral("❌ Resubscribe failed for %1: %2").arg(key, errorText()));
        }
    }
}

// Names are compared in their normalised form, so a listener added for ".saved" can be removed as
// "saved"; the callback must be the same object.
void PusherService::removeListener(const QString &channelName, const QString &eventName, const PusherCallback &callback)
{
    const QString key = storageKey(channelName);
    const QString event = eventKey(eventName);
    // A listener removed before the link came up must not be registered when it does.
    _queuedListeners.removeIf([&](const QueuedListener &q) {
        return q.callback == callback && storageKey(q.channelName) == key && eventKey(q.eventName) == event;
    });
    const auto found = _listeners.find(ListenerSlot(key, event));
    // Normal for a listener that was only queued or is already gone.
    if (found == _listeners.end())
        return;
    found->removeAll(callback);
    // An empty list must not stay behind, since the resubscription opens a channel for each entry
    // it finds.
    if (found->isEmpty())
        _listeners.erase(found);
    if (!_channelHasListeners(key))
        _unsubscribeChannelIfIdle(key);
}

bool PusherService::_channelHasListeners(const QString &key) const
{
    // The table is hashed by channel and event together, so finding a channel alone means walking
    // it.
    for (auto it = _listeners.cbegin(); it != _listeners.cend(); ++it) {
        if (it.key().key == key && !it.value().isEmpty())
            return true;
    }
    return false;
}

void PusherService::_unsubscribeChannelIfIdle(const QString &key)
{
    // Only entries in _listeners keep a channel open; a callback given to subscribePrivate() or
    // subscribePublic() does not.
    if (!_client || _channelHasListeners(key))
        return;
    try {
        // Comes before the bookkeeping: if it throws, the entries stay and the channel still
        // counts as open.
        if (_channels.value(key))
            _client->unsubscribe(key);
        _channels.remove(key);
        _channelCallbacks.remove(key);
        _boundEvents.remove(key);
        log(QStringLiteral("🔕 Unsubscribed idle channel ") + key);
    } catch (...) {
        log(QStringLiteral("❌ Error unsubscribing idle channel: ") + errorText());
    }
}

// True means that a client exists, not that the link is up, since connect() returns during the
// handshake.
QCoro::Task<bool> PusherService::_ensureClient()
{
    QPointer<PusherService> self(this);
    if (!_isConnected && !_client) {
        co_await connect();
        if (!stillAlive(self))
            co_return false;
    }
    if (!_client) {
        log(QStringLiteral("❌ Pusher not initialized"));
        co_return false;
    }
    co_return true;
}

QCoro::Task<> PusherService::subscribePrivate(QString channelName, PusherCallback channelCallback)
{
    QPointer<PusherService> self(this);
    const bool ready = co_await _ensureClient();
    if (!stillAlive(self) || !ready)
        co_return;
    // The name is taken as private whatever it is, even "status.updates", which storageKey()
    // treats as public.
    const QString key = channelName.startsWith(kPrivateChannelPrefix) ? channelName : kPrivateChannelPrefix + channelName;
    if (_channels.contains(key)) {
        // With the link up only the callback is replaced. With it down, the entry belongs to a
        // connection that is gone, so it is removed and the channel opened anew below.
        if (_isConnected) {
            log(QStringLiteral("⚠️ Already subscribed to %1, skipping duplicate subscription").arg(key));
            _channelCallbacks.insert(key, std::move(channelCallback));
            co_return;
        }
        _channels.remove(key);
        _boundEvents.remove(key);
    }
    try {
        _openChannel(key);
        // Copied rather than moved, because the catch branch may still have to store it.
        _channelCallbacks.insert(key, channelCallback);
        log(QStringLiteral("✅ Subscribed to ") + key);
    } catch (...) {
        const QString error = errorText();
        if (error.contains(u"Already subscribed") || error.contains(u"already subscribed")) {
            log(QStringLiteral("⚠️ Pusher reported already subscribed to %1, updating our map").arg(key));
            _channelCallbacks.insert(key, channelCallback);
        } else {
            log(QStringLiteral("❌ Error subscribing to %1: %2").arg(key, error));
        }
    }
}

QCoro::Task<> PusherService::subscribePublic(QString channelName, PusherCallback channelCallback)
{
    QPointer<PusherService> self(this);
    const bool ready = co_await _ensureClient();
    if (!stillAlive(self) || !ready)
        co_return;
    // A bare "news" stays "news" here, while storageKey() would make it private; such a channel is
    // therefore unsubscribed as "public-news".
    const QString key = channelName.startsWith(kPublicPrefix) ? channelName.mid(kPublicPrefix.size()) : channelName;
    if (_channels.contains(key)) {
        log(QStringLiteral("⚠️ Already subscribed to public channel: ") + key);
        co_return;
    }
    try {
        _channels.insert(key, _client->publicChannel(key));
        _channelCallbacks.insert(key, std::move(channelCallback));
        log(QStringLiteral("✅ Subscribed to public channel: ") + key);
    } catch (...) {
        log(QStringLiteral("❌ Error subscribing to public channel %1: %2").arg(key, errorText()));
    }
}

// Removes the whole channel with all its listeners, whoever registered them, while
// removeListener() takes off a single one.
QCoro::Task<> PusherService::unsubscribe(QString channelName)
{
    const QString key = storageKey(channelName);
    try {
        // Without a link only the bookkeeping goes, so nothing queued binds the channel later.
        if (_client && _channels.value(key))
            _client->unsubscribe(key);
        _channels.remove(key);
        _channelCallbacks.remove(key);
        _listeners.removeIf([&key](const auto &entry) { return entry.key().key == key; });
        _boundEvents.remove(key);
        // Queued entries keep the names as the callers gave them, so they are normalised for the
        // comparison.
        _queuedListeners.removeIf([&](const QueuedListener &q) { return storageKey(q.channelName) == key; });
        _forgetInboxListeners(key);
        log(QStringLiteral("🔕 Unsubscribed from ") + key);
    } catch (...) {
        log(QStringLiteral("❌ Error unsubscribing: ") + errorText());
    }
    co_return;
}

// --- listener registry -------------------------------------------------------------------

void PusherListenerRegistry::listen(PusherService *service, const QString &channel, const QString &event, PusherCallback callback)
{
    // The service gets a copy of the pointer and the entry keeps the original, so removeAll() can
    // later name the same callback object.
    service->listen(channel, event, callback);
    _entries.append({std::move(callback), channel, event});
}

void PusherListenerRegistry::removeAll(PusherService *service)
{
    // Without a service nothing is removed and the entries are kept.
    if (!service)
        return;
    for (const Entry &entry : std::as_const(_entries))
        service->removeListener(entry.channel, entry.event, entry.callback);
    _entries.clear();
}
