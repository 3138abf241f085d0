// Realtime frames as the websocket hands them over: the envelope scanner, the full frame reader,
// the event data's member reader, the inbox event reader, the readers of an open conversation's
// events and the call invites a call signal or a call message stands for. The scanner must give
// what the full parser gives, and a member read from a flat object's text what the decoded
// document holds; the event readers keep what their events promise.
#include "fuzz_input.h"
#include "fuzz_urls.h"

#include "core/async/exceptions.h"
#include "core/config/env_config.h"
#include "features/calls/call_invites.h"
#include "data/chats/chat_live_events.h"
#include "realtime/inbox_event.h"
#include "realtime/pusher_frame.h"
#include "realtime/pusher_message_payload.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
const QString kProbedKeys[] = {QStringLiteral("message"), QStringLiteral("id"), QStringLiteral("user_id"),
                               QStringLiteral("conversation_id"), QStringLiteral("group_id"), QStringLiteral("data")};
constexpr qint64 kConversationId = 11;
constexpr qint64 kCurrentUserId = 1;

// One reader of the conversation's events; a member of the wrong kind refuses the event.
template <typename Read>
void refusedOrRead(Read read)
{
    try {
        read();
    } catch (const JsonFormatException &) {
    }
}

// The conversation's events as the channel reads them: a map, or JSON text holding one.
void readConversationEvents(const PusherEventData &data)
{
    namespace Events = ChatLiveEvents;
    std::optional<PusherEventData> fromText;
    if (!data.isObject()) {
        fromText = Events::mapInText(data.value());
        if (!fromText)
            return;
    }
    const PusherEventData &map = fromText ? *fromText : data;
    FUZZ_CHECK(map.isObject(), "an event is read from a map");
    (void)Events::activity(map, u"is_typing");
    (void)Events::activity(map, u"is_recording");
    refusedOrRead([&map] {
        if (const auto receipt = Events::statusUpdate(map))
            FUZZ_CHECK(receipt->messageId == map.member(u"message_id").toInteger(), "a status receipt names its message");
    });
    refusedOrRead([&map] {
        for (const Events::Receipt &receipt : Events::deliveries(map))
            FUZZ_CHECK(receipt.status == QStringLiteral("delivered") && !receipt.rawReadAt, "a delivery is no read");
    });
    refusedOrRead([&map] {
        const Events::Reads reads = Events::reads(map);
        FUZZ_CHECK(reads.failure || reads.receipts.size() == map.member(u"message_ids").toArray().size(), "every id of a read is read");
        for (const Events::Receipt &receipt : reads.receipts)
            FUZZ_CHECK(receipt.status == QStringLiteral("read") && !receipt.rawDeliveredAt, "a read is no delivery");
    });
    refusedOrRead([&map] { (void)Events::edit(map); });
    refusedOrRead([&map] {
        if (Events::deletedForEveryone(map))
            FUZZ_CHECK(map.member(u"deleted_for_everyone") == QJsonValue(true), "only a deletion for everyone is one");
    });
    try {
        (void)Events::arrival(map, fuzzUrls());
    } catch (...) {
        // An unreadable message is left out with a log line.
    }
    const QJsonObject object = map.value().toObject();
    if (Events::isCallInvite(map)) {
        const std::optional<QVariantMap> invite = callInviteFromConversationSignal(object, kConversationId);
        FUZZ_CHECK(invite && invite->value(QStringLiteral("action")) == QStringLiteral("invite"), "a call invite goes to the ring screen");
        FUZZ_CHECK(invite->value(QStringLiteral("conversation_id")).toLongLong() == kConversationId, "an invite names its conversation");
    } else {
        (void)callInviteFromConversationSignal(object, kConversationId);
    }
}

// The call a chat message carries, and a tapped call toast, read from one map.
void readCallInvites(const QJsonObject &object)
{
    const QJsonValue sender = object.value(QStringLiteral("sender"));
    const QJsonObject callData = object.value(QStringLiteral("call_data")).isObject() ? object.value(QStringLiteral("call_data")).toObject() : object;
    const std::optional<qint64> conversationId = object.value(QStringLiteral("conversation_id")).toInteger();
    const std::optional<qint64> groupId = object.value(QStringLiteral("group_id")).toInteger();
    if (const auto invite = callInviteFromCallMessage(callData, conversationId, groupId,
                                                      sender.isObject() ? std::optional(sender.toObject()) : std::nullopt, kCurrentUserId)) {
        const QVariantMap caller = invite->value(QStringLiteral("caller")).toMap();
        FUZZ_CHECK(caller.value(QStringLiteral("id")).toLongLong() != kCurrentUserId, "the user is never rung by a call of their own");
        FUZZ_CHECK(!invite->contains(QStringLiteral("conversation_id")) || invite->value(QStringLiteral("conversation_id")).toLongLong() > 0,
                   "only a real conversation is named");
    }
    if (const auto invite = callInviteFromNotification(object.toVariantMap(), fuzzUrls())) {
        const QString type = invite->value(QStringLiteral("type")).toString();
        FUZZ_CHECK(type != u"incoming_call" && type != u"call_invite", "a toast's kind is never a call type");
        FUZZ_CHECK(!invite->value(QStringLiteral("caller")).toMap().value(QStringLiteral("name")).toString().trimmed().isEmpty(),
                   "a caller always has a name");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));

    const PusherEnvelope envelope = PusherEnvelope::read(text);
    const PusherFrame frame = PusherFrame::read(text);
    FUZZ_CHECK(envelope.event == frame.event, "the scanned event is the parsed one");
    FUZZ_CHECK(envelope.channel == frame.channel, "the scanned channel is the parsed one");
    FUZZ_CHECK(envelope.data.value() == frame.data, "the scanned data decodes as the parsed one");

    const PusherEventData &eventData = envelope.data;
    FUZZ_CHECK(eventData.isObject() == eventData.value().isObject(), "a flat object is an object");
    for (const QString &key : kProbedKeys)
        FUZZ_CHECK(eventData.member(key) == eventData.value().toObject().value(key), "a member read from the text is the decoded one");

    // The data on its own, as text or decoded, through the readers the inbox listeners use.
    const PusherEventData alone = PusherEventData::fromText(text);
    FUZZ_CHECK(alone.isObject() == alone.value().isObject(), "flat data is an object");
    for (const QString &key : kProbedKeys)
        FUZZ_CHECK(alone.member(key) == alone.value().toObject().value(key), "a member of flat data is the decoded one");
    (void)InboxEvent::read(alone.value());
    (void)InboxEvent::read(QJsonValue(QString::fromUtf8(text)));
    (void)InboxEvent::read(frame.data);
    if (alone.value().isObject())
        (void)mergeLaravelMessageBroadcastPayload(alone.value().toObject());

    readConversationEvents(envelope.data);
    readConversationEvents(alone);
    if (alone.value().isObject())
        readCallInvites(alone.value().toObject());
    if (frame.data.isObject())
        readCallInvites(frame.data.toObject());
    return 0;
}
