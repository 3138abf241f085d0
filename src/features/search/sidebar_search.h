#pragma once

#include "core/async/clock.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class ChatListSource;
class SearchRepository;

// The search of the chat-list sidebar as the user types. Each change of the text restarts a wait
// of 400 ms (500 ms in the world section); a blank text cancels it and drops the results. The
// search then asks the service with the chosen filters and shows the answer without the hits of
// hidden conversations. An answer for a query other than the current one (typing went on, the
// field was cleared) is dropped. In the world section the world feed is asked instead; its
// answer is only counted in the log, and the searching flag ends with it. UI thread only; the
// clock, repository and source must outlive it.
class SidebarSearch : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDebounceMs = 400;
    static constexpr qint64 kWorldDebounceMs = 500;

    SidebarSearch(Clock &clock, SearchRepository &repository, ChatListSource &lists, QObject *parent = nullptr);
    ~SidebarSearch() override;

    // The field's new text, untrimmed.
    void setText(const QString &text, bool worldSection);
    // Empties the query and the results and cancels a pending search.
    void clear();
    // The filter keys to send (none or empty: no filter); searches again at once when the query
    // is not blank.
    void setFilters(const QStringList &keys);
    void searchNow();

    [[nodiscard]] const QString &query() const { return _query; }
    [[nodiscard]] QString trimmedQuery() const { return _query.trimmed(); }
    [[nodiscard]] const std::optional<QJsonObject> &results() const { return _results; }
    [[nodiscard]] bool isSearching() const { return _searching; }
    [[nodiscard]] const std::optional<QStringList> &filters() const { return _filters; }

Q_SIGNALS:
    void changed();
    // A search failed; the text is the toast's ("Search failed: …").
    void failed(const QString &message);

private:
    QCoro::Task<> run(quint64 generation, QString query, std::optional<QStringList> filters);
    QCoro::Task<> runWorld(quint64 generation, QString query);
    void set(std::optional<QJsonObject> results, bool searching);

    Clock &_clock;
    SearchRepository &_repository;
    ChatListSource &_lists;
    QString _query;
    std::optional<QJsonObject> _results;
    bool _searching = false;
    std::optional<QStringList> _filters;
    bool _world = false;
    quint64 _generation = 0;
    std::unique_ptr<Clock::Timer> _debounce;
};
