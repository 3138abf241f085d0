// The service's REST answers through the record readers, as the repositories call them: the page
// or envelope unwrapped, a list read row by row (an unreadable row is left out), a lone object read
// whole (an unreadable one is refused with an exception, which the caller turns into an error).
#include "fuzz_input.h"

#include "core/config/env_config.h"
#include "core/json/json_reader.h"
#include "core/json/list_rows.h"
#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"
#include "core/models/message.h"
#include "core/models/user.h"
#include "features/contacts/vask_contact.h"
#include "features/polls/poll_data.h"
#include "utils/storage_url.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
const StorageUrlResolver &fuzzUrls()
{
    static const EnvConfig config = [] {
        EnvConfig c;
        c.loadFromText(QStringLiteral("API_BASE_URL=https://api.corvessa.test/api/v1\n"));
        return c;
    }();
    static const StorageUrlResolver urls(config);
    return urls;
}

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

void readEveryRecord(const QJsonValue &value)
{
    const StorageUrlResolver &urls = fuzzUrls();
    readRecords<Message>(value, [&urls](const QJsonObject &o) { return Message::fromJson(o, urls); });
    readRecords<ConversationSummary>(value, [&urls](const QJsonObject &o) { return ConversationSummary::fromJson(o, urls); });
    readRecords<GroupSummary>(value, [](const QJsonObject &o) { return GroupSummary::fromJson(o); });
    readRecords<User>(value, [&urls](const QJsonObject &o) { return User::fromJson(o, urls); });
    readRecords<VaskContact>(value, [&urls](const QJsonObject &o) { return VaskContact::fromJson(o, urls); });
    readRecords<PollData>(value, [](const QJsonObject &o) { return PollData::fromJson(o); });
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
