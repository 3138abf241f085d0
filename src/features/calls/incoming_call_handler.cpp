#include "features/calls/incoming_call_handler.h"

#include "core/async/exceptions.h"
#include "core/async/clock.h"
#include "core/async/launch.h"
#include "core/prefs/preferences.h"
#include "features/calls/call_invites.h"
#include "utils/storage_url.h"

#include <QJsonArray>
#include <QJsonDocument>

QCoro::Task<> IncomingCallHandler::handleAppResumed()
{
    if (!_initialized || !_onResumed)
        co_return;
    const qint64 now = _clock.nowMs();
    if (_lastResumeMs && now - *_lastResumeMs < kResumeIntervalMs)
        co_return;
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
    if (!invite || !_onInvite)
        co_return;
    co_await _onInvite(*invite);
}

QCoro::Task<> IncomingCallHandler::handleIncomingCallFromConversation(QJsonObject eventData, qint64 conversationId)
{
    const std::optional<QVariantMap> invite = callInviteFromConversationSignal(eventData, conversationId);
    if (!invite || !_onInvite)
        co_return;
    co_await _onInvite(*invite);
}

QCoro::Task<> CallManager::retryPendingEndCalls()
{
    return retry(QStringLiteral("pending_end_call_ids"), QStringLiteral("end"));
}

QCoro::Task<> CallManager::retryPendingLeaveCalls()
{
    return retry(QStringLiteral("pending_leave_call_ids"), QStringLiteral("leave"));
}

QCoro::Task<> CallManager::retryPendingDeclineCalls()
{
    return retry(QStringLiteral("pending_decline_call_ids"), QStringLiteral("decline"));
}

QCoro::Task<> CallManager::retry(QString preferenceKey, QString action)
{
    const std::optional<QString> stored = _prefs.getString(preferenceKey);
    if (!stored)
        co_return;
    QStringList remaining;
    QPointer<CallManager> self(this);
    for (const QJsonValue &value : QJsonDocument::fromJson(stored->toUtf8()).array()) {
        const QString id = value.isString() ? value.toString() : QString::number(value.toInteger());
        bool numeric = false;
        id.toLongLong(&numeric);
        if (!numeric)
            continue; // never put an odd text into a request path
        try {
            co_await _request(QStringLiteral("/calls/%1/%2").arg(id, action));
        } catch (...) {
            remaining << id;
        }
        if (!stillAlive(self))
            co_return;
    }
    if (remaining.isEmpty())
        _prefs.remove(preferenceKey);
    else
        _prefs.setString(preferenceKey, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(remaining)).toJson(QJsonDocument::Compact)));
}
