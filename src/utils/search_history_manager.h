#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QStringList>

class Preferences;

// The global search screen's recent queries: the preference "search_history", newest first, at
// most 10, no two equal (case counts). Queries are kept as given (not trimmed). UI thread only;
// the preference store must outlive the manager.
class SearchHistoryManager {
public:
    static constexpr qsizetype kMaxEntries = 10;

    explicit SearchHistoryManager(Preferences &preferences) : _preferences(preferences) {}

    [[nodiscard]] QCoro::Task<QStringList> getSearchHistory() const;
    // Moves the query to the front (adding it when new) and keeps the newest 10; "" is ignored.
    [[nodiscard]] QCoro::Task<> addSearchQuery(QString query);
    [[nodiscard]] QCoro::Task<> removeSearchQuery(QString query);
    [[nodiscard]] QCoro::Task<> clearSearchHistory();
    // The whole history for "", else the entries containing the query in any case, in history order.
    [[nodiscard]] QCoro::Task<QStringList> getSearchSuggestions(QString query) const;

private:
    [[nodiscard]] QStringList stored() const;

    Preferences &_preferences;
};

extern const Provider<SearchHistoryManager> searchHistoryManagerProvider;
