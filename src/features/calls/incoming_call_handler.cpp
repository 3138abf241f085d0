#include "features/calls/incoming_call_handler.h"

#include "core/async/exceptions.h"
#include "core/async/clock.h"
#include "core/async/launch.h"
#include "core/json/json_reader.h"
#include "core/prefs/preferences.h"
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

namespace {

std::optional<qint64> lenientInt(const QVariantMap &map, const QString &key)
{
    return Json::toInt(QJsonValue::fromVariant(map.value(key)));
}

// Blank counts as absent: a ring screen never shows an empty name or type.
std::optional<QString> text(const QVariantMap &map, const QString &key)
{
    const std::optional<QString> value = Json::toString(QJsonValue::fromVariant(map.value(key)));
    return value && !value->trimmed().isEmpty() ? value : std::nullopt;
}

} // namespace

std::optional<QVariantMap> IncomingCallHandler::inviteFromNotification(const QVariantMap &tapped, const StorageUrlResolver &urls)
{
    std::optional<qint64> sessionId = lenientInt(tapped, QStringLiteral("session_id"));
    if (!sessionId)
        sessionId = lenientInt(tapped, QStringLiteral("call_id"));
    if (!sessionId)
        return std::nullopt;
    // A call toast's own "type" says it is a call toast, not what kind of call: never a call type.
    std::optional<QString> type = text(tapped, QStringLiteral("call_type"));
    if (!type) {
        type = text(tapped, QStringLiteral("type"));
        if (type == QStringLiteral("incoming_call") || type == QStringLiteral("call_invite"))
            type.reset();
    }
    const std::optional<QString> avatar = urls.resolve(text(tapped, QStringLiteral("caller_avatar")));
    const QVariantMap caller{
        {QStringLiteral("id"), lenientInt(tapped, QStringLiteral("caller_id")).value_or(0)},
        {QStringLiteral("name"), text(tapped, QStringLiteral("caller_name")).value_or(QStringLiteral("Someone"))},
        {QStringLiteral("avatar"), avatar ? QVariant(*avatar) : QVariant()},
        {QStringLiteral("phone"), text(tapped, QStringLiteral("caller_phone")).value_or(QString())},
    };
    return QVariantMap{
        {QStringLiteral("action"), QStringLiteral("invite")},
        {QStringLiteral("session_id"), *sessionId},
        {QStringLiteral("call_id"), *sessionId},
        {QStringLiteral("type"), type.value_or(QStringLiteral("voice"))},
        {QStringLiteral("conversation_id"), tapped.value(QStringLiteral("conversation_id"))},
        {QStringLiteral("group_id"), tapped.value(QStringLiteral("group_id"))},
        {QStringLiteral("caller"), caller},
    };
}

void IncomingCallHandler::handleInviteFromCallMessage(const QJsonObject &callData, std::optional<qint64> conversationId,
                                                      std::optional<qint64> groupId, const std::optional<QJsonObject> &sender,
                                                      std::optional<qint64> currentUserId)
{
    if (!isJoinableCallDataStatus(Json::stringField(callData, QStringLiteral("status"))))
        return;
    std::optional<qint64> sessionId = Json::intField(callData, QStringLiteral("session_id"));
    if (!sessionId)
        sessionId = Json::intField(callData, QStringLiteral("call_id"));
    if (!sessionId)
        return;
    std::optional<qint64> callerId = Json::intField(callData, QStringLiteral("caller_id"));
    if (!callerId && sender)
        callerId = Json::intField(*sender, QStringLiteral("id"));
    if (callerId && callerId == currentUserId)
        return;
    const QJsonObject from = sender.value_or(QJsonObject());
    QVariantMap invite{
        {QStringLiteral("action"), QStringLiteral("invite")},
        {QStringLiteral("session_id"), *sessionId},
        {QStringLiteral("call_id"), Json::intField(callData, QStringLiteral("call_id")).value_or(*sessionId)},
        {QStringLiteral("type"), Json::stringField(callData, QStringLiteral("type")).value_or(QStringLiteral("voice"))},
        {QStringLiteral("caller"), QVariantMap{{QStringLiteral("id"), callerId.value_or(0)},
                                               {QStringLiteral("name"), Json::stringField(from, QStringLiteral("name")).value_or(QStringLiteral("Someone"))},
                                               {QStringLiteral("avatar"), from.value(QStringLiteral("avatar")).toVariant()},
                                               {QStringLiteral("phone"), Json::stringField(from, QStringLiteral("phone")).value_or(QString())}}},
    };
    if (conversationId && *conversationId > 0)
        invite.insert(QStringLiteral("conversation_id"), *conversationId);
    if (groupId && *groupId > 0)
        invite.insert(QStringLiteral("group_id"), *groupId);
    _lastCallMessageInvite = invite;
    if (_initialized && _onInvite)
        launchGuarded(_onInvite(invite), QStringLiteral("Incoming call from a chat message"));
}

QCoro::Task<> IncomingCallHandler::handleNotificationTap(QVariantMap tapped)
{
    const std::optional<QVariantMap> invite = inviteFromNotification(tapped, _urls);
    if (!invite || !_onInvite)
        co_return;
    co_await _onInvite(*invite);
}

QCoro::Task<> IncomingCallHandler::handleIncomingCallFromConversation(QJsonObject eventData, qint64 conversationId)
{
    const QJsonValue payload = eventData.value(QStringLiteral("payload"));
    QJsonObject invite = payload.isString() ? QJsonDocument::fromJson(payload.toString().toUtf8()).object() : payload.toObject();
    if (invite.isEmpty() || !_onInvite)
        co_return;
    invite.insert(QStringLiteral("conversation_id"), conversationId);
    co_await _onInvite(invite.toVariantMap());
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

const Provider<IncomingCallHandler> incomingCallHandlerProvider("incomingCallHandlerProvider", [](ProviderContainer &c) {
    return std::make_unique<IncomingCallHandler>(c.read(clockProvider), c.read(storageUrlResolverProvider));
});

// The REST client's requests are not part of the program yet: every retry fails and its id stays
// stored for the next try.
const Provider<CallManager> callManagerProvider("callManagerProvider", [](ProviderContainer &c) {
    return std::make_unique<CallManager>(c.read(preferencesProvider), [](QString) -> QCoro::Task<> {
        throw CorvessaException(QStringLiteral("REST client not available"));
        co_return;
    });
});
