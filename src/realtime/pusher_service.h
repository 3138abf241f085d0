#pragma once

#include "core/async/clock.h"
#include "core/connectivity/realtime_link.h"
#include "core/providers/provider_container.h"
#include "realtime/pusher_channel_authorizer.h"
#include "realtime/inbox_event.h"
#include "realtime/pusher_client.h"

#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class ConnectivitySource;
class EnvConfig;
class SecureStore;

// A realtime listener with an identity and an owner. The same object registered twice for one
// channel and event is stored once, and removal needs that very object. It is never called once
// its owner is destroyed, so a screen that closes without removing its listeners is safe.
template <typename Event>
class PusherListenerOf {
public:
    PusherListenerOf(const QObject *owner, std::function<void(const Event &)> fn) : _owner(owner), _fn(std::move(fn)) {}

    [[nodiscard]] bool isAlive() const { return !_owner.isNull(); }
    void operator()(const Event &event) const { _fn(event); }

private:
    QPointer<const QObject> _owner;
    std::function<void(const Event &)> _fn;
};
// Told of an event; its data is decoded once the first listener asks for it.
using PusherCallback = std::shared_ptr<const PusherListenerOf<PusherEventData>>;
// Told of an inbox message, read from the event's data once for all listeners.
using InboxCallback = std::shared_ptr<const PusherListenerOf<InboxEvent>>;

// Makes a listener tied to `owner` (which must not be null). The first form reads every event's
// decoded data; the second decides itself whether it needs the data, so the event is decoded
// only when some listener does.
[[nodiscard]] PusherCallback pusherCallback(const QObject *owner, std::function<void(const QJsonValue &)> fn);
[[nodiscard]] PusherCallback pusherCallback(const QObject *owner, std::function<void(const PusherEventData &)> fn);
[[nodiscard]] InboxCallback inboxCallback(const QObject *owner, std::function<void(const InboxEvent &)> fn);

// The configuration read from ".env" when the service is constructed.
struct PusherConfiguration {
    QString key;
    QString cluster;
    std::optional<QString> customHost;
    int wsPort = 80;
    int wssPort = 443;
    bool useTLS = true;
    QString authEndpoint;
};

// The program's one realtime link: a Pusher protocol 7 websocket to a self-hosted compatible
// server or to the hosted service. Features register listeners by channel and event name; the
// service authorises private channels through the API's endpoint, keeps every listener across
// reconnects (and binds it again after each one), queues listeners that arrive while offline and
// reconnects on its own with a back-off, a connect watchdog and a reaction to network changes.
// One instance per process, on the UI thread. No operation throws to its caller: failures are
// written to the debug log.
class PusherService : public QObject {
    Q_OBJECT
public:
    using AuthTransport = std::function<QCoro::Task<PusherAuthResult>(PusherAuthRequest)>;
    using ClientFactory = std::function<PusherClient *(PusherClientOptions)>;

    // Reads the configuration (throws ConfigException when ".env" was never loaded) and follows
    // the network's changes for the rest of its life. Timers run on `clock`; the token is read
    // from `secrets`.
    PusherService(const EnvConfig &env, Clock &clock, SecureStore &secrets, ConnectivitySource &connectivity, QObject *parent = nullptr);
    ~PusherService() override;

    [[nodiscard]] bool isConnected() const { return _isConnected; }
    [[nodiscard]] bool isConnecting() const { return _isConnecting; }
    [[nodiscard]] bool isReconnectScheduled() const { return _reconnectScheduled; }
    // Settled: not connecting, and the client has nothing on its way (PusherClient::isSettled()).
    // A reconnect waiting on the clock is settled: it goes when virtual time moves on.
    [[nodiscard]] bool isSettled() const { return !_isConnecting && (!_client || _client->isSettled()); }
    [[nodiscard]] int reconnectAttempts() const { return _reconnectAttempts; }
    // Up while connected; connecting while an attempt runs or a reconnect waits; down otherwise
    // (signed out, or waiting for the network to come back).
    [[nodiscard]] RealtimeLink linkState() const;
    [[nodiscard]] PusherConfiguration configuration() const;

    // One connect attempt; completes when it was started (or joined, when one is running).
    [[nodiscard]] QCoro::Task<> connect();
    // Connects when needed and waits up to 15 s for the attempt to end; the link may still be down.
    [[nodiscard]] QCoro::Task<> waitUntilConnected();
    // Allows reconnects again, restarts the back-off and connects.
    [[nodiscard]] QCoro::Task<> resetReconnectPolicyAndConnect();
    // Stops reconnecting and drops the link with every channel and listener (sign-out), also the
    // listeners still queued when no link was up; a connect attempt under way is given up.
    [[nodiscard]] QCoro::Task<> disconnect();

    void listen(const QString &channelName, const QString &eventName, PusherCallback callback);
    void removeListener(const QString &channelName, const QString &eventName, const PusherCallback &callback);
    // The user's inbox: "UserInboxMessage" and "UserInboxGroupMessage" on "user.<userId>", bound
    // like any listener (queued while offline, bound again after every reconnect, dropped by
    // `disconnect` and by `unsubscribe` of that channel). Each frame is read into one InboxEvent
    // before any listener runs, and every listener gets that same value; a frame without a
    // message id reaches none.
    void listenInbox(qint64 userId, InboxCallback callback);
    [[nodiscard]] QCoro::Task<> subscribePrivate(QString channelName, PusherCallback channelCallback);
    [[nodiscard]] QCoro::Task<> subscribePublic(QString channelName, PusherCallback channelCallback);
    // Drops the channel with the listeners of every screen on it.
    [[nodiscard]] QCoro::Task<> unsubscribe(QString channelName);

    // The key a channel name is stored under, which is also its name on the wire.
    [[nodiscard]] static QString storageKey(const QString &channelName);
    // ".UserRecording" and "UserRecording" are one event.
    [[nodiscard]] static QString eventKey(const QString &eventName);

    // Seams: how channel signatures are fetched (default: a form POST to the auth endpoint) and
    // how clients are made (default: a websocket client).
    void setAuthTransport(AuthTransport transport) { _authTransport = std::move(transport); }
    void setClientFactory(ClientFactory factory) { _clientFactory = std::move(factory); }

Q_SIGNALS:
    // linkState() became `state`.
    void linkChanged(RealtimeLink state);

private:
    // Where the listeners of one event of one channel are kept: the storage key and the event
    // name, with their hash worked out once, so that a pushed event finds its listeners with one
    // lookup.
    struct ListenerSlot {
        ListenerSlot(QString channelKey, QString eventName)
            : key(std::move(channelKey)), event(std::move(eventName)), hash(qHashMulti(0, key, event))
        {
        }
        QString key;
        QString event;
        size_t hash;
        friend bool operator==(const ListenerSlot &a, const ListenerSlot &b)
        {
            return a.hash == b.hash && PusherNameKey::sameText(a.key, b.key) && PusherNameKey::sameText(a.event, b.event);
        }
        friend size_t qHash(const ListenerSlot &slot, size_t seed) { return slot.hash ^ seed; }
    };
    struct QueuedListener {
        QString channelName;
        QString eventName;
        PusherCallback callback;
    };
    // A caller waiting for the running connect attempt to end.
    struct ConnectWaiter {
        bool done = false;
        std::coroutine_handle<> handle;
        void release();
    };
    // Awaits a waiter; copies share it (the coroutine machinery may copy awaitables).
    struct WaiterAwaitable {
        std::shared_ptr<ConnectWaiter> waiter;
        bool await_ready() const noexcept { return waiter->done; }
        void await_suspend(std::coroutine_handle<> h) const noexcept { waiter->handle = h; }
        void await_resume() const noexcept {}
    };

    void _loadConfiguration(const EnvConfig &env);
    void _setupConnectivityListener();
    QCoro::Task<> _handleConnectivityChange(bool hasNetwork);
    [[nodiscard]] QCoro::Task<std::optional<QString>> _getAuthToken();
    [[nodiscard]] QCoro::Task<QHash<QByteArray, QByteArray>> _getAuthHeaders();
    [[nodiscard]] QCoro::Task<PusherAuthResult> _authorizeChannel(QString socketId, QString channelName);
    PusherClientOptions _clientOptions();
    void _replaceClient(PusherClient *client);
    // Connects first when there is no client yet; false (and logged) when there still is none.
    [[nodiscard]] QCoro::Task<bool> _ensureClient();
    // Detaches and closes the current client; a failure to close is logged after `failureLine`.
    void _dropClient(const QString &failureLine = QStringLiteral("⚠️ Error disconnecting old Pusher instance: "));

    void _onEstablished(const QString &socketId);
    void _onConnectionError(const QString &error, int closeCode);
    void _onProtocolError(const QString &error);
    void _onDisconnected(const QString &reason, int closeCode);
    void _onSubscriptionRefused(const QString &channel, int status);
    void _logConnectionError(const QString &error);
    void _armConnectWatchdog();
    void _onWatchdog();
    std::shared_ptr<ConnectWaiter> _addConnectWaiter();
    void _completeConnectWaiters();
    void _scheduleReconnect();
    void _onReconnectTimer();
    void _cancelTimer(std::unique_ptr<Clock::Timer> &timer);

    void _queueListener(const QString &channelName, const QString &eventName, PusherCallback callback);
    void _processQueuedListeners();
    void _resubscribeExistingChannels();
    void _addEventListener(const QString &key, const QString &event, PusherCallback callback);
    PusherChannel *_openChannel(const QString &key);
    void _ensureChannelSubscribed(const QString &key);
    void _bindEventIfNeeded(const QString &key, const QString &event);
    void _dispatchEventListeners(const ListenerSlot &slot, const PusherEventData &data);
    PusherCallback _inboxReader(const QString &key, const QString &event);
    void _dispatchInbox(const QString &key, const QString &event, const QJsonValue &data);
    void _forgetInboxListeners(const QString &key);
    [[nodiscard]] bool _channelHasListeners(const QString &key) const;
    void _unsubscribeChannelIfIdle(const QString &key);
    [[nodiscard]] static bool _isPublicChannel(const QString &key);
    void publishLinkState();

    QPointer<PusherClient> _client;
    RealtimeLink _publishedLink = RealtimeLink::Down;
    bool _linkPublishQueued = false;
    bool _isConnected = false;
    bool _isConnecting = false;
    bool _shouldReconnect = true;
    int _reconnectAttempts = 0;
    quint64 _disconnects = 0; // bumped by disconnect(), so a connect started before it stops
    std::unique_ptr<Clock::Timer> _reconnectTimer;
    bool _reconnectScheduled = false;
    std::unique_ptr<Clock::Timer> _connectWatchdog;
    QMetaObject::Connection _connectivitySubscription;
    std::optional<QDateTime> _lastNetworkReconnectAt;
    std::optional<QString> _lastConnectionError;
    std::unique_ptr<Clock::Timer> _networkDebounceTimer;
    std::vector<std::shared_ptr<ConnectWaiter>> _connectWaiters;
    QHash<QString, QPointer<PusherChannel>> _channels;
    QHash<QString, PusherCallback> _channelCallbacks;
    QHash<ListenerSlot, QList<PusherCallback>> _listeners;
    QHash<QString, QSet<QString>> _boundEvents;
    QList<QueuedListener> _queuedListeners;
    // Inbox listeners by the storage key of their user channel, and the one reader per channel
    // and event that turns the event's data into an InboxEvent for them ("<key>/<event>").
    QHash<QString, QList<InboxCallback>> _inboxListeners;
    QHash<QString, PusherCallback> _inboxReaders;
    QString _pusherKey;
    QString _pusherCluster;
    std::optional<QString> _customHost;
    int _wsPort = 80;
    int _wssPort = 443;
    bool _useTLS = true;
    QString _authEndpoint;

    Clock &_clock;
    SecureStore &_secrets;
    ConnectivitySource &_connectivity;
    AuthTransport _authTransport;
    ClientFactory _clientFactory;
    PusherChannelAuthorizer *_defaultAuthorizer = nullptr;
};

// The listeners one screen registered, removed together when it rebuilds its subscriptions or
// goes away. Entries keep the names exactly as given; duplicates are kept.
class PusherListenerRegistry {
public:
    struct Entry {
        PusherCallback callback;
        QString channel;
        QString event;
    };

    void listen(PusherService *service, const QString &channel, const QString &event, PusherCallback callback);
    // With no service nothing happens (the entries stay); else every entry is removed in order.
    void removeAll(PusherService *service);

    [[nodiscard]] const QList<Entry> &entries() const { return _entries; }

private:
    QList<Entry> _entries;
};

// The one realtime link of the program.
extern const Provider<PusherService> pusherServiceProvider;
