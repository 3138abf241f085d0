#include "features/calls/call_messages.h"

#include "core/json/json_reader.h"
#include "features/calls/call_data.h"
#include "features/calls/chat_call_gateway.h"
#include "features/calls/dismissed_dead_calls.h"

#include <QDebug>

namespace {

std::optional<QString> textStatusOf(const QJsonObject &callData)
{
    return Json::asText(callData.value(QStringLiteral("status")));
}

std::optional<qint64> positiveGroupId(const QJsonObject &callData)
{
    const std::optional<qint64> id = Json::lenientInt(callData.value(QStringLiteral("group_id")));
    return id && *id > 0 ? id : std::nullopt;
}

bool belongsToChat(const Message &message, const QJsonObject &callData, std::optional<qint64> groupId)
{
    const std::optional<qint64> callGroup = positiveGroupId(callData);
    if (groupId)
        return (!message.groupId || *message.groupId == *groupId) && (!callGroup || *callGroup == *groupId);
    return !message.groupId && !callGroup && callData.value(QStringLiteral("is_group")) != QJsonValue(true);
}

} // namespace

QCoro::Task<QList<Message>> reconcileStaleJoinableCallMessages(DismissedDeadCalls &dismissed, ChatCallGateway &gateway, QList<Message> messages)
{
    QList<Message> updated = messages;
    bool changed = false;
    int requests = 0;
    for (qsizetype i = updated.size() - 1; i >= 0 && requests < kMaxCallStatusChecksPerList; --i) {
        const std::optional<QJsonObject> &callData = updated.at(i).callData;
        if (!callData || !isJoinableCallDataStatus(textStatusOf(*callData)))
            continue;
        const std::optional<qint64> session = sessionIdFromCallData(*callData);
        if (!session || *session < 1)
            continue;
        ++requests;
        try {
            if (serverCallStatusIsJoinable(co_await gateway.fetchCallSessionStatus(*session)))
                continue;
        } catch (const std::exception &e) {
            qDebug().noquote() << "Call status check failed:" << e.what();
            continue;
        }
        const QString link = callData->value(QStringLiteral("call_link")).toString();
        dismissed.remember(link.isEmpty() ? callLinkForSession(dismissed.webOrigin(), *session) : link, *callData);
        Message ended = updated.at(i);
        ended.callData = mergeCallDataMaps(*callData, QJsonObject{{QStringLiteral("status"), QStringLiteral("ended")}});
        updated[i] = ended;
        changed = true;
    }
    co_return changed ? updated : messages;
}

std::optional<Message> newestJoinableActiveCallMessage(const QList<Message> &messages, const DismissedDeadCalls &dismissed,
                                                       std::optional<qint64> groupId)
{
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (!it->callData)
            continue;
        const QJsonObject &callData = *it->callData;
        if (!belongsToChat(*it, callData, groupId) || dismissed.suppresses(callData))
            continue;
        if (isJoinableCallDataStatus(textStatusOf(callData)) && !callData.value(QStringLiteral("call_link")).toString().trimmed().isEmpty())
            return *it;
    }
    return std::nullopt;
}
