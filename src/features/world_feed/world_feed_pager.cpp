/*
 * Pages through the world feed, plays the video of the page shown and serves requests to open a
 * particular post. Each finished load leads back to showPage, which settles the index, the players
 * and the next load. Players are stored by pageKey rather than by index, so they stay with their
 * post when another is put in front. Post requests arrive through shared cells and meet in
 * checkNavigateToPost. The pager may be destroyed or reloaded while a coroutine waits, so `self`,
 * and for page loads _generation, is checked before its state is touched again.
 */
#include "features/world_feed/world_feed_pager.h"

#include "core/async/launch.h"
#include "core/json/json_reader.h"
#include "features/world_feed/world_feed_log.h"
#include "features/world_feed/world_feed_repository.h"
#include "features/world_feed/world_post.h"
#include "platform/media/video_playback.h"

#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <algorithm>

WorldFeedPager::WorldFeedPager(Deps deps, QObject *parent) : QObject(parent), _d(std::move(deps))
{
    if (_d.refreshNonce) {
        // The value found at construction counts as seen, so only a later, different one reloads
        // the feed.
        _lastNonce = _d.refreshNonce->value();
        connect(_d.refreshNonce, &StateCellBase::changed, this, [this] {
            if (_d.refreshNonce->value() == _lastNonce)
                return;
            _lastNonce = _d.refreshNonce->value();
            afterThisTurn([this] { reload(); });
        });
    }
    if (_d.navigateToPost)
        connect(_d.navigateToPost, &StateCellBase::changed, this, [this] {
            if (!_d.navigateToPost->value())
                return;
            // The count belongs to one request: a new target may search its full number of pages
            // again.
            _pagesSearched = 0;
            afterThisTurn([this] { checkNavigateToPost(); });
        });
    if (_d.navigateToPostSlug)
        connect(_d.navigateToPostSlug, &StateCellBase::changed, this, [this] {
            // Clearing the cell after a code is served signals here too, and the empty value is
            // ignored. The code is copied into the deferred call because the cell may have changed
            // by then.
            const std::optional<QString> code = _d.navigateToPostSlug->value();
            if (code && !code->isEmpty())
                afterThisTurn([this, code = *code] { launchGuarded(openPostFromShareCode(code), QStringLiteral("world feed share code")); });
        });
}

WorldFeedPager::~WorldFeedPager() = default;

void WorldFeedPager::start()
{
    requestMore();
    // A link that arrived before the feed opened is served now; a pending post id is checked
    // once the first page is in.
    if (_d.navigateToPostSlug)
        if (const std::optional<QString> code = _d.navigateToPostSlug->value(); code && !code->isEmpty())
            launchGuarded(openPostFromShareCode(*code), QStringLiteral("world feed share code"));
}

// A post with id 42 has the key "world_post_42" wherever it stands. Without an id the index is
// used, as in "world_post_i3", where the "i" keeps it apart from the post with id 3. An index out
// of range gives an empty key, under which no player is stored.
QString WorldFeedPager::pageKey(int index) const
{
    if (index < 0 || index >= _posts.size())
        return {};
    if (const std::optional<qint64> id = WorldPost::id(_posts.at(index)))
        return QStringLiteral("world_post_%1").arg(*id);
    return QStringLiteral("world_post_i%1").arg(index);
}

VideoPlayback *WorldFeedPager::player(int index) const
{
    const auto it = _players.find(pageKey(index));
    return it == _players.end() ? nullptr : it->second.player.get();
}

bool WorldFeedPager::playerReady(int index) const
{
    const auto it = _players.find(pageKey(index));
    return it != _players.end() && it->second.ready;
}

qint64 WorldFeedPager::positionMs(int index) const
{
    const auto it = _players.find(pageKey(index));
    return it == _players.end() ? 0 : it->second.positionMs;
}

void WorldFeedPager::requestMore()
{
    if (_isLoading || !_hasMore)
        return;
    launchGuarded(loadPosts(), QStringLiteral("world feed page"));
}

QCoro::Task<> WorldFeedPager::loadPosts()
{
    if (_isLoading || !_hasMore)
        co_return;
    // Set before the wait, so requests made while the answer is on its way are refused.
    _isLoading = true;
    Q_EMIT changed();
    const QPointer<WorldFeedPager> self(this);
    const quint64 generation = _generation;
    const int page = _currentPage;
    try {
        const QVariantMap answer = co_await _d.repository->getFeed(page);
        // After a reload the list and _isLoading belong to the newer load, so an outdated answer
        // leaves without changing either.
        if (!self || generation != _generation)
            co_return;
        const QVariant data = answer.value(QStringLiteral("data"));
        if (data.isValid() && !data.isNull() && data.typeId() != QMetaType::QVariantList)
            throw JsonFormatException(QStringLiteral("\"data\" is not a list"));
        // A post can arrive twice, for example when it was put in front for a link and a later
        // page brings it again. With ids 1 and 2 held, a page of 2 and 3 adds only 3. Posts
        // without an id cannot be compared and are added as they come.
        QSet<qint64> held;
        for (const QVariantMap &post : std::as_const(_posts))
            if (const std::optional<qint64> id = WorldPost::id(post))
                held.insert(*id);
        for (const QVariant &item : data.toList()) {
            QVariantMap post = item.toMap();
            if (const std::optional<qint64> id = WorldPost::id(post)) {
                if (held.contains(*id))
                    continue;
                held.insert(*id);
            }
            _posts.append(std::move(post));
        }
        const QVariantMap pagination = answer.value(QStringLiteral("pagination")).toMap();
        const std::optional<qint64> current = Json::asInt(pagination.value(QStringLiteral("current_page")));
        const qint64 last = Json::asInt(pagination.value(QStringLiteral("last_page"))).value_or(1);
        // The page the service reports decides the next one: current 2 of last 5 gives page 3 with
        // more to come. Without "current_page" the feed ends here.
        _currentPage = current ? static_cast<int>(*current) + 1 : page + 1;
        _hasMore = current && *current < last;
        _loadError.clear();
    } catch (...) {
        if (!self || generation != _generation)
            co_return;
        // _currentPage and _hasMore keep their values on a failure, so the next request asks for
        // the same page.
        const QString error = describeException(std::current_exception());
        qCWarning(lcWorldFeed).noquote() << QStringLiteral("Error loading posts: ") + error;
        // With nothing to show, an outage must read as one (and offer a retry), not as an empty feed.
        _loadError = _posts.isEmpty() ? error : QString();
    }
    _isLoading = false;
    // Failed loads count as well, so the search for a post reaches its limit even when no page
    // arrives.
    if (_d.navigateToPost && _d.navigateToPost->value())
        ++_pagesSearched;
    Q_EMIT changed();
    // Showing the current index again starts the video of a first page that has just arrived, and
    // asks for more while too few posts lie ahead.
    afterThisTurn([this] {
        checkNavigateToPost();
        if (!_posts.isEmpty())
            showPage(_currentIndex);
    });
}

void WorldFeedPager::showPage(int index)
{
    const int previous = _currentIndex;
    // Moving forward hides the header and moving back shows it; showing the same page again leaves
    // it as it is, except on the first page, where it is always visible.
    if (index > previous && _headerVisible)
        _headerVisible = false;
    else if (index < previous && !_headerVisible)
        _headerVisible = true;
    if (index == 0)
        _headerVisible = true;
    // Must be set before pauseAllVideos and releaseFarPlayers, which both take the page to spare
    // from it.
    _currentIndex = index;
    pauseAllVideos();
    if (index >= 0 && index < _posts.size() && WorldPost::isVideo(_posts.at(index))) {
        const auto it = _players.find(pageKey(index));
        if (it == _players.end()) {
            initializePlayer(index);
        } else if (it->second.ready && (index != previous || !it->second.paused)) {
            // Coming back to a video plays it again; a video the user paused stays paused while
            // the feed only refreshes around it.
            it->second.paused = false;
            it->second.player->resume();
        }
    }
    releaseFarPlayers();
    Q_EMIT changed();
    // The next page is requested kPrefetchDistance posts before the end. While a load is running
    // nothing is asked for here, since its completion calls showPage again.
    if (index >= _posts.size() - kPrefetchDistance && _hasMore && !_isLoading)
        requestMore();
}

void WorldFeedPager::step(int direction)
{
    if (_posts.isEmpty() || direction == 0)
        return;
    // Only the sign of `direction` matters. At index 0 a step of -3 is clamped from -1 back to 0,
    // and nothing happens.
    const int target = std::clamp(_currentIndex + (direction > 0 ? 1 : -1), 0, static_cast<int>(_posts.size()) - 1);
    if (target != _currentIndex)
        showPage(target);
}

void WorldFeedPager::showHeader()
{
    // The exchange shows the header and tells whether it was visible already, so listeners hear
    // only of a real change.
    if (std::exchange(_headerVisible, true))
        return;
    Q_EMIT changed();
}

void WorldFeedPager::pauseAllVideos()
{
    const QString current = pageKey(_currentIndex);
    // Players that are still opening are passed over; their `opened` handler pauses them if their
    // page is no longer shown.
    for (auto &[key, slot] : _players)
        if (key != current && slot.ready && !slot.paused) {
            slot.paused = true;
            slot.player->pause();
        }
}

void WorldFeedPager::initializePlayer(int index)
{
    if (!_d.videos || index < 0 || index >= _posts.size() || !WorldPost::isVideo(_posts.at(index)))
        return;
    const QString key = pageKey(index);
    if (_players.contains(key))
        return;
    const QString url = WorldPost::videoUrl(_posts.at(index), _d.baseUrl);
    if (url.isEmpty())
        return;
    // Stored before it opens, so a second page change to it makes no second player.
    PlayerSlot &slot = _players[key];
    slot.player = _d.videos->create();
    VideoPlayback *player = slot.player.get();
    // The handlers that need the slot look it up by key instead of keeping the reference, which
    // ends when the slot is erased.
    connect(player, &VideoPlayback::opened, this, [this, key] {
        const auto it = _players.find(key);
        if (it == _players.end())
            return;
        it->second.ready = true;
        // A player made for a page that is no longer shown waits paused.
        if (key != pageKey(_currentIndex)) {
            it->second.paused = true;
            it->second.player->pause();
        }
        Q_EMIT changed();
    });
    connect(player, &VideoPlayback::frameChanged, this, &WorldFeedPager::frameChanged);
    connect(player, &VideoPlayback::positionChanged, this, [this, key](qint64 positionMs) {
        if (const auto it = _players.find(key); it != _players.end())
            it->second.positionMs = positionMs;
        Q_EMIT frameChanged();
    });
    // The feed loops its clips.
    connect(player, &VideoPlayback::finished, this, [this, key, player, url] {
        // A clip that ends after its page was left is not started over.
        if (key == pageKey(_currentIndex))
            player->open(QUrl(url));
    });
    connect(player, &VideoPlayback::failed, this, [this, key](const QString &error) {
        qCWarning(lcWorldFeed).noquote() << QStringLiteral("Video init failed: ") + error;
        retirePlayer(key);
        Q_EMIT changed();
    });
    // Opened only after the connections are made, so that no early `opened` or `failed` is missed.
    player->open(QUrl(url));
}

void WorldFeedPager::retirePlayer(const QString &key)
{
    const auto it = _players.find(key);
    if (it == _players.end())
        return;
    // The player may be the one reporting: it goes once its signal has returned.
    VideoPlayback *player = it->second.player.release();
    // The slot gave up ownership above, so erasing it does not destroy the player. `key` may refer
    // to the map's own key, as it does from disposePlayers, and must not be read after this.
    _players.erase(it);
    player->disconnect(this);
    player->deleteLater();
}

void WorldFeedPager::releaseFarPlayers()
{
    // One decoding pipeline per page reached would pile up; the page shown and its neighbours keep theirs.
    QSet<QString> kept;
    // At index 5 the players of pages 4, 5 and 6 stay. Past either end of the list pageKey is
    // empty and matches no player.
    for (int i = _currentIndex - 1; i <= _currentIndex + 1; ++i)
        kept.insert(pageKey(i));
    QStringList far;
    // The keys are gathered first because retirePlayer erases from the map, which would break this
    // loop.
    for (const auto &entry : _players)
        if (!kept.contains(entry.first))
            far.append(entry.first);
    for (const QString &key : std::as_const(far))
        retirePlayer(key);
}

void WorldFeedPager::disposePlayers()
{
    while (!_players.empty())
        retirePlayer(_players.begin()->first);
}

void WorldFeedPager::reload()
{
    disposePlayers();
    // Makes the answer of a load still under way outdated, so it cannot add posts to the emptied
    // list.
    ++_generation;
    _posts.clear();
    _currentPage = 1;
    _hasMore = true;
    _currentIndex = 0;
    // Reset here because an outdated load returns without doing so, and requestMore below would
    // refuse while it is set.
    _isLoading = false;
    _headerVisible = true;
    _loadError.clear();
    Q_EMIT changed();
    requestMore();
}

int WorldFeedPager::indexOfPost(qint64 postId) const
{
    for (int i = 0; i < _posts.size(); ++i)
        if (WorldPost::id(_posts.at(i)) == postId)
            return i;
    return -1;
}

void WorldFeedPager::toggleLike(qint64 postId)
{
    launchGuarded(likeAndApply(postId), QStringLiteral("world feed like"));
}

QCoro::Task<> WorldFeedPager::likeAndApply(qint64 postId)
{
    const QPointer<WorldFeedPager> self(this);
    try {
        // The post changes only after the service has accepted the like, so a failure leaves
        // nothing to undo.
        co_await _d.repository->likePost(postId);
    } catch (...) {
        qCWarning(lcWorldFeed).noquote() << QStringLiteral("Error toggling like: ") + describeException(std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    // Found by id: the post may have moved (a post put in front) or be gone (a reload).
    const int index = indexOfPost(postId);
    if (index < 0)
        co_return;
    WorldPost::applyLikeToggle(_posts[index]);
    Q_EMIT changed();
}

void WorldFeedPager::setCommentsCount(qint64 postId, qint64 count)
{
    const int index = indexOfPost(postId);
    if (index < 0)
        return;
    _posts[index].insert(QStringLiteral("comments_count"), count);
    Q_EMIT changed();
}

void WorldFeedPager::togglePlayback(int index)
{
    const auto it = _players.find(pageKey(index));
    if (it == _players.end() || !it->second.ready)
        return;
    PlayerSlot &slot = it->second;
    // The flag is what showPage reads to keep a video paused by the user from resuming when the
    // same page is shown again.
    slot.paused = !slot.paused;
    if (slot.paused)
        slot.player->pause();
    else
        slot.player->resume();
    Q_EMIT changed();
}

// Looks for the wanted post in the cheapest place first: the map in initialPost, the loaded posts,
// further pages, and last a fetch by id. The target stays in its cell while the search goes on, so
// each finished load can continue it.
void WorldFeedPager::checkNavigateToPost()
{
    if (!_d.navigateToPost)
        return;
    const std::optional<qint64> target = _d.navigateToPost->value();
    if (!target)
        return;
    if (_d.initialPost) {
        const std::optional<QVariantMap> initial = _d.initialPost->value();
        // A map whose id differs from the target belongs to another request and stays in its cell.
        if (initial && WorldPost::id(*initial) == target) {
            if (indexOfPost(*target) < 0) {
                // The other posts move one index down the list, so the post is then shown by id; a
                // later page that contains it is filtered by loadPosts.
                _posts.prepend(*initial);
                _d.initialPost->set(std::nullopt);
                _d.navigateToPost->set(std::nullopt);
                Q_EMIT changed();
                scrollToPost(*target);
                return;
            }
            // The post is already in the list, so the map is dropped and the lookup below finds
            // the loaded one.
            _d.initialPost->set(std::nullopt);
        }
    }
    if (indexOfPost(*target) >= 0) {
        _d.navigateToPost->set(std::nullopt);
        scrollToPost(*target);
    } else if (_isLoading) {
        // The running load checks again when it completes.
    } else if (_hasMore && _pagesSearched < kPagesSearchedForPost) {
        requestMore();
    } else {
        // Paging on could mean fetching the whole feed: the post is asked for by its id.
        launchGuarded(fetchPostAndNavigate(*target), QStringLiteral("world feed post"));
    }
}

void WorldFeedPager::scrollToPost(qint64 postId)
{
    // The index is looked up only when the call runs, because the list may change before then; a
    // post gone by that time is ignored.
    afterThisTurn([this, postId] {
        const int index = indexOfPost(postId);
        if (index >= 0)
            showPage(index);
    });
}

QCoro::Task<> WorldFeedPager::fetchPostAndNavigate(qint64 postId)
{
    // Checks repeated while this post is being fetched start no second request; a different id is
    // still fetched.
    if (_fetchingPostId == postId)
        co_return;
    _fetchingPostId = postId;
    const QPointer<WorldFeedPager> self(this);
    std::optional<QString> failure;
    try {
        const QVariantMap post = co_await _d.repository->getPostById(postId);
        if (!self)
            co_return;
        // The map goes in before the id, so a check prompted by the id finds the whole post
        // waiting.
        _d.initialPost->set(post);
        _d.navigateToPost->set(postId);
        checkNavigateToPost();
    } catch (...) {
        // The failure is only noted here, since the pager may be gone; it is reported after the
        // check below.
        failure = describeException(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        qCWarning(lcWorldFeed).noquote() << QStringLiteral("World feed post fetch failed: ") + *failure;
        // Without this, the next finished load would take up the failed request again.
        _d.navigateToPost->set(std::nullopt);
        if (_d.showError)
            _d.showError(QStringLiteral("Could not open post"));
    }
    // A fetch for another post may have taken over the field meanwhile, and its mark must stay.
    if (_fetchingPostId == postId)
        _fetchingPostId.reset();
}

QCoro::Task<> WorldFeedPager::openPostFromShareCode(QString code)
{
    const QPointer<WorldFeedPager> self(this);
    std::optional<QString> failure;
    try {
        const QVariantMap post = co_await _d.repository->getPostByShareCode(code);
        if (!self)
            co_return;
        // An answer without a positive id opens nothing; the code is still cleared below.
        if (const std::optional<qint64> id = WorldPost::id(post); id && *id > 0) {
            _d.initialPost->set(post);
            _d.navigateToPost->set(*id);
        }
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!self)
        co_return;
    // Cleared after success and failure alike, so the code is not resolved again when the feed
    // next starts.
    _d.navigateToPostSlug->set(std::nullopt);
    if (failure) {
        qCWarning(lcWorldFeed).noquote() << QStringLiteral("World share code resolve failed: ") + *failure;
        if (_d.showError)
            _d.showError(QStringLiteral("Could not open post: ") + *failure);
        co_return;
    }
    // The change of navigateToPost may have scheduled a check as well; whichever runs second finds
    // the request served and returns.
    afterThisTurn([this] { checkNavigateToPost(); });
}

// Runs `work` from the event loop once the current call chain has returned, so code that sets
// several cells in a row finishes first. With `this` as the timer's context, the call is dropped
// if the pager is destroyed before it, which is why the lambdas may capture `this`.
void WorldFeedPager::afterThisTurn(std::function<void()> work)
{
    QTimer::singleShot(0, this, std::move(work));
}
