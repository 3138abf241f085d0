#pragma once

#include "features/notifications/notification_realtime_link.h"

#include <QCoroTimer>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QStringList>

// A realtime link for tests: records what is subscribed and listened to, and delivers pushed
// events to the listeners of a channel and event, as the connection would.
class FakeRealtimeLink final : public NotificationRealtimeLink {
public:
    bool isConnected() const override { return connected; }
    QCoro::Task<> connect() override
    {
        ++connectCalls;
        connected = true;
        co_return;
    }
    QCoro::Task<> waitUntilConnected() override
    {
        if (comingUpMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(comingUpMs));
    }
    QCoro::Task<> subscribePrivate(QString channelName) override
    {
        subscribed.append(channelName);
        co_return;
    }
    void listen(const QString &channelName, const QString &eventName, QObject *owner, Listener listener) override
    {
        _listeners.append({channelName, eventName, owner, std::move(listener)});
    }
    // Read as the connection reads them: data holding no message with an id reaches no one.
    void listenInbox(qint64 userId, QObject *owner, InboxListener listener) override
    {
        const Listener reader = [listener = std::move(listener)](const QVariant &data) {
            if (const std::optional<InboxEvent> event = InboxEvent::read(QJsonValue::fromVariant(data)))
                listener(*event);
        };
        for (const QString &event : {QStringLiteral("UserInboxMessage"), QStringLiteral("UserInboxGroupMessage")})
            listen(QStringLiteral("user.%1").arg(userId), event, owner, reader);
    }

    // Delivers an event to every live listener of the channel and event; returns how many heard it.
    int push(const QString &channelName, const QString &eventName, const QVariant &data)
    {
        int heard = 0;
        const auto listeners = _listeners;
        for (const auto &l : listeners) {
            if (l.channel == channelName && l.event == eventName && l.owner) {
                l.listener(data);
                ++heard;
            }
        }
        return heard;
    }
    [[nodiscard]] QStringList listened() const
    {
        QStringList out;
        for (const auto &l : _listeners)
            out << l.channel + u'/' + l.event;
        return out;
    }

    bool connected = false;
    int connectCalls = 0;
    int comingUpMs = 0; // how long waitUntilConnected() takes

    QStringList subscribed;

private:
    struct Entry {
        QString channel;
        QString event;
        QPointer<QObject> owner;
        Listener listener;
    };
    QList<Entry> _listeners;
};
