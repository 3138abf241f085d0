/*
 * Turns typed text into at most one wanted search at a time. setText() starts a timer, its
 * callback calls searchNow(), and that launches run() or runWorld() as a coroutine, whose answer
 * comes back through set() and changed(). _generation ties these together: a new text, a clear and
 * a search each raise it, and a coroutine that comes back with an older number leaves the state
 * alone.
 */
#include "features/search/sidebar_search.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "data/chats/chat_list_source.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/search/search_repository.h"

#include <QDebug>

SidebarSearch::SidebarSearch(Clock &clock, SearchRepository &repository, ChatListSource &lists, QObject *parent)
    : QObject(parent), _clock(clock), _repository(repository), _lists(lists)
{
}

SidebarSearch::~SidebarSearch() = default;

void SidebarSearch::set(std::optional<QJsonObject> results, bool searching)
{
    _results = std::move(results);
    _searching = searching;
    Q_EMIT changed();
}

void SidebarSearch::setText(const QString &text, bool worldSection)
{
    _query = text;
    _world = worldSection;
    // An answer already on its way goes stale here, not when the wait ends. Typing "a" gives 1 and
    // its search 2; typing "an" gives 3, so the answer that carries 2 is dropped.
    ++_generation;
    _debounce.reset();
    if (text.trimmed().isEmpty()) {
        set(std::nullopt, false);
        return;
    }
    // _results stays as it is, so the last answer can still be read while the flag is on.
    _searching = true;
    Q_EMIT changed();
    _debounce = _clock.singleShot(worldSection ? kWorldDebounceMs : kDebounceMs, this, [this] { searchNow(); });
}

void SidebarSearch::clear()
{
    _debounce.reset();
    ++_generation;
    _query.clear();
    set(std::nullopt, false);
}

void SidebarSearch::setFilters(const QStringList &keys)
{
    _filters = keys.isEmpty() ? std::nullopt : std::optional<QStringList>(keys);
    if (!trimmedQuery().isEmpty())
        searchNow();
}

void SidebarSearch::searchNow()
{
    // When setFilters() comes here during the wait, the timer goes, so the same text is not
    // searched a second time.
    _debounce.reset();
    const QString query = trimmedQuery();
    const quint64 generation = ++_generation;
    if (query.isEmpty()) {
        set(std::nullopt, false);
        return;
    }
    _searching = true;
    Q_EMIT changed();
    if (_world)
        launchGuarded(runWorld(generation, _query), QStringLiteral("World feed search"));
    else
        launchGuarded(run(generation, query, _filters), QStringLiteral("Sidebar search"));
}

QCoro::Task<> SidebarSearch::run(quint64 generation, QString query, std::optional<QStringList> filters)
{
    QPointer<SidebarSearch> self(this);
    try {
        const QJsonObject data = co_await _repository.search(std::move(filters), std::move(query));
        // The object may be gone after the wait, so self is tested before _generation, which is a
        // member.
        if (!stillAlive(self) || generation != _generation)
            co_return;
        const QSet<qint64> hidden = _lists.hiddenConversationIds().value_or(QSet<qint64>());
        set(HiddenChatService::filterHiddenFromSearchResults(data, QList<qint64>(hidden.begin(), hidden.end())), false);
    } catch (...) {
        const QString why = describeException(std::current_exception());
        qCDebug(lcChats).noquote() << QStringLiteral("Sidebar search error: ") + why;
        if (!stillAlive(self) || generation != _generation)
            co_return;
        set(std::nullopt, false);
        Q_EMIT failed(QStringLiteral("Search failed: ") + why);
    }
}

QCoro::Task<> SidebarSearch::runWorld(quint64 generation, QString query)
{
    QPointer<SidebarSearch> self(this);
    try {
        const int posts = co_await _repository.worldFeedPostCount(std::move(query));
        qCDebug(lcChats).noquote() << QStringLiteral("World feed search results: %1 posts").arg(posts);
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("World feed search error: ") + describeException(std::current_exception());
    }
    // Success and failure both end here: no results are kept, and the flag of a newer search is
    // left alone.
    if (stillAlive(self) && generation == _generation)
        set(std::nullopt, false);
}
