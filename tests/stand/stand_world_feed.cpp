/*
 * Builds the seeded feed, and finds or adds posts in one list kept newest first. seedOnce() makes
 * its posts through add(), so ids, share codes and order follow a single rule, and then replaces
 * the creation time and fills in media, tags, likes and comments. The content follows from the
 * loop index, so fresh feeds differ only in their times. byId() and byShareCode() scan the list
 * and return pointers into it, which a later add() can make invalid.
 */
#include "stand_world_feed.h"

#include <algorithm>

namespace {

const char *const kFeedCaptions[] = {
    "Morning light over the harbour #sunrise", "Street food tour, part two", "@ben look at this view",
    "Three colours of the market #market #colour", "Weekend hike with friends", "",
    "New studio setup #music", "Rainy day reading list", "Football under the lights #sport",
};
const char *const kFeedTags[][2] = {{"travel", "city"}, {"food", ""}, {"", ""}, {"market", "colour"}, {"outdoors", "hike"},
                                    {"", ""},           {"music", "studio"}, {"books", ""}, {"sport", "football"}};
const char *const kFeedComments[] = {"Love this!", "Where is this? I need to go there next month.", "The colours are unreal 🔥",
                                     "Saving this one for later", "Haha, I was there last weekend too"};

} // namespace

void StandWorldFeed::seedOnce()
{
    // Sets the flag and reads its old value in one step, so a second call adds nothing, even if
    // the posts were cleared in between.
    if (std::exchange(seeded, true))
        return;
    catalog = {{"music", "Music"},   {"sport", "Sport"}, {"travel", "Travel"}, {"food", "Food"},
               {"tech", "Technology"}, {"art", "Art"},   {"fashion", "Fashion"}, {"comedy", "Comedy"}};
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-3);
    // Seeded oldest first, so the newest (the highest id) leads the feed.
    for (int i = 0; i < kSeeded; ++i) {
        const qint64 creator = 1 + (i % 3);
        const int kind = i % 9;
        // Video is decided first and wins: index 23 fits both patterns (23 % 6 is 5, 23 % 5 is 3)
        // and becomes a video, while index 3 becomes a gallery.
        const bool video = i % 6 == 5;
        const bool gallery = !video && i % 5 == 3;
        Post &post = add(creator, video ? QStringLiteral("video") : QStringLiteral("image"), QString::fromUtf8(kFeedCaptions[kind]));
        // Replaces the time set by add(). The posts lie an hour apart, so the last one, index 59,
        // is 13 hours old at seeding and later posts are newer.
        post.createdAt = start.addSecs(i * 3600);
        const QString name = QStringLiteral("wf%1").arg(post.id);
        if (video) {
            post.mediaUrl = QStringLiteral("storage/chat/%1.mp4").arg(name);
            post.thumbnailUrl = QStringLiteral("storage/chat/%1_poster.jpg").arg(name);
        } else if (gallery) {
            for (int image = 1; image <= 3; ++image)
                post.mediaUrls.append(QStringLiteral("storage/chat/%1_%2.jpg").arg(name).arg(image));
            post.thumbnailUrl = post.mediaUrls.first();
        } else {
            post.mediaUrl = QStringLiteral("storage/chat/%1.jpg").arg(name);
        }
        // An empty string marks an unused tag slot and is skipped.
        for (const char *tag : kFeedTags[kind])
            if (*tag)
                post.tags.append(QString::fromUtf8(tag));
        // A few likes and comments from the other two users.
        for (qint64 user = 1; user <= 3; ++user)
            if (user != creator && (i + user) % 4 == 0)
                post.likedBy.insert(user);
        // Every fourth post has a short thread (kept oldest first, answered newest first).
        if (i % 4 == 1)
            for (int c = 0; c <= i % 5; ++c)
                post.comments.append({++lastCommentId, 1 + ((i + c + 1) % 3), QString::fromUtf8(kFeedComments[(i + c) % 5]),
                                      post.createdAt.addSecs(600 + c * 2400)});
        if (post.id == kPostWithoutLink)
            post.shareCode.clear();
    }
}

StandWorldFeed::Post *StandWorldFeed::byId(qint64 id)
{
    const auto it = std::find_if(posts.begin(), posts.end(), [id](const Post &p) { return p.id == id; });
    return it == posts.end() ? nullptr : &*it;
}

StandWorldFeed::Post *StandWorldFeed::byShareCode(const QString &code)
{
    // A post without a link has an empty code, so an empty search would otherwise find it.
    if (code.isEmpty())
        return nullptr;
    const auto it = std::find_if(posts.begin(), posts.end(), [&code](const Post &p) { return p.shareCode == code; });
    return it == posts.end() ? nullptr : &*it;
}

StandWorldFeed::Post &StandWorldFeed::add(qint64 userId, const QString &type, const QString &caption)
{
    Post post;
    post.id = ++lastId;
    post.creatorId = userId;
    post.type = type;
    post.caption = caption;
    // The id in base 36 between two fixed letters: 1001 is "rt", which gives "prtk".
    post.shareCode = QStringLiteral("p%1k").arg(post.id, 0, 36);
    post.createdAt = QDateTime::currentDateTimeUtc();
    // Prepending keeps the list newest first; the reference returned below points at the stored
    // copy, not at the local post.
    posts.prepend(post);
    return posts.first();
}
