// The service's REST answers through the record readers, as the repositories call them: the page
// or envelope unwrapped, a list read row by row (an unreadable row is left out), a lone object read
// whole (an unreadable one is refused with an exception, which the caller turns into an error).
// A message read goes on to what is built from it (the status it answers as a story, the end of
// its call merged in); the call requests' answers are read as the call gateway reads them.
#include "fuzz_input.h"
#include "fuzz_urls.h"

#include "core/config/env_config.h"
#include "core/json/json_reader.h"
#include "core/json/list_rows.h"
#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"
#include "core/models/message.h"
#include "core/models/user.h"
#include "features/calls/call_answers.h"
#include "features/calls/call_data.h"
#include "features/contacts/vask_contact.h"
#include "features/polls/poll_data.h"
#include "features/status/status_story.h"
#include "utils/storage_url.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// Every reader over one value: its rows when it is a list, else the value itself.
template <typename Row, typename ReadRow>
void readRecords(const QJsonValue &value, ReadRow readRow)
{
    if (value.isArray()) {
        (void)ListRows::read<Row>(value.toArray(), QStringLiteral("fuzzed"), readRow);
        return;
    }
    try {
        (void)readRow(value.toObject());
    } catch (...) {
        // Refusing a record is the reader's answer to a malformed one.
    }
}

// What the chat builds from a message it read: the status it answers as a one-item story, the
// end of its call merged into the call it showed, the call's duration label.
void checkBuiltFromMessage(const Message &message)
{
    static const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
    if (const auto story = StatusStory::fromReferencingMessage(message, QStringLiteral("Peer"), std::nullopt, now)) {
        FUZZ_CHECK(story->updates.size() == 1 && story->updates.first().id == *message.referencedStatusId, "a story holds the status answered");
        FUZZ_CHECK(story->updates.first().expiresAt.isValid() && story->lastUpdated.isValid(), "a story's times are times");
    } else {
        FUZZ_CHECK(!message.referencedStatusId, "a message answering a status has its story");
    }
    if (const CallCard *call = message.parts.find<CallCard>()) {
        for (const CallCard &existing : {CallCard{}, *call})
            FUZZ_CHECK(isTerminalCallStatus(mergeCallCards(existing, *call).status), "a merged call end is final");
        const QString label = formatCallDurationLabel(call->durationSeconds.value_or(0));
        FUZZ_CHECK(label.isEmpty() == (call->durationSeconds.value_or(0) < 1), "a call of a second or more has a duration");
    }
}

// The answers of the call requests, each as the call gateway reads it.
void readCallAnswers(const QJsonValue &value)
{
    const CallJoinAnswer join = readCallJoinAnswer(value);
    const bool success = value.toObject().value(QStringLiteral("status")) == QStringLiteral("success");
    FUZZ_CHECK(join.failure.isEmpty() == (success && join.sessionId.has_value()), "a join holds exactly when the service says so with a session");
    (void)callServiceSaysCallIsOver(join.failure);
    (void)readCallSessionStatus(value);
    (void)readStartedCallSession(value);
    (void)readLiveKitToken(value);
}

void readEveryRecord(const QJsonValue &value)
{
    const StorageUrlResolver &urls = fuzzUrls();
    readRecords<Message>(value, [&urls](const QJsonObject &o) {
        Message message = Message::fromJson(o, urls);
        checkBuiltFromMessage(message);
        return message;
    });
    readRecords<ConversationSummary>(value, [&urls](const QJsonObject &o) { return ConversationSummary::fromJson(o, urls); });
    readRecords<GroupSummary>(value, [](const QJsonObject &o) { return GroupSummary::fromJson(o); });
    readRecords<User>(value, [&urls](const QJsonObject &o) { return User::fromJson(o, urls); });
    readRecords<VaskContact>(value, [&urls](const QJsonObject &o) { return VaskContact::fromJson(o, urls); });
    readRecords<PollData>(value, [](const QJsonObject &o) { return PollData::fromJson(o); });
    readCallAnswers(value);
    if (const auto poll = PollData::unwrap(value)) {
        try {
            (void)PollData::fromJson(*poll);
        } catch (...) {
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    readEveryRecord(value);
    // Pages and envelopes hold their rows under "data".
    const QJsonValue inner = Json::unwrapData(value);
    if (inner != value)
        readEveryRecord(inner);
    return 0;
}
