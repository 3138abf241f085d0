/*
 * Turns the service's answer into receipt values, and their times into short texts. fromJson runs
 * one reader over the three states; wrong types fall back to defaults instead of throwing. Times
 * stay text until receiptTimeText parses them against the caller's `now`.
 */
#include "features/chats/ui/message_info/message_receipts.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>

namespace {

// A value that is not a string, null included, gives none, which stays distinct from an empty
// string.
std::optional<QString> receiptText(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

MessageReceipts::State receiptState(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    MessageReceipts::State state;
    state.count = object.value(QStringLiteral("count")).toInteger();
    for (const QJsonValue &entry : object.value(QStringLiteral("users")).toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject user = entry.toObject();
        MessageReceipts::Recipient recipient;
        // Assigned only when present, so that the default "Unknown" survives.
        if (const auto name = receiptText(user, "user_name"))
            recipient.name = *name;
        recipient.avatarUrl = receiptText(user, "user_avatar");
        recipient.at = receiptText(user, "updated_at");
        state.users.append(recipient);
    }
    return state;
}

} // namespace

MessageReceipts MessageReceipts::fromJson(const QJsonObject &answer)
{
    MessageReceipts receipts;
    receipts.createdAt = receiptText(answer, "created_at");
    receipts.totalRecipients = answer.value(QStringLiteral("total_recipients")).toInteger();
    receipts.read = receiptState(answer.value(QStringLiteral("read")));
    receipts.delivered = receiptState(answer.value(QStringLiteral("delivered")));
    receipts.sent = receiptState(answer.value(QStringLiteral("sent")));
    return receipts;
}

QString receiptTimeText(const QString &isoTime, const QDateTime &now)
{
    const QDateTime at = QDateTime::fromString(isoTime, Qt::ISODateWithMs);
    if (!at.isValid())
        return isoTime;
    const qint64 seconds = std::max<qint64>(0, at.secsTo(now));
    // Counts full spans of 24 hours, not calendar days: 23 hours back is "23h ago" even across
    // midnight, and 30 hours is one day, "Yesterday".
    const qint64 days = seconds / 86400;
    if (days == 1)
        return QStringLiteral("Yesterday");
    if (days > 1 && days < 7)
        return QStringLiteral("%1d ago").arg(days);
    if (days >= 7)
        return QLocale().toString(at.toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
    // Zero hours falls through to the minutes: 3599 seconds give "59m ago", 3600 give "1h ago".
    if (const qint64 hours = seconds / 3600)
        return QStringLiteral("%1h ago").arg(hours);
    const qint64 minutes = seconds / 60;
    return minutes == 0 ? QStringLiteral("Just now") : QStringLiteral("%1m ago").arg(minutes);
}
