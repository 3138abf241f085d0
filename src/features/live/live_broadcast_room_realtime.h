#pragma once

#include "realtime/pusher_service.h"

#include <QJsonObject>
#include <QObject>

#include <functional>
#include <optional>

// An event's data as an object: an object as it came, or JSON text of one; none for anything else
// (a list, a number, text that is no JSON or JSON of a list).
[[nodiscard]] std::optional<QJsonObject> decodePusherPayload(const QJsonValue &data);
// Who a "sender" or "viewer" value names: its trimmed "name", else "@" and its trimmed
// "username", else "Someone" (also for a value that is no object).
[[nodiscard]] QString senderDisplayName(const QJsonValue &person);

// The social events of one live broadcast's room channel ("public-live-broadcast.<id>", the public
// "live-broadcast.<id>"), as plain values: gifts, chat lines, likes and viewers joining. Events the
// signed-in user caused are dropped, so the host never sees its own actions echoed back. The
// callbacks run inside the realtime service's dispatch; none runs once this object is gone. The
// realtime service must outlive it. UI thread only.
class LiveBroadcastRoomRealtime {
public:
    struct Callbacks {
        std::function<void(const QString &emoji, const QString &senderName, const QString &label)> onGift;
        std::function<void(const QString &senderName, const QString &message)> onChat;
        // `likesCount` is the room's count after the like; none when the event carried no readable
        // count, so the holder keeps the count it shows.
        std::function<void(const QString &senderName, std::optional<qint64> likesCount)> onLike;
        std::function<void(const QString &viewerName, std::optional<qint64> viewersCount)> onViewerJoined;
    };

    LiveBroadcastRoomRealtime(PusherService &pusherService, qint64 broadcastId, Callbacks callbacks, std::optional<qint64> selfUserId);

    // Brings the connection up in the background and listens for the four events (queued by the
    // service while offline).
    void attach();
    // Drops the channel with every listener on it. The object is not attached again.
    void detach();

    [[nodiscard]] QString channel() const;

    // The handlers, for the service's dispatch (and tests): each reads one event's data.
    void rawGift(const QJsonValue &data) const;
    void rawChat(const QJsonValue &data) const;
    void rawLike(const QJsonValue &data) const;
    void rawViewerJoined(const QJsonValue &data) const;

private:
    // Whether the event's author is the signed-in user; an unknown author never is.
    [[nodiscard]] bool isOwn(std::optional<qint64> author) const;

    PusherService &_pusherService;
    qint64 _broadcastId;
    Callbacks _callbacks;
    std::optional<qint64> _selfUserId;
    QObject _listenerOwner; // ends the listeners with this object
};
