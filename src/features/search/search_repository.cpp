/*
 * Calls the REST client and reduces its answers to what callers work with. For searches and
 * filters, a failed call and an answer of the wrong form both become a CorvessaException whose
 * prefix names the action; the post count lets the client's exceptions through unchanged.
 */
#include "features/search/search_repository.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/json/json_reader.h"
#include "core/providers/core_providers.h"

#include <QJsonArray>

QCoro::Task<QJsonObject> SearchRepository::search(std::optional<QStringList> filters, QString query)
{
    ApiResponse response;
    try {
        response = co_await _api.search(std::move(query), std::move(filters));
    } catch (...) {
        // Only the text of the cause travels on, so callers cannot tell failures apart by type.
        throw CorvessaException(QStringLiteral("Failed to search: ") + describeException(std::current_exception()));
    }
    if (!response.data.isObject())
        throw CorvessaException(QStringLiteral("Failed to search: the answer is ") + Json::kindName(response.data) + QStringLiteral(", not an object"));
    // The service may answer with its hits at the top or wrapped in "data".
    const QJsonObject answer = response.data.toObject();
    const QJsonValue wrapped = answer.value(QStringLiteral("data"));
    // "results" at the top wins even when "data" is there too. A body with neither is returned as
    // it is, so callers must cope with missing "results".
    if (!answer.contains(QStringLiteral("results")) && wrapped.isObject())
        co_return wrapped.toObject();
    co_return answer;
}

QCoro::Task<QList<SearchFilterOption>> SearchRepository::availableFilters()
{
    ApiResponse response;
    try {
        response = co_await _api.getSearchFilters();
    } catch (...) {
        throw CorvessaException(QStringLiteral("Failed to load filters: ") + describeException(std::current_exception()));
    }
    const QJsonValue listed = response.data.toObject().value(QStringLiteral("available_filters"));
    // Missing and null mean no filters, and so does a body that is not an object, which reads as
    // an empty one. A text or number under the key is an error.
    if (!listed.isUndefined() && !listed.isNull() && !listed.isArray())
        throw CorvessaException(QStringLiteral("Failed to load filters: available_filters is not a list"));
    QList<SearchFilterOption> options;
    for (const QJsonValue &entry : listed.toArray()) {
        // An entry that is not an object reads as an empty one and fails the check on its key and
        // label.
        const QJsonObject object = entry.toObject();
        const QJsonValue key = object.value(QStringLiteral("key"));
        const QJsonValue label = object.value(QStringLiteral("label"));
        if (key.isString() && label.isString())
            options.append({key.toString(), label.toString()});
    }
    co_return options;
}

QCoro::Task<int> SearchRepository::worldFeedPostCount(QString query)
{
    // Asks for page 1 alone, so the count is that page's size and not the total of matches.
    const ApiResponse response = co_await _api.getWorldFeedPosts(1, std::move(query));
    // A page is either the list of posts or an object holding it under "data".
    QJsonValue posts = Json::unwrapData(response.data);
    if (posts.isObject())
        posts = posts.toObject().value(QStringLiteral("data"));
    // Anything but a list turns into an empty array and counts as 0.
    co_return static_cast<int>(posts.toArray().size());
}
