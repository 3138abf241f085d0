#pragma once

#include "realtime/inbox_event.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

// What the desktop notifications need of the realtime connection: connect, open the user's
// private channel and listen to its events. Callbacks run on the UI thread with the event's
// decoded data and are dropped when `owner` dies.
class NotificationRealtimeLink {
public:
    using Listener = std::function<void(const QVariant &data)>;
    using InboxListener = std::function<void(const InboxEvent &event)>;

    virtual ~NotificationRealtimeLink() = default;

    [[nodiscard]] virtual bool isConnected() const = 0;
    // Never throws; a failed attempt leaves isConnected() false.
    [[nodiscard]] virtual QCoro::Task<> connect() = 0;
    // Gives up quietly after the connection's own limit.
    [[nodiscard]] virtual QCoro::Task<> waitUntilConnected() = 0;
    [[nodiscard]] virtual QCoro::Task<> subscribePrivate(QString channelName) = 0;
    // Registers a listener; while offline it is queued and bound once the link is up.
    virtual void listen(const QString &channelName, const QString &eventName, QObject *owner, Listener listener) = 0;
    // Listens to the inbox messages of the user's channel ("user.<userId>"); every listener of one
    // event gets the same value, read once. Queued while offline, like `listen`.
    virtual void listenInbox(qint64 userId, QObject *owner, InboxListener listener) = 0;
};
