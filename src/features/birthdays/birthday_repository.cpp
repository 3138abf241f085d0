/*
 * Fetches the birthday summary, records dismissed banners and finds or starts a celebrant's
 * conversation. Each request has its own catch-all, so an error from the service or the parser
 * ends in a log line and a neutral result. The dismissed keys link two of the operations:
 * dismissBanner adds to them and fetchSummary checks each summary against them.
 */
#include "features/birthdays/birthday_repository.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"

QCoro::Task<BirthdaySummary> ServiceBirthdayRepository::fetchSummary()
{
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/birthdays/summary"));
        if (!response.data.isObject())
            co_return BirthdaySummary();
        const QJsonObject body = response.data.toObject();
        const QJsonValue data = body.value(QStringLiteral("data"));
        // When `data` is not an object the body itself is parsed, so both answer shapes take the
        // same path.
        BirthdaySummary summary = BirthdaySummary::fromJson(data.isObject() ? data.toObject() : body);
        if (_dismissed.contains(summary.dismissKey))
            summary.showBanner = false;
        co_return summary;
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("BirthdayRepository.fetchSummary: ") + describeException(std::current_exception());
    }
    co_return BirthdaySummary();
}

QCoro::Task<> ServiceBirthdayRepository::dismissBanner(QString dismissKey)
{
    if (dismissKey.isEmpty())
        co_return;
    // Stored before the request goes out, so the banner stays hidden here even when the post
    // fails.
    _dismissed.add(dismissKey);
    QJsonObject body;
    body.insert(QStringLiteral("notice_key"), dismissKey);
    try {
        co_await _api.post(QStringLiteral("/in-app-notices/dismiss"), body);
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("BirthdayRepository.dismiss (API): ") + describeException(std::current_exception());
    }
}

QCoro::Task<std::optional<qint64>> ServiceBirthdayRepository::resolveConversationId(BirthdayCelebrant celebrant)
{
    // A known conversation is returned at once, without a request.
    if (celebrant.conversationId)
        co_return celebrant.conversationId;
    // A celebrant the service sent without a user id reads as user 0: no chat is started with them.
    if (celebrant.userId <= 0)
        co_return std::nullopt;
    try {
        const ApiResponse response = co_await _api.startConversation(celebrant.userId);
        if (!response.data.isObject())
            co_return std::nullopt;
        const QJsonObject body = response.data.toObject();
        const QJsonValue data = body.value(QStringLiteral("data"));
        const QJsonValue id = (data.isObject() ? data.toObject() : body).value(QStringLiteral("id"));
        if (id.isUndefined() || id.isNull())
            co_return std::nullopt;
        // toInteger falls back to 0 for a number with a fraction, so 12.5 is compared with 0 and
        // rejected, while 12.0 passes as 12. The throw is caught just below, so the caller sees no
        // id.
        if (!id.isDouble() || id.toDouble() != static_cast<double>(id.toInteger()))
            throw CorvessaException(QStringLiteral("id is not an integer"));
        co_return id.toInteger();
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("BirthdayRepository.resolveConversationId: ") + describeException(std::current_exception());
    }
    co_return std::nullopt;
}
