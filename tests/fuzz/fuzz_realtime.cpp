// Realtime frames as the websocket hands them over: the envelope scanner, the full frame reader,
// the event data's member reader and the inbox event reader. The scanner must give what the full
// parser gives, and a member read from a flat object's text what the decoded document holds.
#include "fuzz_input.h"

#include "realtime/inbox_event.h"
#include "realtime/pusher_frame.h"
#include "realtime/pusher_message_payload.h"

#include <QJsonObject>

namespace {
const QString kProbedKeys[] = {QStringLiteral("message"), QStringLiteral("id"), QStringLiteral("user_id"),
                               QStringLiteral("conversation_id"), QStringLiteral("group_id"), QStringLiteral("data")};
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
    return 0;
}
