// The world feed: the pages of posts (with their failures scripted by tests), single posts by id
// and by share code, likes per user, comments, shares and their links, uploads (served back under
// /storage/world-feed/<id>) and each user's interests. "world-post" posts a photo for a user.
#include "stand_chat_access.h"
#include "stand_control.h"
#include "stand_json.h"
#include "stand_media.h"
#include "stand_server.h"

#include <QJsonArray>

namespace {

using namespace StandJson;
using FeedPost = StandWorldFeed::Post;

// Handlers reach the feed through here so that it is seeded before its first read or write. The
// reference points into the live world, so a change made through it is what the next request sees.
StandWorldFeed &feedOf(StandServer &s)
{
    s.world().worldFeed.seedOnce();
    return s.world().worldFeed;
}

// An id with no user behind it still gives a full object, named "Unknown" with a null phone, so a
// post or comment can be shown even when its author cannot be found.
QJsonObject feedUserJson(StandServer &s, qint64 userId)
{
    const auto user = s.world().userById(userId);
    return {{"id", userId},
            {"name", user ? user->name : QStringLiteral("Unknown")},
            {"avatar_url", QJsonValue()},
            {"phone", user ? QJsonValue(user->phone) : QJsonValue()},
            {"online", false},
            {"last_seen_at", QJsonValue()}};
}

// The service hands its files out as absolute addresses on its own origin.
QJsonValue feedFileUrl(StandServer &s, const QString &path)
{
    // Stored paths carry no leading slash because one is added here: "storage/world-feed/7"
    // becomes the origin followed by "/storage/world-feed/7". An empty path becomes null rather
    // than the bare origin.
    return path.isEmpty() ? QJsonValue() : QJsonValue(s.origin() + u'/' + path);
}

// Builds the post as one viewer sees it: only "is_liked" depends on `viewer`, the counts being the
// same for everyone. An empty caption or file path is sent as null, while "media_urls" and
// "share_code" are left out altogether when the post has none.
QJsonObject feedPostJson(StandServer &s, const FeedPost &post, qint64 viewer)
{
    QJsonObject json{{"id", post.id},
                     {"type", post.type},
                     {"caption", post.caption.isEmpty() ? QJsonValue() : QJsonValue(post.caption)},
                     {"media_url", feedFileUrl(s, post.mediaUrl)},
                     {"thumbnail_url", feedFileUrl(s, post.thumbnailUrl)},
                     {"likes_count", post.likedBy.size()},
                     {"comments_count", post.comments.size()},
                     {"shares_count", post.shares},
                     {"is_liked", post.likedBy.contains(viewer)},
                     {"tags", QJsonArray::fromStringList(post.tags)},
                     {"creator", feedUserJson(s, post.creatorId)},
                     {"created_at", post.createdAt.toString(Qt::ISODate)}};
    if (!post.mediaUrls.isEmpty()) {
        QJsonArray gallery;
        for (const QString &path : post.mediaUrls)
            gallery.append(feedFileUrl(s, path));
        json.insert("media_urls", gallery);
    }
    if (!post.shareCode.isEmpty())
        json.insert("share_code", post.shareCode);
    return json;
}

QJsonObject feedCommentJson(StandServer &s, const StandWorldFeed::Comment &comment)
{
    // Starts from the same user object a post's creator gets and adds "avatar_path", a key that
    // only comment authors carry.
    QJsonObject user = feedUserJson(s, comment.userId);
    user.insert("avatar_path", QJsonValue());
    return {{"id", comment.id}, {"user", user}, {"comment", comment.text}, {"created_at", comment.at.toString(Qt::ISODate)}};
}

bool feedMatches(const FeedPost &post, const QString &query)
{
    // An empty query matches every post, which is how the plain feed and the search share one
    // route. Otherwise a part of the caption or of a single tag is enough, in either case: "sun"
    // finds the tag "Sunset".
    if (query.isEmpty() || post.caption.contains(query, Qt::CaseInsensitive))
        return true;
    return std::any_of(post.tags.cbegin(), post.tags.cend(), [&query](const QString &tag) { return tag.contains(query, Qt::CaseInsensitive); });
}

// The common frame of the routes that work on one post by id: it finds the caller, then the post,
// and runs `act` only when both are there. `act` gets the stored post itself, not a copy, so what
// it changes stays changed.
StandResponse withFeedPost(StandServer &s, const StandRequest &r, const std::function<StandResponse(qint64 user, FeedPost &post)> &act)
{
    return StandChatAccess::withCaller(s, r, [&](qint64 user) {
        FeedPost *post = feedOf(s).byId(id(r));
        if (!post)
            return StandResponse::error(404, QStringLiteral("Post not found"));
        return act(user, *post);
    });
}

StandResponse feedPage(StandServer &s, const StandRequest &r)
{
    return StandChatAccess::withCaller(s, r, [&](qint64 user) {
        StandWorldFeed &feed = feedOf(s);
        // A missing or unreadable page number reads as 0 and a negative one stays below 1; both
        // are raised to page 1.
        const int page = std::max(1, r.query.queryItemValue(QStringLiteral("page")).toInt());
        // Checked before the search is looked at, so a failing page fails for any query. The page
        // stays in the set here, and asking again fails again until something else takes it out.
        if (feed.failingPages.contains(page))
            return StandResponse::error(500, QStringLiteral("Server error"));
        const QString query = r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
        // Holds pointers into the feed's own list, which is fine only while nothing adds or
        // removes posts before the answer is built.
        QList<const FeedPost *> matching;
        for (const FeedPost &post : feed.posts)
            if (feedMatches(post, query))
                matching.append(&post);
        // Rounds up, so a part-filled page counts: with 10 posts a page, 21 matches give (21 + 9)
        // / 10 = 3 pages. No matches still give 1, not 0.
        const int lastPage = std::max<int>(1, static_cast<int>((matching.size() + StandWorldFeed::kPageSize - 1) / StandWorldFeed::kPageSize));
        QJsonArray data;
        // The upper bound is cut to the number of matches. A page past the last one starts beyond
        // that bound, so it answers with an empty list and the true "last_page" instead of an
        // error.
        for (qsizetype i = (page - 1) * StandWorldFeed::kPageSize; i < std::min<qsizetype>(matching.size(), page * StandWorldFeed::kPageSize); ++i)
            data.append(feedPostJson(s, *matching.at(i), user));
        return StandResponse::json(QJsonObject{{"data", data},
                                               {"pagination", QJsonObject{{"current_page", page}, {"last_page", lastPage},
                                                                          {"per_page", StandWorldFeed::kPageSize},
                                                                          {"total", matching.size()}}}});
    });
}

StandResponse createFeedPost(StandServer &s, const StandRequest &r)
{
    return StandChatAccess::withCaller(s, r, [&](qint64 user) {
        // A body that is not multipart gets the same answer as a form without a file, and is
        // turned away before parsing.
        if (!r.header("content-type").startsWith("multipart/form-data"))
            return StandResponse::error(422, QStringLiteral("The media field is required."));
        const StandChatAccess::FormData form = StandChatAccess::parseForm(r);
        const StandChatAccess::FormData::File media = form.files.value(QStringLiteral("media"));
        if (media.bytes.isEmpty())
            return StandResponse::error(422, QStringLiteral("The media field is required."));
        // Only the part's declared content type decides between video and image; the bytes are not
        // examined, and anything not "video/…" is posted as an image.
        const bool video = media.contentType.startsWith(QLatin1String("video/"));
        FeedPost &post = feedOf(s).add(user, video ? QStringLiteral("video") : QStringLiteral("image"), form.value(QStringLiteral("caption")));
        post.media = media.bytes;
        post.mediaType = media.contentType;
        // Set after `add` because the path contains the new post's id. It must keep matching the
        // "/storage/world-feed/{id}" route below, which serves these bytes.
        post.mediaUrl = QStringLiteral("storage/world-feed/%1").arg(post.id);
        Q_EMIT s.worldChanged();
        return data(feedPostJson(s, post, user), 201);
    });
}

// Registers every feed route. The handlers keep a reference to the server and run long after this
// returns, so the server must outlive them.
void installWorldFeedRoutes(StandServer &s)
{
    const QString get = QStringLiteral("GET"), postMethod = QStringLiteral("POST");

    s.api(get, "/world-feed/posts", [&s](const StandRequest &r) { return feedPage(s, r); });
    s.api(postMethod, "/world-feed/posts", [&s](const StandRequest &r) { return createFeedPost(s, r); });
    s.api(get, "/world-feed/posts/{id}", [&s](const StandRequest &r) {
        return withFeedPost(s, r, [&](qint64 user, FeedPost &post) { return data(feedPostJson(s, post, user)); });
    });
    s.api(get, "/world-feed/posts/by-share/{code}", [&s](const StandRequest &r) {
        return StandChatAccess::withCaller(s, r, [&](qint64 user) {
            // A share code leads to the same post object as the id does, so a client can read both
            // answers alike.
            const FeedPost *post = feedOf(s).byShareCode(r.params.value(QStringLiteral("code")));
            return post ? data(feedPostJson(s, *post, user)) : StandResponse::error(404, QStringLiteral("Post not found"));
        });
    });
    s.api(postMethod, "/world-feed/posts/{id}/like", [&s](const StandRequest &r) {
        return withFeedPost(s, r, [](qint64 user, FeedPost &post) {
            // One route both likes and unlikes: the new state is worked out before the set
            // changes, then reported. A user counts once at most, so two calls in a row bring the
            // count back to where it was.
            const bool liked = !post.likedBy.contains(user);
            if (liked)
                post.likedBy.insert(user);
            else
                post.likedBy.remove(user);
            return data(QJsonObject{{"post_id", post.id}, {"liked", liked}, {"likes_count", post.likedBy.size()}});
        });
    });
    s.api(get, "/world-feed/posts/{id}/share-url", [&s](const StandRequest &r) {
        return withFeedPost(s, r, [&s](qint64, FeedPost &post) {
            // A post without a code is not an error: the answer succeeds with a null "share_url".
            // With the code "abc" the link ends in "/wf/abc", and "abc" is what the by-share route
            // looks up.
            if (post.shareCode.isEmpty())
                return StandResponse::json(QJsonObject{{"share_url", QJsonValue()}});
            return StandResponse::json(QJsonObject{{"share_url", s.origin() + QStringLiteral("/wf/") + post.shareCode}});
        });
    });
    s.api(postMethod, "/world-feed/posts/{id}/share", [&s](const StandRequest &r) {
        return withFeedPost(s, r, [](qint64, FeedPost &post) {
            // Counts calls, not people: the same user sharing twice adds 2.
            ++post.shares;
            return data(QJsonObject{{"post_id", post.id}, {"shares_count", post.shares}});
        });
    });
    s.api(get, "/world-feed/posts/{id}/comments", [&s](const StandRequest &r) {
        return withFeedPost(s, r, [&s](qint64, FeedPost &post) {
            // Newest first, as the service pages them.
            QJsonArray comments;
            for (auto it = post.comments.crbegin(); it != post.comments.crend(); ++it)
                comments.append(feedCommentJson(s, *it));
            // All comments go out at once as page 1 of 1, whatever page was asked for.
            return data(QJsonObject{{"data", comments}, {"current_page", 1}, {"last_page", 1}, {"total", comments.size()}});
        });
    });
    s.api(postMethod, "/world-feed/posts/{id}/comments", [&s](const StandRequest &r) {
        return withFeedPost(s, r, [&](qint64 user, FeedPost &post) {
            const QString text = r.json().value("comment").toString().trimmed();
            // Tested after trimming, so a comment of spaces is refused, and before the counter
            // moves, so a refusal uses up no id.
            if (text.isEmpty())
                return StandResponse::error(422, QStringLiteral("The comment field is required."));
            // One counter numbers the comments of all posts. Reading the world directly is fine
            // here because withFeedPost has already gone through feedOf, which seeds the feed.
            post.comments.append({++s.world().worldFeed.lastCommentId, user, text, QDateTime::currentDateTimeUtc()});
            return data(feedCommentJson(s, post.comments.last()), 201);
        });
    });
    s.api(get, "/world-feed/interests", [&s](const StandRequest &r) {
        return StandChatAccess::withCaller(s, r, [&](qint64 user) {
            StandWorldFeed &feed = feedOf(s);
            QJsonArray catalog;
            for (const StandWorldFeed::Topic &topic : feed.catalog)
                catalog.append(QJsonObject{{"id", topic.id}, {"label", topic.label}});
            // Onboarding depends on whether the user has an entry at all, not on what it holds:
            // someone who skipped has an empty selection yet is not asked again.
            return data(QJsonObject{{"needs_onboarding", !feed.interests.contains(user)},
                                    {"catalog", catalog},
                                    {"min_required", feed.minRequired},
                                    {"selected", QJsonArray::fromStringList(feed.interests.value(user))}});
        });
    });
    s.api(postMethod, "/world-feed/interests", [&s](const StandRequest &r) {
        return StandChatAccess::withCaller(s, r, [&](qint64 user) {
            StandWorldFeed &feed = feedOf(s);
            const QJsonObject body = r.json();
            const bool skip = body.value("skip").toBool();
            QStringList chosen;
            // Keeps only topics the catalog knows and drops the rest without an error. Going
            // through a variant lets an id sent as a number match its text form.
            for (const QJsonValue &entry : body.value("interests").toArray())
                if (const QString topic = entry.toVariant().toString();
                    std::any_of(feed.catalog.cbegin(), feed.catalog.cend(), [&topic](const StandWorldFeed::Topic &t) { return t.id == topic; }))
                    chosen.append(topic);
            // Counts what survived the catalog check: with a minimum of 3, three topics of which
            // one is unknown leave 2 and are refused. Skipping lifts the minimum.
            if (!skip && chosen.size() < feed.minRequired)
                return StandResponse::error(422, QStringLiteral("Choose at least %1 interests.").arg(feed.minRequired));
            // Replaces any earlier selection. It is stored on a skip too, since the entry itself
            // is what ends onboarding.
            feed.interests.insert(user, chosen);
            return data(QJsonObject{{"selected", QJsonArray::fromStringList(chosen)}, {"skipped", skip}});
        });
    });
    // Serves what createFeedPost stored, with the content type the upload declared. Posts made by
    // "world-post" hold no bytes and get the 404 here; their picture has a "storage/chat/" path
    // instead.
    s.route(get, QStringLiteral("/storage/world-feed/{id}"), [&s](const StandRequest &r) {
        const FeedPost *post = feedOf(s).byId(id(r));
        if (!post || post->media.isEmpty())
            return StandResponse::error(404, QStringLiteral("File not found"));
        return StandMedia::fileResponse(r, post->media, post->mediaType.toUtf8());
    });
}

StandRouteModule worldFeedRoutes(installWorldFeedRoutes);

StandControlAnswer worldPostCommand(StandServer &s, const QStringList &args)
{
    // "world-post [user] <text>": Ben (user 2) unless a known user id comes first.
    bool ok = false;
    qint64 user = args.value(0).toLongLong(&ok);
    QStringList words = args;
    // The first word is taken as a user only if it is a number and that user exists. "3 hello"
    // posts "hello" for user 3 if there is one; "99 bottles" with no user 99 posts the whole text
    // for user 2. A lone known id leaves no text and is refused.
    if (ok && s.world().userById(user))
        words.removeFirst();
    else
        user = 2;
    const QString text = words.join(u' ').trimmed();
    if (text.isEmpty())
        return StandControlAnswer::refused(QStringLiteral("usage: world-post [user] <text>"));
    FeedPost &post = feedOf(s).add(user, QStringLiteral("image"), text);
    post.mediaUrl = QStringLiteral("storage/chat/wf%1.jpg").arg(post.id);
    Q_EMIT s.worldChanged();
    return StandControlAnswer::done(QStringLiteral("world post %1 posted for user %2").arg(post.id).arg(user));
}

StandControlCommand worldPostControl(QStringLiteral("world-post"), QStringLiteral("[user] <text>"),
                                     QStringLiteral("the user (Ben unless named) posts a photo to the world feed"), worldPostCommand);

} // namespace
