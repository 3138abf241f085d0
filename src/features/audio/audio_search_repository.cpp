#include "features/audio/audio_search_repository.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/providers/core_providers.h"
#include "core/json/list_rows.h"

#include <QJsonArray>

namespace {

QJsonObject bodyOf(const ApiResponse &response)
{
    if (!response.data.isObject())
        throw CorvessaException(QStringLiteral("Unexpected answer from the server"));
    return response.data.toObject();
}

bool succeeded(const QJsonObject &body)
{
    const QJsonValue success = body.value(QStringLiteral("success"));
    return success.isBool() && success.toBool();
}

// The sounds of `list`, which must be a list (`what` names it in the failure and the log).
void appendEntries(QList<AudioEntry> &entries, const QJsonValue &list, const QString &what)
{
    if (!list.isArray())
        throw CorvessaException(what + QStringLiteral(" is not a list"));
    entries += ListRows::read<AudioEntry>(list.toArray(), QStringLiteral("sounds (%1)").arg(what),
                                          [](const QJsonObject &object) { return AudioEntry(object); });
}

} // namespace

QCoro::Task<std::optional<QList<AudioEntry>>> AudioSearchRepository::trending()
{
    const ApiResponse response = co_await _api.get(QStringLiteral("/audio/trending"));
    const QJsonObject body = bodyOf(response);
    if (!succeeded(body))
        co_return std::nullopt;
    QList<AudioEntry> entries;
    appendEntries(entries, body.value(QStringLiteral("data")), QStringLiteral("data"));
    co_return entries;
}

QCoro::Task<std::optional<QList<AudioEntry>>> AudioSearchRepository::search(QString query)
{
    // A plain local: GCC mishandles braced temporaries inside a co_await expression.
    const QueryParameters parameters{{QStringLiteral("q"), query.trimmed()}, {QStringLiteral("max_duration"), QString::number(kMaxDurationSeconds)}};
    const ApiResponse response = co_await _api.get(QStringLiteral("/audio/search"), parameters);
    const QJsonObject body = bodyOf(response);
    if (!succeeded(body))
        co_return std::nullopt;
    const QJsonValue data = body.value(QStringLiteral("data"));
    if (!data.isObject())
        throw CorvessaException(QStringLiteral("data is not an object"));
    QList<AudioEntry> entries;
    for (const QString &list : {QStringLiteral("cached"), QStringLiteral("freesound")}) {
        const QJsonValue value = data.toObject().value(list);
        if (!value.isUndefined() && !value.isNull())
            appendEntries(entries, value, list);
    }
    co_return entries;
}
