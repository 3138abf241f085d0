/*
 * Fetches notices, leaves out those dismissed here and records new dismissals. Failed requests are
 * caught and logged: a fetch then yields an empty list. A dismissal is stored before the service
 * is told, so it holds even when that request fails.
 */
#include "features/notices/in_app_notice_repository.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/json/list_rows.h"

#include <QJsonArray>

namespace {

// Anything that is neither an object with a data array nor a bare array gives an empty list
// instead of an error.
QJsonArray noticeListOf(const QJsonValue &body)
{
    if (body.isObject()) {
        const QJsonValue data = body.toObject().value(QStringLiteral("data"));
        return data.isArray() ? data.toArray() : QJsonArray();
    }
    return body.isArray() ? body.toArray() : QJsonArray();
}

} // namespace

QCoro::Task<QList<InAppNotice>> InAppNoticeRepository::fetchVisible()
{
    // Taken once before the wait, so the whole answer is filtered against one set of keys.
    const QStringList dismissed = _dismissed.keys();
    QList<InAppNotice> visible;
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/in-app-notices"));
        for (InAppNotice &notice : ListRows::read<InAppNotice>(noticeListOf(response.data), QStringLiteral("in-app notices"))) {
            // Dismissals are remembered by key, so a notice without one could not be dismissed and
            // is left out.
            if (!notice.noticeKey.isEmpty() && !dismissed.contains(notice.noticeKey))
                visible.append(std::move(notice));
        }
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("InAppNoticeRepository.fetchVisible: ") + describeException(std::current_exception());
        co_return QList<InAppNotice>();
    }
    co_return visible;
}

QCoro::Task<> InAppNoticeRepository::dismiss(QString noticeKey)
{
    _dismissed.add(noticeKey);
    QJsonObject body;
    body.insert(QStringLiteral("notice_key"), noticeKey);
    try {
        co_await _api.post(QStringLiteral("/in-app-notices/dismiss"), body);
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("InAppNoticeRepository.dismiss (API): ") + describeException(std::current_exception());
    }
}
