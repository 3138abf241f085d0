/*
 * Plays the server's side of a Pusher conversation for tests, with no socket involved. Inbound
 * messages are built as JSON frames and passed to handleFrame, so the inherited client code
 * processes them, while outgoing frames land in one list in the order sent. The query helpers
 * filter that list by event name, and startTracked launches a coroutine whose completion shows in
 * a caller-owned flag.
 */
#include "realtime_test_support.h"

#include "core/async/launch.h"

#include <QJsonDocument>

namespace {
QCoro::Task<> track(QCoro::Task<> task, bool *done)
{
    // The flag is set after a normal finish; an exception leaves it false. It is written through a
    // raw pointer, so the bool must outlive the task.
    co_await std::move(task);
    *done = true;
}
} // namespace

void FakePusherClient::establish(const QString &socketId)
{
    const QJsonObject data{{"socket_id", socketId}, {"activity_timeout", 120}};
    handleFrame(QJsonDocument(QJsonObject{{"event", "pusher:connection_established"},
                                          {"data", QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}})
                    .toJson(QJsonDocument::Compact));
}

void FakePusherClient::deliver(const QString &channel, const QString &event, const QJsonValue &data)
{
    // An array or a number goes out as an empty string, because toString() has no text for it.
    const QString text = data.isObject() ? QString::fromUtf8(QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact)) : data.toString();
    handleFrame(QJsonDocument(QJsonObject{{"event", event}, {"channel", channel}, {"data", text}}).toJson(QJsonDocument::Compact));
}

void FakePusherClient::acknowledge(const QString &channel)
{
    handleFrame(QJsonDocument(QJsonObject{{"event", "pusher_internal:subscription_succeeded"}, {"channel", channel}, {"data", "{}"}})
                    .toJson(QJsonDocument::Compact));
}

void FakePusherClient::sendFrame(const QByteArray &frame)
{
    frames.append(QJsonDocument::fromJson(frame).object());
}

QList<QJsonObject> FakePusherClient::sent(const QString &event) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &f : frames)
        if (f.value("event").toString() == event)
            out.append(f.value("data").toObject());
    return out;
}

QStringList FakePusherClient::subscribedChannels() const
{
    QStringList out;
    for (const QJsonObject &d : sent("pusher:subscribe"))
        out.append(d.value("channel").toString());
    return out;
}

void startTracked(QCoro::Task<> task, bool &done)
{
    launchGuarded(track(std::move(task), &done), QStringLiteral("tracked task"));
}
