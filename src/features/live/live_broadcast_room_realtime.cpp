/*
 * Turns the raw events of one broadcast's room channel into plain callback values. attach()
 * registers a listener per event name, and each passes the event's JSON to its raw handler. The
 * handler decodes the payload, drops it when it is unreadable or was caused by the signed-in user,
 * fills in fallback words and calls the matching callback if one is set. The handlers keep nothing
 * between events, so each event is judged on its own data.
 */
#include "features/live/live_broadcast_room_realtime.h"

#include "core/async/launch.h"
#include "features/live/live_json.h"

#include <QJsonDocument>

namespace {

// The id of an event's author: an integer, or a decimal text of one.
std::optional<qint64> liveAuthorIdOf(const QJsonValue &person)
{
    // A missing "id" reads as undefined and so gives none: the author is then unknown, not user 0.
    return person.isObject() ? liveJsonInteger(person.toObject().value(QLatin1String("id"))) : std::nullopt;
}

// The fallback stands in only for null or an absent key. An empty text stays empty, and a list or
// object, which has no text form, becomes the empty text too.
QString liveTextOr(const QJsonValue &value, const QString &fallback)
{
    if (value.isNull() || value.isUndefined())
        return fallback;
    return liveJsonText(value).value_or(QString());
}

} // namespace

std::optional<QJsonObject> decodePusherPayload(const QJsonValue &data)
{
    // The data may be an object already or JSON text inside a string; only the text needs a second
    // parse.
    if (data.isObject())
        return data.toObject();
    if (!data.isString())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data.toString().toUtf8(), &error);
    // Text can parse without error and still be no object: "[1]" is valid JSON but gives none
    // here.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString senderDisplayName(const QJsonValue &person)
{
    if (!person.isObject())
        return QStringLiteral("Someone");
    const QJsonObject object = person.toObject();
    // Trimmed before the test for emptiness, so a name of spaces falls through to the username: "
    // " with username "ana" gives "@ana".
    const QString name = liveJsonText(object.value(QLatin1String("name"))).value_or(QString()).trimmed();
    if (!name.isEmpty())
        return name;
    const QString username = liveJsonText(object.value(QLatin1String("username"))).value_or(QString()).trimmed();
    if (!username.isEmpty())
        return QLatin1Char('@') + username;
    return QStringLiteral("Someone");
}

LiveBroadcastRoomRealtime::LiveBroadcastRoomRealtime(PusherService &pusherService, qint64 broadcastId, Callbacks callbacks,
                                                     std::optional<qint64> selfUserId)
    : _pusherService(pusherService), _broadcastId(broadcastId), _callbacks(std::move(callbacks)), _selfUserId(selfUserId)
{
}

QString LiveBroadcastRoomRealtime::channel() const
{
    return QStringLiteral("public-live-broadcast.%1").arg(_broadcastId);
}

void LiveBroadcastRoomRealtime::attach()
{
    // Not awaited: the listeners below are registered in this same call, whether or not the
    // connection is up yet.
    launchGuarded(_pusherService.connect(), QStringLiteral("Live room realtime connect"));
    const QString name = channel();
    // The lambdas hold a bare `this`. Tying them to the member _listenerOwner is what stops them
    // from running once this object is destroyed.
    _pusherService.listen(name, QStringLiteral("gift.sent"), pusherCallback(&_listenerOwner, [this](const QJsonValue &d) { rawGift(d); }));
    _pusherService.listen(name, QStringLiteral("chat.sent"), pusherCallback(&_listenerOwner, [this](const QJsonValue &d) { rawChat(d); }));
    _pusherService.listen(name, QStringLiteral("like.sent"), pusherCallback(&_listenerOwner, [this](const QJsonValue &d) { rawLike(d); }));
    _pusherService.listen(name, QStringLiteral("viewer.joined"),
                          pusherCallback(&_listenerOwner, [this](const QJsonValue &d) { rawViewerJoined(d); }));
}

void LiveBroadcastRoomRealtime::detach()
{
    launchGuarded(_pusherService.unsubscribe(channel()), QStringLiteral("Live room realtime unsubscribe"));
}

bool LiveBroadcastRoomRealtime::isOwn(std::optional<qint64> author) const
{
    // Both ids must be known. Two empty optionals compare equal, so a plain comparison would drop
    // events of unknown authors whenever no user id was given.
    return _selfUserId && author && *author == *_selfUserId;
}

void LiveBroadcastRoomRealtime::rawGift(const QJsonValue &data) const
{
    const std::optional<QJsonObject> payload = decodePusherPayload(data);
    if (!payload)
        return;
    const QJsonValue sender = payload->value(QLatin1String("sender"));
    if (isOwn(liveAuthorIdOf(sender)))
        return;
    if (_callbacks.onGift)
        _callbacks.onGift(liveTextOr(payload->value(QLatin1String("emoji")), QStringLiteral("🎁")), senderDisplayName(sender),
                          liveTextOr(payload->value(QLatin1String("label")), QStringLiteral("Gift")));
}

void LiveBroadcastRoomRealtime::rawChat(const QJsonValue &data) const
{
    const std::optional<QJsonObject> payload = decodePusherPayload(data);
    // Chat events carry their author flat, as "user_id" and "user_name", where the other three
    // nest a person object.
    if (!payload || isOwn(liveJsonInteger(payload->value(QLatin1String("user_id")))))
        return;
    const QString name = liveTextOr(payload->value(QLatin1String("user_name")), QStringLiteral("Someone"));
    const QString message = liveTextOr(payload->value(QLatin1String("message")), QString());
    // Drops a message that is absent, null or without characters; one made only of spaces still
    // goes through.
    if (!message.isEmpty() && _callbacks.onChat)
        _callbacks.onChat(name, message);
}

void LiveBroadcastRoomRealtime::rawLike(const QJsonValue &data) const
{
    const std::optional<QJsonObject> payload = decodePusherPayload(data);
    if (!payload)
        return;
    const QJsonValue sender = payload->value(QLatin1String("sender"));
    if (isOwn(liveAuthorIdOf(sender)))
        return;
    // The count may be a number or its text: 12 and "12" both give 12, while 5.5 gives none and
    // the like is still reported.
    if (_callbacks.onLike)
        _callbacks.onLike(senderDisplayName(sender), liveJsonInteger(payload->value(QLatin1String("likes_count"))));
}

void LiveBroadcastRoomRealtime::rawViewerJoined(const QJsonValue &data) const
{
    const std::optional<QJsonObject> payload = decodePusherPayload(data);
    if (!payload)
        return;
    const QJsonValue viewer = payload->value(QLatin1String("viewer"));
    if (isOwn(liveAuthorIdOf(viewer)))
        return;
    if (_callbacks.onViewerJoined)
        _callbacks.onViewerJoined(senderDisplayName(viewer), liveJsonInteger(payload->value(QLatin1String("viewers_count"))));
}
