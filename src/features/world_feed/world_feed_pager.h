#pragma once

#include "core/providers/state_cell.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class VideoPlayback;
class VideoPlaybackFactory;
class WorldFeedRepository;

// The state of the world feed's pager: the posts held (the screen's own copies, changed in place
// by likes and comment counts), the paging through the feed, the page shown, the header's
// visibility and the video players. A player belongs to a post (by its page key), never to a
// position, so a reload or a post put in front cannot hand a player or a like to another post;
// only the current page and its neighbours keep theirs. It opens the post a link asks for (by id
// or share code, read at open and on every change), reloads from page 1 when the refresh nonce
// changes, and drops every answer that arrives after a reload started. UI thread only; what
// `Deps` points to outlives the pager.
class WorldFeedPager : public QObject {
    Q_OBJECT
public:
    struct Deps {
        WorldFeedRepository *repository = nullptr;
        VideoPlaybackFactory *videos = nullptr;
        QString baseUrl; // the API base the storage paths resolve against
        StateCell<int> *refreshNonce = nullptr;
        StateCell<std::optional<qint64>> *navigateToPost = nullptr;
        StateCell<std::optional<QString>> *navigateToPostSlug = nullptr;
        StateCell<std::optional<QVariantMap>> *initialPost = nullptr;
        // An error toast; may be empty.
        std::function<void(const QString &message)> showError;
    };

    // A requested post not among the pages this many pages in is fetched by its id instead.
    static constexpr int kPagesSearchedForPost = 3;
    // The next page is asked for when the page shown is this close to the last held post.
    static constexpr int kPrefetchDistance = 3;

    explicit WorldFeedPager(Deps deps, QObject *parent = nullptr);
    ~WorldFeedPager() override;

    // Loads page 1 and takes up any post a link asked for before the feed opened.
    void start();

    [[nodiscard]] const QList<QVariantMap> &posts() const { return _posts; }
    [[nodiscard]] int currentIndex() const { return _currentIndex; }
    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] bool hasMore() const { return _hasMore; }
    [[nodiscard]] int nextPage() const { return _currentPage; }
    [[nodiscard]] bool headerVisible() const { return _headerVisible; }
    // The text of the last failed page load while nothing is held; empty otherwise.
    [[nodiscard]] const QString &loadError() const { return _loadError; }
    // The post's stable key: "world_post_<id>", or "world_post_i<index>" for one without an id.
    [[nodiscard]] QString pageKey(int index) const;
    // The player of the page, when one was made; null otherwise.
    [[nodiscard]] VideoPlayback *player(int index) const;
    [[nodiscard]] bool playerReady(int index) const;
    // How far the page's video has played, as its player last said.
    [[nodiscard]] qint64 positionMs(int index) const;
    [[nodiscard]] int playerCount() const { return static_cast<int>(_players.size()); }

    // The page-change routine: header rule, pause every player, the current video, prefetch.
    void showPage(int index);
    // One step by the wheel or the keyboard, never past the held posts.
    void step(int direction);
    void showHeader();
    // Drops everything and loads page 1 (also the error state's "Retry").
    void reload();
    // Asks the service to toggle the like, then flips the post's flag and count; a post gone
    // meanwhile (a reload) is left alone. Nothing for a post without an id.
    void toggleLike(qint64 postId);
    void setCommentsCount(qint64 postId, qint64 count);
    // Pauses a playing video and plays a paused one.
    void togglePlayback(int index);

Q_SIGNALS:
    // Something shown changed: posts, paging, the page, the header or a player.
    void changed();
    // A player has a new frame to paint.
    void frameChanged();

private:
    struct PlayerSlot {
        std::unique_ptr<VideoPlayback> player;
        bool ready = false;
        bool paused = false; // paused by the feed or the user
        qint64 positionMs = 0;
    };

    [[nodiscard]] QCoro::Task<> loadPosts();
    void requestMore();
    void initializePlayer(int index);
    void pauseAllVideos();
    void releaseFarPlayers();
    void disposePlayers();
    void retirePlayer(const QString &key);
    [[nodiscard]] int indexOfPost(qint64 postId) const;
    void checkNavigateToPost();
    void scrollToPost(qint64 postId);
    [[nodiscard]] QCoro::Task<> fetchPostAndNavigate(qint64 postId);
    [[nodiscard]] QCoro::Task<> openPostFromShareCode(QString code);
    [[nodiscard]] QCoro::Task<> likeAndApply(qint64 postId);
    void afterThisTurn(std::function<void()> work);

    Deps _d;
    QList<QVariantMap> _posts;
    std::map<QString, PlayerSlot> _players; // by page key
    bool _isLoading = false;
    int _currentPage = 1;
    bool _hasMore = true;
    int _currentIndex = 0;
    bool _headerVisible = true;
    QString _loadError;
    std::optional<qint64> _fetchingPostId;
    // Pages loaded while looking for the requested post; reset when a new post is asked for.
    int _pagesSearched = 0;
    // Bumped by every reload: answers of an older generation are dropped.
    quint64 _generation = 0;
    int _lastNonce = 0;
};
