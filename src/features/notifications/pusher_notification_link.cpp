/*
 * Forwards the notifications' calls to the shared connection for as long as it exists. Once it is
 * gone, isConnected() is false, the coroutines finish at once and listeners are not registered.
 */
#include "features/notifications/pusher_notification_link.h"

#include "realtime/pusher_service.h"

#include <QJsonValue>

PusherNotificationLink::PusherNotificationLink(PusherService &pusher) : _pusher(&pusher) {}

bool PusherNotificationLink::isConnected() const
{
    return _pusher && _pusher->isConnected();
}

QCoro::Task<> PusherNotificationLink::connect()
{
    if (_pusher)
        co_await _pusher->connect();
}

QCoro::Task<> PusherNotificationLink::waitUntilConnected()
{
    if (_pusher)
        co_await _pusher->waitUntilConnected();
}

QCoro::Task<> PusherNotificationLink::subscribePrivate(QString channelName)
{
    if (!_pusher)
        co_return;
    // Subscribing takes a callback, but events reach the notifications through listen(). This
    // empty one is tied to a member of the link, so its owner goes when the link does.
    PusherCallback ignore = pusherCallback(&_channelOwner, [](const QJsonValue &) {});
    co_await _pusher->subscribePrivate(std::move(channelName), std::move(ignore));
}

void PusherNotificationLink::listen(const QString &channelName, const QString &eventName, QObject *owner, Listener listener)
{
    if (!_pusher)
        return;
    // The wrapper owns the moved listener and converts the JSON at each event.
    _pusher->listen(channelName, eventName,
                    pusherCallback(owner, [listener = std::move(listener)](const QJsonValue &data) { listener(data.toVariant()); }));
}

void PusherNotificationLink::listenInbox(qint64 userId, QObject *owner, InboxListener listener)
{
    if (_pusher)
        _pusher->listenInbox(userId, inboxCallback(owner, std::move(listener)));
}
