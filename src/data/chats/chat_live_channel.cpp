#include "data/chats/chat_live_channel.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "data/chats/chat_feed.h"

#include <QDebug>
#include <QMetaMethod>

ChatLiveChannel::ChatLiveChannel(StorageUrlResolver urls, QObject *parent) : QObject(parent), _urls(urls) {}

ChatLiveChannel::~ChatLiveChannel()
{
    unbind();
}

void ChatLiveChannel::bindAll(PusherService *pusher, ChatRef chat, const QString &channel, const QList<Binding> &bindings)
{
    unbind();
    _pusher = pusher;
    _chat = chat;
    _channel = channel;
    for (const Binding &binding : bindings)
        listen(binding);
}

void ChatLiveChannel::unbind()
{
    if (_pusher)
        _registry.removeAll(_pusher);
    else
        _registry = {};
}

void ChatLiveChannel::feedTo(ChatFeed *feed)
{
    for (const QMetaObject::Connection &connection : std::as_const(_feedConnections))
        disconnect(connection);
    _feedConnections.clear();
    if (!feed)
        return;
    // The chat is read when the event comes: a later bind names another one.
    _feedConnections << connect(this, &ChatLiveChannel::receipt, feed,
                                [this, feed](qint64 messageId, std::optional<QString> status, std::optional<QString> deliveredAt,
                                             std::optional<QString> readAt) { Q_EMIT feed->receipt(_chat, messageId, status, deliveredAt, readAt); });
    _feedConnections << connect(this, &ChatLiveChannel::edited, feed,
                                [this, feed](qint64 messageId, std::optional<QString> body, std::optional<QString> rawEditedAt) {
                                    Q_EMIT feed->edited(_chat, messageId, body, rawEditedAt);
                                });
    _feedConnections << connect(this, &ChatLiveChannel::deletedForEveryone, feed,
                                [this, feed](qint64 messageId) { Q_EMIT feed->deleted(_chat, messageId, true); });
}

void ChatLiveChannel::listen(const Binding &binding)
{
    if (!_pusher)
        return;
    _registry.listen(_pusher, _channel, binding.event,
                     pusherCallback(this, [handler = binding.handler, prefix = binding.failurePrefix](const PusherEventData &data) {
                         std::optional<PusherEventData> fromText;
                         if (!data.isObject()) {
                             fromText = ChatLiveEvents::mapInText(data.value());
                             if (!fromText) {
                                 if (!prefix.isEmpty() && !data.value().isNull() && !data.value().isUndefined())
                                     qCDebug(lcChats).noquote() << prefix + QStringLiteral("payload is not a map");
                                 return;
                             }
                         }
                         try {
                             handler(fromText ? *fromText : data);
                         } catch (...) {
                             qCDebug(lcChats).noquote() << prefix + describeException(std::current_exception());
                         }
                     }));
}

void ChatLiveChannel::readTyping(const PusherEventData &data)
{
    const ChatLiveEvents::Activity activity = ChatLiveEvents::activity(data, u"is_typing");
    Q_EMIT typing(activity.userId, activity.active);
}

void ChatLiveChannel::readRecording(const PusherEventData &data)
{
    const ChatLiveEvents::Activity activity = ChatLiveEvents::activity(data, u"is_recording");
    Q_EMIT recording(activity.userId, activity.active);
}

void ChatLiveChannel::readMessage(const PusherEventData &data, const QString &applyFailurePrefix)
{
    // An open chat takes its messages from the chat session, which reads (and reports delivered)
    // the inbox's copy: a copy nobody takes is not read a second time.
    if (!isSignalConnected(QMetaMethod::fromSignal(&ChatLiveChannel::messageArrived)))
        return;
    try {
        const ChatLiveEvents::Arrival arrival = ChatLiveEvents::arrival(data, _urls);
        Q_EMIT messageArrived(arrival.message, arrival.clientId);
    } catch (...) {
        qCDebug(lcChats).noquote() << applyFailurePrefix + describeException(std::current_exception());
    }
}

void ChatLiveChannel::emitReceipts(const QList<ChatLiveEvents::Receipt> &receipts)
{
    for (const ChatLiveEvents::Receipt &r : receipts)
        Q_EMIT receipt(r.messageId, r.status, r.rawDeliveredAt, r.rawReadAt);
}

void ChatLiveChannel::readStatusUpdate(const PusherEventData &data)
{
    if (const std::optional<ChatLiveEvents::Receipt> r = ChatLiveEvents::statusUpdate(data))
        emitReceipts({*r});
}

void ChatLiveChannel::readEdit(const PusherEventData &data)
{
    if (const std::optional<ChatLiveEvents::Edit> e = ChatLiveEvents::edit(data))
        Q_EMIT edited(e->messageId, e->body, e->rawEditedAt);
}

void ChatLiveChannel::readDeletion(const PusherEventData &data, bool alwaysForEveryone)
{
    if (const std::optional<qint64> id = ChatLiveEvents::deletedForEveryone(data, alwaysForEveryone))
        Q_EMIT deletedForEveryone(*id);
}
