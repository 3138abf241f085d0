/*
 * Turns tapped toasts, conversation signals and chat messages into invite maps and passes them to
 * the flows installed by initialize. The invite helpers do the reading; when they yield no invite,
 * or no flow is set, nothing runs. Resuming takes its own route, limited by the clock.
 */
#include "features/calls/incoming_call_handler.h"

#include "core/async/clock.h"
#include "core/async/launch.h"
#include "features/calls/call_invites.h"
#include "utils/storage_url.h"

QCoro::Task<> IncomingCallHandler::handleAppResumed()
{
    if (!_initialized || !_onResumed)
        co_return;
    const qint64 now = _clock.nowMs();
    // After a check at 10000 ms, a resume at 12999 is skipped and one at 13000 runs.
    if (_lastResumeMs && now - *_lastResumeMs < kResumeIntervalMs)
        co_return;
    // Stamped before the await, so a second resume during a running check is held off too.
    _lastResumeMs = now;
    co_await _onResumed();
}

void IncomingCallHandler::handleInviteFromCallMessage(const QJsonObject &callData, std::optional<qint64> conversationId,
                                                      std::optional<qint64> groupId, const std::optional<QJsonObject> &sender,
                                                      std::optional<qint64> currentUserId)
{
    const std::optional<QVariantMap> invite = callInviteFromCallMessage(callData, conversationId, groupId, sender, currentUserId);
    if (!invite)
        return;
    _lastCallMessageInvite = invite;
    if (_initialized && _onInvite)
        launchGuarded(_onInvite(*invite), QStringLiteral("Incoming call from a chat message"));
}

QCoro::Task<> IncomingCallHandler::handleNotificationTap(QVariantMap tapped)
{
    const std::optional<QVariantMap> invite = callInviteFromNotification(tapped, _urls);
    // A local copy, so the callable survives a reset while its coroutine is suspended.
    const InviteFlow flow = _onTappedInvite ? _onTappedInvite : _onInvite;
    if (!invite || !flow)
        co_return;
    co_await flow(*invite);
}

QCoro::Task<> IncomingCallHandler::handleIncomingCallFromConversation(QJsonObject eventData, qint64 conversationId)
{
    const std::optional<QVariantMap> invite = callInviteFromConversationSignal(eventData, conversationId);
    if (!invite || !_onInvite)
        co_return;
    co_await _onInvite(*invite);
}
