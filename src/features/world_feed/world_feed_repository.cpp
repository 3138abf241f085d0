/*
 * Each call sends one request through the API service, waits for it and hands back part of the
 * JSON answer as a map. Two helpers do the shape checks: one insists on an object and throws
 * otherwise, the other looks for an object under "data" and reports its absence, leaving each
 * caller to decide what that means. Nothing is kept between calls, and the service reference must
 * stay valid until a call's task has finished.
 */
#include "features/world_feed/world_feed_repository.h"

#include "core/api/api_service.h"
#include "core/json/json_reader.h"
#include "features/world_feed/world_feed_log.h"

Q_LOGGING_CATEGORY(lcWorldFeed, "corvessa.world_feed")

const Provider<StateCell<int>> worldFeedRefreshNonceProvider = stateProvider<int>("worldFeedRefreshNonceProvider", 0);
const Provider<StateCell<bool>> worldPostPendingProvider = stateProvider<bool>("worldPostPendingProvider", false);
const Provider<StateCell<int>> worldPostUploadPercentProvider = stateProvider<int>("worldPostUploadPercentProvider", -1);

namespace {

// Throws instead of returning an empty map, so a malformed answer can't pass for an object without
// keys.
QVariantMap worldAnswerObject(const QJsonValue &body)
{
    if (!body.isObject())
        throw JsonFormatException(QStringLiteral("the answer is a %1, not an object").arg(Json::kindName(body)));
    return body.toObject().toVariantMap();
}

// The object under "data" of an object answer; none when there is no such object.
std::optional<QVariantMap> worldDataObject(const QJsonValue &body)
{
    if (!body.isObject())
        return std::nullopt;
    const QJsonValue inner = body.toObject().value(QStringLiteral("data"));
    // A missing "data", a null and a list all count as none, because only an object passes this
    // test.
    return inner.isObject() ? std::optional<QVariantMap>(inner.toObject().toVariantMap()) : std::nullopt;
}

} // namespace

QCoro::Task<QVariantMap> WorldFeedRepository::getFeed(int page, std::optional<QString> query)
{
    const ApiResponse response = co_await _api.getWorldFeedPosts(page, std::move(query));
    co_return worldAnswerObject(response.data);
}

QCoro::Task<QVariantMap> WorldFeedRepository::getPostById(qint64 postId)
{
    const ApiResponse response = co_await _api.getWorldFeedPost(postId);
    // The wrapped form is tried first; an answer such as {"id": 5} has no "data" object and is
    // returned whole below.
    if (std::optional<QVariantMap> post = worldDataObject(response.data))
        co_return *post;
    if (!response.data.isObject())
        throw CorvessaException(QStringLiteral("Post not found"));
    co_return response.data.toObject().toVariantMap();
}

QCoro::Task<QVariantMap> WorldFeedRepository::getPostByShareCode(QString code)
{
    const ApiResponse response = co_await _api.getWorldFeedPostByShareCode(std::move(code));
    std::optional<QVariantMap> post = worldDataObject(response.data);
    // Stricter than the lookup by id: a bare post without "data" counts as not found here.
    if (!post)
        throw CorvessaException(QStringLiteral("Post not found"));
    co_return *post;
}

QCoro::Task<> WorldFeedRepository::likePost(qint64 postId)
{
    co_await _api.likeWorldFeedPost(postId);
}

QCoro::Task<QVariantMap> WorldFeedRepository::getComments(qint64 postId)
{
    const ApiResponse response = co_await _api.getWorldFeedPostComments(postId);
    co_return worldAnswerObject(response.data);
}

QCoro::Task<QVariantMap> WorldFeedRepository::addComment(qint64 postId, QString comment)
{
    const ApiResponse response = co_await _api.addWorldFeedComment(postId, std::move(comment));
    QJsonValue chosen = response.data;
    if (response.data.isObject()) {
        const QJsonValue inner = response.data.toObject().value(QStringLiteral("data"));
        // {"data": {"id": 7}} gives the inner object, while {"id": 7} is taken whole. A "data" of
        // another kind, such as a list, is still chosen and then fails the object check.
        if (!inner.isUndefined() && !inner.isNull())
            chosen = inner;
    }
    co_return worldAnswerObject(chosen);
}

QCoro::Task<QString> WorldFeedRepository::getShareUrl(qint64 postId)
{
    const ApiResponse response = co_await _api.getWorldFeedPostShareUrl(postId);
    // An answer that isn't an object becomes a null value, so it ends in the same "no share link"
    // error as a missing key.
    const QJsonValue url = response.data.isObject() ? response.data.toObject().value(QStringLiteral("share_url")) : QJsonValue();
    if (url.isUndefined() || url.isNull())
        throw CorvessaException(QStringLiteral("This post has no share link"));
    if (!url.isString())
        throw JsonFormatException(QStringLiteral("\"share_url\" is a %1, not a text").arg(Json::kindName(url)));
    // Trimming serves only this blank test; the link is returned exactly as it was sent.
    if (url.toString().trimmed().isEmpty())
        throw CorvessaException(QStringLiteral("This post has no share link"));
    co_return url.toString();
}

QCoro::Task<> WorldFeedRepository::recordShare(qint64 postId)
{
    try {
        // The await has to sit inside the try, since a failed request throws when the task
        // resumes; the failure then goes no further than the debug log.
        co_await _api.recordWorldFeedPostShare(postId);
    } catch (...) {
        qCDebug(lcWorldFeed).noquote() << QStringLiteral("Share not recorded: ") + describeException(std::current_exception());
    }
}

QCoro::Task<QVariantMap> WorldFeedRepository::getInterests()
{
    const ApiResponse response = co_await _api.getWorldFeedInterests();
    co_return worldDataObject(response.data).value_or(QVariantMap());
}

QCoro::Task<> WorldFeedRepository::saveInterests(QStringList interests, bool skip)
{
    co_await _api.saveWorldFeedInterests(std::move(interests), skip);
}
