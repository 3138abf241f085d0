#include "features/chats/conversation_live_channel.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "core/json/json_member_reader.h"
#include "core/json/json_reader.h"
#include "features/chats/chat_feed.h"
#include "realtime/pusher_message_payload.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>

using namespace Json;

namespace {

// What a failing event writes before the failure's text; typing and recording write nothing.
QString failurePrefix(const QString &event)
{
    static const QHash<QString, QString> prefixes{
        {QStringLiteral("MessageSent"), QStringLiteral("Error handling real-time message: ")},
        {QStringLiteral("MessageStatusUpdated"), QStringLiteral("chat_view: MessageStatusUpdated error: ")},
        {QStringLiteral("message.delivered"), QStringLiteral("chat_view: message.delivered error: ")},
        {QStringLiteral("MessageDelivered"), QStringLiteral("chat_view: message.delivered error: ")},
        {QStringLiteral("message.read"), QStringLiteral("chat_view: message.read error: ")},
        {QStringLiteral("MessageEdited"), QStringLiteral("chat_view: MessageEdited error: ")},
        {QStringLiteral("MessageDeleted"), QStringLiteral("chat_view: MessageDeleted error: ")},
        {QStringLiteral("CallSignal"), QStringLiteral("Error handling call signal in conversation: ")},
    };
    return prefixes.value(event);
}

// A call signal's payload as a map: a map as it is, JSON text of one parsed.
std::optional<QJsonObject> dataMap(const QJsonValue &data)
{
    if (data.isObject())
        return data.toObject();
    if (data.isString()) {
        const QJsonDocument document = QJsonDocument::fromJson(data.toString().toUtf8());
        if (document.isObject())
            return document.object();
    }
    return std::nullopt;
}

// Data sent as JSON text holding a map (encoded twice on its way), as data of its own; none for
// anything else.
std::optional<PusherEventData> mapInText(const QJsonValue &data)
{
    if (!data.isString())
        return std::nullopt;
    PusherEventData map = PusherEventData::fromText(data.toString().toUtf8());
    if (!map.isObject())
        return std::nullopt;
    return map;
}

// A member of the event's data, checked as the require… readers check a key of a map.
std::optional<QString> textMember(const PusherEventData &data, const QString &key)
{
    return requireText(data.member(key), key);
}

std::optional<qint64> integerMember(const PusherEventData &data, const QString &key)
{
    return requireInteger(data.member(key), key);
}

std::optional<bool> boolMember(const PusherEventData &data, const QString &key)
{
    return requireBool(data.member(key), key);
}

// true, 1 or "1".
bool isOn(const QJsonValue &value)
{
    return isTrueOr1(value) || (value.isString() && value.toString() == u"1");
}

} // namespace

const QStringList ConversationLiveChannel::kEvents{
    QStringLiteral("UserTyping"),       QStringLiteral("UserRecording"), QStringLiteral("MessageSent"),
    QStringLiteral("MessageStatusUpdated"), QStringLiteral("message.delivered"), QStringLiteral("MessageDelivered"),
    QStringLiteral("message.read"),     QStringLiteral("MessageEdited"), QStringLiteral("MessageDeleted"),
    QStringLiteral("CallSignal"),
};

ConversationLiveChannel::ConversationLiveChannel(StorageUrlResolver urls, QObject *parent) : QObject(parent), _urls(urls) {}

ConversationLiveChannel::~ConversationLiveChannel()
{
    unbind();
}

QString ConversationLiveChannel::channelName(qint64 conversationId)
{
    return QStringLiteral("conversation.") + QString::number(conversationId);
}

void ConversationLiveChannel::bind(PusherService *pusher, qint64 conversationId)
{
    unbind();
    _pusher = pusher;
    _conversationId = conversationId;
    _channel = channelName(conversationId);
    using Self = ConversationLiveChannel;
    const std::pair<const char *, void (Self::*)(const PusherEventData &)> handlers[] = {
        {"UserTyping", &Self::onTyping},
        {"UserRecording", &Self::onRecording},
        {"MessageSent", &Self::onMessageSent},
        {"MessageStatusUpdated", &Self::onStatusUpdated},
        {"message.delivered", &Self::onDelivered},
        {"MessageDelivered", &Self::onDelivered},
        {"message.read", &Self::onRead},
        {"MessageEdited", &Self::onEdited},
        {"MessageDeleted", &Self::onDeleted},
        {"CallSignal", &Self::onCallSignal},
    };
    for (const auto &[event, handler] : handlers)
        listen(QString::fromLatin1(event), handler);
}

void ConversationLiveChannel::unbind()
{
    if (_pusher)
        _registry.removeAll(_pusher);
    else
        _registry = {};
}

void ConversationLiveChannel::feedTo(ChatFeed *feed)
{
    for (const QMetaObject::Connection &connection : std::as_const(_feedConnections))
        disconnect(connection);
    _feedConnections.clear();
    if (!feed)
        return;
    // The conversation is read when the event comes: a later bind() names another one.
    _feedConnections << connect(this, &ConversationLiveChannel::receipt, feed,
                                [this, feed](qint64 messageId, std::optional<QString> status, std::optional<QString> deliveredAt,
                                             std::optional<QString> readAt) {
                                    Q_EMIT feed->receipt(ChatRef::conversation(_conversationId), messageId, status, deliveredAt, readAt);
                                });
    _feedConnections << connect(this, &ConversationLiveChannel::edited, feed,
                                [this, feed](qint64 messageId, std::optional<QString> body, std::optional<QString> rawEditedAt) {
                                    Q_EMIT feed->edited(ChatRef::conversation(_conversationId), messageId, body, rawEditedAt);
                                });
    _feedConnections << connect(this, &ConversationLiveChannel::deletedForEveryone, feed, [this, feed](qint64 messageId) {
        Q_EMIT feed->deleted(ChatRef::conversation(_conversationId), messageId, true);
    });
}

void ConversationLiveChannel::listen(const QString &event, void (ConversationLiveChannel::*handler)(const PusherEventData &))
{
    if (!_pusher)
        return;
    _registry.listen(_pusher, _channel, event, pusherCallback(this, [this, handler, prefix = failurePrefix(event)](const PusherEventData &data) {
                         std::optional<PusherEventData> fromText;
                         if (!data.isObject()) {
                             fromText = mapInText(data.value());
                             if (!fromText) {
                                 if (!prefix.isEmpty() && !data.value().isNull() && !data.value().isUndefined())
                                     qCDebug(lcChats).noquote() << prefix + QStringLiteral("payload is not a map");
                                 return;
                             }
                         }
                         try {
                             (this->*handler)(fromText ? *fromText : data);
                         } catch (...) {
                             qCDebug(lcChats).noquote() << prefix + describeException(std::current_exception());
                         }
                     }));
}

void ConversationLiveChannel::onTyping(const PusherEventData &data)
{
    Q_EMIT typing(lenientInt(data.member(u"user_id")), isOn(data.member(u"is_typing")));
}

void ConversationLiveChannel::onRecording(const PusherEventData &data)
{
    Q_EMIT recording(lenientInt(data.member(u"user_id")), isOn(data.member(u"is_recording")));
}

void ConversationLiveChannel::onMessageSent(const PusherEventData &data)
{
    // An open chat takes its messages from the chat session, which reads (and reports delivered)
    // the inbox's copy: a copy nobody takes is not read a second time.
    if (!isSignalConnected(QMetaMethod::fromSignal(&ConversationLiveChannel::messageArrived)))
        return;
    const QJsonObject map = data.value().toObject();
    const QJsonObject flat = map.value(QStringLiteral("message")).isObject() ? mergeLaravelMessageBroadcastPayload(map) : map;
    try {
        const Message message = Message::fromJson(flat, _urls);
        std::optional<QString> clientId = requireText(flat, QStringLiteral("client_message_id"));
        if (!clientId)
            clientId = requireText(flat, QStringLiteral("client_uuid"));
        Q_EMIT messageArrived(message, clientId.value_or(QString()));
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("Error applying real-time message: ") + describeException(std::current_exception());
    }
}

void ConversationLiveChannel::onStatusUpdated(const PusherEventData &data)
{
    const std::optional<qint64> id = integerMember(data, QStringLiteral("message_id"));
    const std::optional<QString> status = textMember(data, QStringLiteral("status"));
    const std::optional<QString> readAt = textMember(data, QStringLiteral("read_at"));
    const std::optional<QString> deliveredAt = textMember(data, QStringLiteral("delivered_at"));
    if (id)
        Q_EMIT receipt(*id, status, deliveredAt, readAt);
}

void ConversationLiveChannel::onDelivered(const PusherEventData &data)
{
    const std::optional<QString> deliveredAt = textMember(data, QStringLiteral("delivered_at"));
    const QString status = QStringLiteral("delivered");
    const QJsonValue list = data.member(u"message_ids");
    if (list.isArray()) {
        for (const QJsonValue &item : list.toArray()) {
            std::optional<qint64> id;
            if (isInteger(item))
                id = item.toInteger();
            else if (item.isString())
                id = intOrNumericText(item);
            if (id)
                Q_EMIT receipt(*id, status, deliveredAt, std::nullopt);
        }
        return;
    }
    if (const std::optional<qint64> id = integerMember(data, QStringLiteral("message_id")))
        Q_EMIT receipt(*id, status, deliveredAt, std::nullopt);
}

void ConversationLiveChannel::onRead(const PusherEventData &data)
{
    const std::optional<QString> readAt = textMember(data, QStringLiteral("read_at"));
    const QJsonValue list = data.member(u"message_ids");
    if (!list.isArray())
        return;
    for (const QJsonValue &item : list.toArray()) {
        if (!isInteger(item))
            throw JsonFormatException(QStringLiteral("message_ids holds a value that is not an integer"));
        Q_EMIT receipt(item.toInteger(), QStringLiteral("read"), std::nullopt, readAt);
    }
}

void ConversationLiveChannel::onEdited(const PusherEventData &data)
{
    const std::optional<qint64> id = integerMember(data, QStringLiteral("id"));
    const std::optional<QString> body = textMember(data, QStringLiteral("body"));
    const std::optional<QString> editedAt = textMember(data, QStringLiteral("edited_at"));
    if (id)
        Q_EMIT edited(*id, body, editedAt);
}

void ConversationLiveChannel::onDeleted(const PusherEventData &data)
{
    const std::optional<qint64> id = integerMember(data, QStringLiteral("message_id"));
    const bool forEveryone = boolMember(data, QStringLiteral("deleted_for_everyone")).value_or(false);
    if (id && forEveryone)
        Q_EMIT deletedForEveryone(*id);
}

void ConversationLiveChannel::onCallSignal(const PusherEventData &data)
{
    const QJsonObject map = data.value().toObject();
    const std::optional<QJsonObject> payload = dataMap(map.value(QStringLiteral("payload")));
    if (payload && payload->value(QStringLiteral("action")).toString() == u"invite")
        Q_EMIT callInvited(map);
}
