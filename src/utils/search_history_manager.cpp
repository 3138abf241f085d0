/*
 * Keeps the list of queries in the preference store alone: a change reads the stored list, edits a
 * copy and writes it back, and nothing is awaited in between, so two changes on the one thread
 * cannot mix.
 */
#include "utils/search_history_manager.h"

#include "core/prefs/preferences.h"

namespace {
const QString kHistoryKey = QStringLiteral("search_history");
}

QStringList SearchHistoryManager::stored() const
{
    // A preference that was never written reads as an empty list.
    return _preferences.getStringList(kHistoryKey).value_or(QStringList());
}

QCoro::Task<QStringList> SearchHistoryManager::getSearchHistory() const
{
    co_return stored();
}

QCoro::Task<> SearchHistoryManager::addSearchQuery(QString query)
{
    if (query.isEmpty())
        co_return;
    QStringList history = stored();
    // Removing first makes a repeated query move to the front. With ten stored, a new one makes
    // eleven and the oldest is cut.
    history.removeAll(query);
    history.prepend(query);
    _preferences.setStringList(kHistoryKey, history.mid(0, kMaxEntries));
}

QCoro::Task<> SearchHistoryManager::removeSearchQuery(QString query)
{
    QStringList history = stored();
    history.removeAll(query);
    _preferences.setStringList(kHistoryKey, history);
    co_return;
}

QCoro::Task<> SearchHistoryManager::clearSearchHistory()
{
    _preferences.remove(kHistoryKey);
    co_return;
}

QCoro::Task<QStringList> SearchHistoryManager::getSearchSuggestions(QString query) const
{
    const QStringList history = stored();
    if (query.isEmpty())
        co_return history;
    QStringList matches;
    for (const QString &entry : history)
        if (entry.contains(query, Qt::CaseInsensitive))
            matches.append(entry);
    co_return matches;
}
