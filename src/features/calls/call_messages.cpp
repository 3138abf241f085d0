/*
 * Finds call messages that can still be joined and marks those whose call is over. Reconciliation
 * asks the gateway about the newest candidates, records dead ones in the shared DismissedDeadCalls
 * and ends their cards; the banner search then skips what that store suppresses.
 */
#include "features/calls/call_messages.h"

#include "features/calls/call_data.h"
#include "features/calls/chat_call_gateway.h"
#include "features/calls/dismissed_dead_calls.h"

#include <QDebug>

namespace {

bool belongsToChat(const Message &message, const CallCard &call, std::optional<qint64> groupId)
{
    // A group id of 0 or below counts as none, so such a card can still belong to a one-to-one
    // chat.
    const std::optional<qint64> callGroup = call.groupId && *call.groupId > 0 ? call.groupId : std::nullopt;
    if (groupId)
        return (!message.groupId || *message.groupId == *groupId) && (!callGroup || *callGroup == *groupId);
    return !message.groupId && !callGroup && !call.isGroup;
}

} // namespace

QCoro::Task<QList<Message>> reconcileStaleJoinableCallMessages(DismissedDeadCalls &dismissed, ChatCallGateway &gateway, QList<Message> messages)
{
    QList<Message> updated = messages;
    bool changed = false;
    int requests = 0;
    for (qsizetype i = updated.size() - 1; i >= 0 && requests < kMaxCallStatusChecksPerList; --i) {
        const CallCard *call = updated.at(i).parts.find<CallCard>();
        if (!call || !isJoinableCallDataStatus(call->status))
            continue;
        const std::optional<qint64> session = call->sessionId;
        if (!session || *session < 1)
            continue;
        // Counted before the request, so failed checks use up the limit of three too.
        ++requests;
        try {
            if (serverCallStatusIsJoinable(co_await gateway.fetchCallSessionStatus(*session)))
                continue;
        } catch (const std::exception &e) {
            qDebug().noquote() << "Call status check failed:" << e.what();
            continue;
        }
        // `call` points into the list entry, so the link, the record and the merged card are all
        // taken from it before the entry is replaced.
        const QString link = call->link();
        dismissed.remember(link.isEmpty() ? callLinkForSession(dismissed.webOrigin(), *session) : link, *call);
        Message ended = updated.at(i);
        ended.parts.set(mergeCallCards(*call, CallCard{.status = QStringLiteral("ended")}));
        updated[i] = ended;
        changed = true;
    }
    co_return changed ? updated : messages;
}

std::optional<Message> newestJoinableActiveCallMessage(const QList<Message> &messages, const DismissedDeadCalls &dismissed,
                                                       std::optional<qint64> groupId)
{
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        const CallCard *call = it->parts.find<CallCard>();
        if (!call)
            continue;
        // A mismatch only skips this message; older ones are still considered.
        if (!belongsToChat(*it, *call, groupId) || dismissed.suppresses(*call))
            continue;
        if (isJoinableCallDataStatus(call->status) && !call->link().trimmed().isEmpty())
            return *it;
    }
    return std::nullopt;
}
