#pragma once

#include "features/notifications/notification_realtime_link.h"

#include <QObject>
#include <QPointer>

class PusherService;

// The notifications' view of the shared realtime connection. Event data arrives as JSON and is
// handed on as variants (objects as maps); inbox messages arrive as the connection read them. The link does not own the connection, which must
// outlive it; listeners die with their owner, as on the connection itself.
class PusherNotificationLink final : public NotificationRealtimeLink {
public:
    explicit PusherNotificationLink(PusherService &pusher);

    bool isConnected() const override;
    QCoro::Task<> connect() override;
    QCoro::Task<> waitUntilConnected() override;
    QCoro::Task<> subscribePrivate(QString channelName) override;
    void listen(const QString &channelName, const QString &eventName, QObject *owner, Listener listener) override;
    void listenInbox(qint64 userId, QObject *owner, InboxListener listener) override;

private:
    QPointer<PusherService> _pusher;
    // Owns the channel callback, which has nothing to do: the events go to the listeners.
    QObject _channelOwner;
};
