#pragma once

#include "core/providers/state_cell.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class ApiService;

// The client of the service's world-feed endpoints. Posts are never parsed into records: each
// answer travels on as the server's string-keyed map (keys read where they are needed, see
// world_post.h). Stateless and cacheless, so calls may overlap. Transport failures and refused
// statuses pass unchanged as ApiException; an answer of the wrong shape is a JsonFormatException
// ("Post not found" for a post that is not there). UI thread.
class WorldFeedRepository {
public:
    explicit WorldFeedRepository(ApiService &api) : _api(api) {}

    // The page object: "data" (the posts) and "pagination". An empty query is no query.
    [[nodiscard]] QCoro::Task<QVariantMap> getFeed(int page, std::optional<QString> query = std::nullopt);
    // The post under "data", or the whole answer when it is the post itself.
    [[nodiscard]] QCoro::Task<QVariantMap> getPostById(qint64 postId);
    // The post under "data"; the code travels as one percent-encoded path segment.
    [[nodiscard]] QCoro::Task<QVariantMap> getPostByShareCode(QString code);
    // Likes or unlikes (the service toggles); the answer is not read.
    [[nodiscard]] QCoro::Task<> likePost(qint64 postId);
    [[nodiscard]] QCoro::Task<QVariantMap> getComments(qint64 postId);
    [[nodiscard]] QCoro::Task<QVariantMap> addComment(qint64 postId, QString comment);
    // The post's public link. A post the service gives no link for fails ("This post has no share
    // link"), so that no dead link is ever shared or copied.
    [[nodiscard]] QCoro::Task<QString> getShareUrl(qint64 postId);
    // Counts a share; never fails, since a share must not read as failed because counting it did.
    [[nodiscard]] QCoro::Task<> recordShare(qint64 postId);
    // The object under "data"; empty (nothing to ask) when there is none.
    [[nodiscard]] QCoro::Task<QVariantMap> getInterests();
    [[nodiscard]] QCoro::Task<> saveInterests(QStringList interests, bool skip);

private:
    ApiService &_api;
};

// The one repository, built around the program's REST client (composed by the app).
extern const Provider<WorldFeedRepository> worldFeedRepositoryProvider;
// Bumped by the composer after each successful upload; the feed reloads from page 1 on a change.
extern const Provider<StateCell<int>> worldFeedRefreshNonceProvider;
// True while a new post uploads in the background; the feed's header shows it.
extern const Provider<StateCell<bool>> worldPostPendingProvider;
// How much of that upload has been sent, 0 to 100; -1 while not known (before the first bytes
// go, or with no upload).
extern const Provider<StateCell<int>> worldPostUploadPercentProvider;
