/*
 * Listens to the realtime events of one chat's channel and turns their payloads into typed Qt
 * signals. bindAll() registers the bindings; each event then passes through the callback made in
 * listen(), which unwraps the data and stops exceptions, and goes on to the binding's handler. The
 * read functions parse one kind of event each and emit its signal. feedTo() can forward receipts,
 * edits and deletions to a ChatFeed, tagged with the chat bound at that moment. One chat is bound
 * at a time.
 */
#include "features/chats/chat_live_channel.h"

#include "core/async/exceptions.h"
#include "core/json/json_member_reader.h"
#include "core/json/json_reader.h"
#include "core/logging/log_categories.h"
#include "features/chats/chat_feed.h"
#include "realtime/pusher_message_payload.h"

#include <QDebug>
#include <QJsonArray>
#include <QMetaMethod>

using namespace Json;

namespace {

// Data sent as JSON text holding a map (encoded twice on its way), as data of its own; none for
// anything else.
std::optional<PusherEventData> liveEventMapInText(const QJsonValue &data)
{
    // The string "{"message_id":7}" gives a map whose message_id is 7, the string "[7]" gives
    // none.
    if (!data.isString())
        return std::nullopt;
    PusherEventData map = PusherEventData::fromText(data.toString().toUtf8());
    if (!map.isObject())
        return std::nullopt;
    return map;
}

// true, 1 or "1".
bool liveFlagIsOn(const QJsonValue &value)
{
    return isTrueOr1(value) || (value.isString() && value.toString() == u"1");
}

} // namespace

ChatLiveChannel::ChatLiveChannel(StorageUrlResolver urls, QObject *parent) : QObject(parent), _urls(urls) {}

ChatLiveChannel::~ChatLiveChannel()
{
    // The registered callbacks refer to this object, so they are taken back before it goes.
    unbind();
}

void ChatLiveChannel::bindAll(PusherService *pusher, ChatRef chat, const QString &channel, const QList<Binding> &bindings)
{
    // Must come before _pusher is replaced: the old listeners can only be removed from the service
    // they were registered with.
    unbind();
    _pusher = pusher;
    _chat = chat;
    _channel = channel;
    for (const Binding &binding : bindings)
        listen(binding);
}

void ChatLiveChannel::unbind()
{
    // Without a pusher there is nothing to remove the listeners from, so only the records of them
    // are dropped. The chat and channel keep their values either way.
    if (_pusher)
        _registry.removeAll(_pusher);
    else
        _registry = {};
}

// Replaces the previous feed; null only detaches it. The feed is the context object of each
// connection, so Qt cuts the connection when the feed is destroyed and the captured pointer isn't
// used after that.
void ChatLiveChannel::feedTo(ChatFeed *feed)
{
    // Without this, a second call with the same feed would deliver each event to it twice.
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
    // The signal is emitted only for deletions that apply to everyone, hence the constant true.
    _feedConnections << connect(this, &ChatLiveChannel::deletedForEveryone, feed,
                                [this, feed](qint64 messageId) { Q_EMIT feed->deleted(_chat, messageId, true); });
}

void ChatLiveChannel::listen(const Binding &binding)
{
    // bindAll() may be given no pusher: it then clears the old bindings and remembers the chat,
    // but listens to nothing.
    if (!_pusher)
        return;
    // Handler and prefix are copied into the callback, because the Binding belongs to the caller's
    // list and may be gone when an event comes.
    _registry.listen(_pusher, _channel, binding.event,
                     pusherCallback(this, [handler = binding.handler, prefix = binding.failurePrefix](const PusherEventData &data) {
                         // Holds the unwrapped map for the whole handler call; it stays empty when
                         // the data already is a map.
                         std::optional<PusherEventData> fromText;
                         if (!data.isObject()) {
                             fromText = liveEventMapInText(data.value());
                             if (!fromText) {
                                 // Null or absent data is dropped without a log line, and so is
                                 // any other wrong shape when the binding has no prefix.
                                 if (!prefix.isEmpty() && !data.value().isNull() && !data.value().isUndefined())
                                     qCDebug(lcChats).noquote() << prefix + QStringLiteral("payload is not a map");
                                 return;
                             }
                         }
                         try {
                             // An exception from the handler ends here as a debug line, so one bad
                             // event doesn't reach the code that delivers events.
                             handler(fromText ? *fromText : data);
                         } catch (...) {
                             qCDebug(lcChats).noquote() << prefix + describeException(std::current_exception());
                         }
                     }));
}

std::optional<QString> ChatLiveChannel::textMember(const PusherEventData &data, const QString &key)
{
    return requireText(data.member(key), key);
}

std::optional<qint64> ChatLiveChannel::integerMember(const PusherEventData &data, const QString &key)
{
    return requireInteger(data.member(key), key);
}

void ChatLiveChannel::readTyping(const PusherEventData &data)
{
    // Goes out at each call, with no early return for a missing user id, unlike receipts and
    // edits.
    Q_EMIT typing(lenientInt(data.member(u"user_id")), liveFlagIsOn(data.member(u"is_typing")));
}

void ChatLiveChannel::readRecording(const PusherEventData &data)
{
    Q_EMIT recording(lenientInt(data.member(u"user_id")), liveFlagIsOn(data.member(u"is_recording")));
}

void ChatLiveChannel::readMessage(const PusherEventData &data, const QString &applyFailurePrefix)
{
    // An open chat takes its messages from the chat session, which reads (and reports delivered)
    // the inbox's copy: a copy nobody takes is not read a second time.
    if (!isSignalConnected(QMetaMethod::fromSignal(&ChatLiveChannel::messageArrived)))
        return;
    const QJsonObject map = data.value().toObject();
    // The message may come flat or under "message"; in the second case both levels are merged into
    // one object before parsing.
    const QJsonObject flat = map.value(QStringLiteral("message")).isObject() ? mergeLaravelMessageBroadcastPayload(map) : map;
    // Caught here and not only in listen(), so that the log line carries applyFailurePrefix.
    try {
        const Message message = Message::fromJson(flat, _urls);
        std::optional<QString> clientId = requireText(flat, QStringLiteral("client_message_id"));
        // The second name counts only when the first has no value; with neither, the signal
        // carries an empty id.
        if (!clientId)
            clientId = requireText(flat, QStringLiteral("client_uuid"));
        Q_EMIT messageArrived(message, clientId.value_or(QString()));
    } catch (...) {
        qCDebug(lcChats).noquote() << applyFailurePrefix + describeException(std::current_exception());
    }
}

void ChatLiveChannel::readStatusUpdate(const PusherEventData &data)
{
    // Everything is read before anything is emitted: if one read throws, no partly filled receipt
    // goes out.
    const std::optional<qint64> id = integerMember(data, QStringLiteral("message_id"));
    const std::optional<QString> status = textMember(data, QStringLiteral("status"));
    const std::optional<QString> readAt = textMember(data, QStringLiteral("read_at"));
    const std::optional<QString> deliveredAt = textMember(data, QStringLiteral("delivered_at"));
    // Only the id is required. An absent status or time goes on as no value, so the receiver can
    // tell it from a given one.
    if (id)
        Q_EMIT receipt(*id, status, deliveredAt, readAt);
}

void ChatLiveChannel::readEdit(const PusherEventData &data)
{
    // An edit names its message under "id", while receipts and deletions use "message_id".
    const std::optional<qint64> id = integerMember(data, QStringLiteral("id"));
    const std::optional<QString> body = textMember(data, QStringLiteral("body"));
    const std::optional<QString> editedAt = textMember(data, QStringLiteral("edited_at"));
    if (id)
        Q_EMIT edited(*id, body, editedAt);
}

void ChatLiveChannel::readDeletion(const PusherEventData &data, bool alwaysForEveryone)
{
    const std::optional<qint64> id = integerMember(data, QStringLiteral("message_id"));
    // With alwaysForEveryone the member isn't even read, so an event without it still counts.
    // Otherwise a missing flag means false, and the deletion is ignored.
    const bool forEveryone =
        alwaysForEveryone || requireBool(data.member(u"deleted_for_everyone"), QStringLiteral("deleted_for_everyone")).value_or(false);
    if (id && forEveryone)
        Q_EMIT deletedForEveryone(*id);
}
