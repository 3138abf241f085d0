#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

class ApiService;

// A kind of hit the service lets a search be narrowed to: `key` goes back in searches, `label`
// is shown.
struct SearchFilterOption {
    QString key;
    QString label;
    friend bool operator==(const SearchFilterOption &, const SearchFilterOption &) = default;
};

// The service's search over chats, contacts, groups and messages. Failures are
// CorvessaExceptions "Failed to search: <cause>" and "Failed to load filters: <cause>". UI thread
// only; the REST client must outlive the repository.
class SearchRepository {
public:
    explicit SearchRepository(ApiService &api) : _api(api) {}

    // GET "/search" with `q` (when not empty), "filters" once per key and `limit` 50; the answer
    // object holding "results" (the body, or its "data" object when the hits are wrapped).
    [[nodiscard]] QCoro::Task<QJsonObject> search(std::optional<QStringList> filters, QString query);
    // GET "/search/filters": the answer's "available_filters" list (missing: empty). Entries whose
    // key or label is not a text are left out.
    [[nodiscard]] QCoro::Task<QList<SearchFilterOption>> availableFilters();
    // The world feed's first page for `query` (GET "/world-feed/posts" with `q`): how many posts
    // it holds.
    [[nodiscard]] QCoro::Task<int> worldFeedPostCount(QString query);

private:
    ApiService &_api;
};

extern const Provider<SearchRepository> searchRepositoryProvider;
