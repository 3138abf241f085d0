#include "features/chats/conversation_live_channel.h"

#include "core/async/exceptions.h"
#include "core/json/json_reader.h"
#include "core/logging/log_categories.h"
#include "features/chats/chat_feed.h"
#include "features/chats/conversation_live_events.h"

#include <QDebug>
#include <QMetaMethod>

namespace Events = ConversationLiveEvents;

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
                             fromText = Events::mapInText(data.value());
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
    const Events::Activity activity = Events::activity(data, u"is_typing");
    Q_EMIT typing(activity.userId, activity.active);
}

void ConversationLiveChannel::onRecording(const PusherEventData &data)
{
    const Events::Activity activity = Events::activity(data, u"is_recording");
    Q_EMIT recording(activity.userId, activity.active);
}

void ConversationLiveChannel::onMessageSent(const PusherEventData &data)
{
    // An open chat takes its messages from the chat session, which reads (and reports delivered)
    // the inbox's copy: a copy nobody takes is not read a second time.
    if (!isSignalConnected(QMetaMethod::fromSignal(&ConversationLiveChannel::messageArrived)))
        return;
    try {
        const Events::Arrival arrival = Events::arrival(data, _urls);
        Q_EMIT messageArrived(arrival.message, arrival.clientId);
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("Error applying real-time message: ") + describeException(std::current_exception());
    }
}

void ConversationLiveChannel::emitReceipts(const QList<ConversationLiveEvents::Receipt> &receipts)
{
    for (const Events::Receipt &r : receipts)
        Q_EMIT receipt(r.messageId, r.status, r.rawDeliveredAt, r.rawReadAt);
}

void ConversationLiveChannel::onStatusUpdated(const PusherEventData &data)
{
    if (const std::optional<Events::Receipt> r = Events::statusUpdate(data))
        emitReceipts({*r});
}

void ConversationLiveChannel::onDelivered(const PusherEventData &data)
{
    emitReceipts(Events::deliveries(data));
}

void ConversationLiveChannel::onRead(const PusherEventData &data)
{
    const Events::Reads reads = Events::reads(data);
    emitReceipts(reads.receipts);
    if (reads.failure)
        throw JsonFormatException(*reads.failure);
}

void ConversationLiveChannel::onEdited(const PusherEventData &data)
{
    if (const std::optional<Events::Edit> e = Events::edit(data))
        Q_EMIT edited(e->messageId, e->body, e->rawEditedAt);
}

void ConversationLiveChannel::onDeleted(const PusherEventData &data)
{
    if (const std::optional<qint64> id = Events::deletedForEveryone(data))
        Q_EMIT deletedForEveryone(*id);
}

void ConversationLiveChannel::onCallSignal(const PusherEventData &data)
{
    if (Events::isCallInvite(data))
        Q_EMIT callInvited(data.value().toObject());
}
