#include "core/providers/provider_container.h"
#include "features/world_feed/world_post.h"
#include "test_registry.h"
#include "world_feed_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Waits for the answer, so the tests can treat the asynchronous call as a plain value. Leaving out
// the query passes std::nullopt, which the repository sees as a different input from an empty
// text.
QVariantMap feedPageOf(WorldFeedFixture &f, int page, std::optional<QString> query = std::nullopt)
{
    return await(f.repository->getFeed(page, std::move(query)));
}

QList<qint64> idsOfPage(const QVariantMap &page)
{
    QList<qint64> ids;
    // A post without a readable id becomes -1 instead of being left out, so the size of the list
    // still equals the number of posts on the page.
    for (const QVariant &post : page.value(QStringLiteral("data")).toList())
        ids.append(WorldPost::id(post.toMap()).value_or(-1));
    return ids;
}

} // namespace

// The repository against the stand-in's feed: what goes on the wire, what comes back as a post
// map, and the answers of the wrong shape that must fail instead of showing something wrong.
class WorldFeedRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void feedPagesCarryPageAndOnlyANonEmptyQuery_data()
    {
        QTest::addColumn<int>("page");
        // A QVariant rather than a QString, because the table needs three cases: no query at all
        // (an invalid variant), an empty query (a valid variant holding an empty text) and a real
        // one.
        QTest::addColumn<QVariant>("query");
        QTest::addColumn<QString>("sent");
        QTest::newRow("no query") << 1 << QVariant() << "page=1";
        QTest::newRow("empty query") << 1 << QVariant(QString()) << "page=1";
        QTest::newRow("query") << 2 << QVariant(QStringLiteral("sea")) << "page=2&q=sea";
    }
    void feedPagesCarryPageAndOnlyANonEmptyQuery()
    {
        QFETCH(int, page);
        QFETCH(QVariant, query);
        QFETCH(QString, sent);
        WorldFeedFixture f;
        // Tests validity, not emptiness: the "empty query" row must reach the repository as an
        // optional that has a value, so that dropping the empty text is the repository's work and
        // not done here.
        const std::optional<QString> asked = query.isValid() ? std::optional<QString>(query.toString()) : std::nullopt;
        const QVariantMap answer = feedPageOf(f, page, asked);
        // The call has been awaited, so the last logged request is the one just made. The whole
        // query text is compared, which fixes the order of page and q and shows that no bare "q="
        // is sent.
        QCOMPARE(f.requests("GET", "/world-feed/posts").last().query.toString(), sent);
        // The repository hands back the whole answer map, not just the posts; the paging numbers
        // sit beside "data".
        QVERIFY(answer.contains(QStringLiteral("pagination")));
    }

    void theSeededFeedPagesSixtyPostsTenAtATimeNewestFirst()
    {
        WorldFeedFixture f;
        const QVariantMap first = feedPageOf(f, 1);
        QCOMPARE(idsOfPage(first).size(), 10);
        // The sixty seeded ids run from 1060 down to 1001, so with ten on a page the first page
        // opens with 1060 and the sixth closes with 1001.
        QCOMPARE(idsOfPage(first).first(), 1060);
        const QVariantMap pagination = first.value(QStringLiteral("pagination")).toMap();
        QCOMPARE(pagination.value(QStringLiteral("current_page")).toInt(), 1);
        QCOMPARE(pagination.value(QStringLiteral("last_page")).toInt(), 6);
        QCOMPARE(idsOfPage(feedPageOf(f, 6)).last(), 1001);

        // The kinds a user scrolls through: photos, three-image galleries and clips.
        int galleries = 0, videos = 0;
        for (int page = 1; page <= 6; ++page)
            for (const QVariant &post : feedPageOf(f, page).value(QStringLiteral("data")).toList()) {
                // Exactly three resolved image addresses count as a gallery, so a photo with one
                // address adds nothing here.
                galleries += WorldPost::imageUrls(post.toMap(), f.api->baseUrl()).size() == 3 ? 1 : 0;
                videos += WorldPost::isVideo(post.toMap()) ? 1 : 0;
            }
        // Lower bounds, not exact counts, so the seed can gain galleries or clips without breaking
        // this test.
        QVERIFY(galleries >= 3);
        QVERIFY(videos >= 3);
    }

    void aScriptedFailingPageFailsAndTheNextAskSucceedsOnceCleared()
    {
        WorldFeedFixture f;
        // The set holds page numbers, here page 2 alone. It belongs to the server's state, so the
        // same repository can be asked again once it is cleared.
        f.server.world().worldFeed.failingPages.insert(2);
        QVERIFY(!worldFailureOf(f.repository->getFeed(2)).isEmpty());
        f.server.world().worldFeed.failingPages.clear();
        // Ten posts precede page 2, so it starts at 1060 - 10 = 1050. Getting it from the same
        // repository shows that the earlier failure was not kept.
        QCOMPARE(idsOfPage(feedPageOf(f, 2)).first(), 1050);
    }

    void singlePostAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("failure");
        QTest::newRow("under data") << QByteArray(R"({"data":{"id":7,"caption":"x"}})") << qint64(7) << QString();
        QTest::newRow("the post itself") << QByteArray(R"({"id":8,"caption":"x"})") << qint64(8) << QString();
        // "data" counts as the wrapping only when it holds an object. Here it is a text, so the
        // outer object is read as the post and gives 9.
        QTest::newRow("data is a text") << QByteArray(R"({"id":9,"data":"x"})") << qint64(9) << QString();
        QTest::newRow("a list") << QByteArray(R"([{"id":7}])") << qint64(0) << QStringLiteral("Post not found");
    }
    void singlePostAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(qint64, id);
        QFETCH(QString, failure);
        WorldFeedFixture f;
        // The body must go out in its own shape: object() on a document holding an array returns
        // an empty object, so without the choice the "a list" row would send {} and no longer test
        // a list.
        f.answer("GET", "/world-feed/posts/{id}", QJsonDocument::fromJson(body).isArray() ? QJsonValue(QJsonDocument::fromJson(body).array())
                                                                                          : QJsonValue(QJsonDocument::fromJson(body).object()));
        if (!failure.isEmpty()) {
            QCOMPARE(worldFailureOf(f.repository->getPostById(5)), failure);
            return;
        }
        // The call asks for 5 while the bodies carry 7, 8 and 9, so the id compared can only have
        // come from the answer.
        QCOMPARE(WorldPost::id(await(f.repository->getPostById(5))), std::optional<qint64>(id));
    }

    void aShareCodeIsOneEncodedSegmentAndNeedsAPostUnderData()
    {
        WorldFeedFixture f;
        QVERIFY(!worldFailureOf(f.repository->getPostByShareCode(QStringLiteral("a/b c"))).isEmpty());
        // The raw path is compared because a decoded one would hide the difference: the slash must
        // travel as %2F and the space as %20, or "a/b c" would spread over two path segments. The
        // request is logged although the call failed.
        QCOMPARE(f.server.requests().last().rawPath, QStringLiteral("/api/v1/world-feed/posts/by-share/a%2Fb%20c"));

        // A seeded code is "p", the post id in base 36, then "k". For 1042 = 28 * 36 + 34 the
        // digits are s and y, giving "psyk".
        const QVariantMap byCode = await(f.repository->getPostByShareCode(QStringLiteral("p") + QString::number(1042, 36) + u'k'));
        QCOMPARE(WorldPost::id(byCode), std::optional<qint64>(1042));

        // Stricter than getPostById, which accepts a bare post: this body has an id and a caption
        // but no "data", and is refused.
        f.answer("GET", "/world-feed/posts/by-share/{code}", QJsonObject{{"id", 5}, {"caption", "looks like a post"}});
        QCOMPARE(worldFailureOf(f.repository->getPostByShareCode(QStringLiteral("x"))), QStringLiteral("Post not found"));
    }

    // A post without a public link is never shared with a made-up one.
    void shareLinks()
    {
        WorldFeedFixture f;
        // The link hangs off the server's origin, outside /api/v1, and ends in the share code,
        // "/wf/psyk" for this post.
        QCOMPARE(await(f.repository->getShareUrl(1042)), f.server.origin() + QStringLiteral("/wf/p") + QString::number(1042, 36) + u'k');
        QCOMPARE(worldFailureOf(f.repository->getShareUrl(StandWorldFeed::kPostWithoutLink)), QStringLiteral("This post has no share link"));
        // An answer lacking the address reads the same as a post that has no link, while a number
        // in its place, tried below, gives a message about the wrong type.
        f.answer("GET", "/world-feed/posts/{id}/share-url", QJsonObject{});
        QCOMPARE(worldFailureOf(f.repository->getShareUrl(1042)), QStringLiteral("This post has no share link"));
        f.answer("GET", "/world-feed/posts/{id}/share-url", QJsonObject{{"share_url", 5}});
        QVERIFY(worldFailureOf(f.repository->getShareUrl(1042)).contains(QStringLiteral("not a text")));
    }

    void likesAreKeptPerUserAndToggle()
    {
        WorldFeedFixture f;
        // Asks for the post again at each check, so flag and count come from an answer given after
        // the like and not from a map held since before it.
        const auto post1050 = [&f] { return await(f.repository->getPostById(1050)); };
        const qint64 before = WorldPost::likesCount(post1050());
        QVERIFY(!WorldPost::isLiked(post1050()));
        await(f.repository->likePost(1050));
        QVERIFY(WorldPost::isLiked(post1050()));
        QCOMPARE(WorldPost::likesCount(post1050()), before + 1);
        // The same call takes the like back; the count must return to where it began, not just
        // change.
        await(f.repository->likePost(1050));
        QVERIFY(!WorldPost::isLiked(post1050()));
        QCOMPARE(WorldPost::likesCount(post1050()), before);
    }

    void commentsAreStoredAndTheCreatedOneReturned()
    {
        WorldFeedFixture f;
        const QVariantMap created = await(f.repository->addComment(1050, QStringLiteral("Beautiful")));
        QCOMPARE(created.value(QStringLiteral("comment")).toString(), QStringLiteral("Beautiful"));
        // The answer keeps both of its layers: the outer "data" holds a page, and the list is the
        // "data" inside that. The newest comment comes first.
        const QVariantList listed = await(f.repository->getComments(1050)).value(QStringLiteral("data")).toMap().value(QStringLiteral("data")).toList();
        QCOMPARE(listed.first().toMap().value(QStringLiteral("comment")).toString(), QStringLiteral("Beautiful"));
        QCOMPARE(WorldPost::commentsCount(await(f.repository->getPostById(1050))), listed.size());

        // With a null "data" the whole body is taken as the comment, so the text is found beside
        // it.
        f.answer("POST", "/world-feed/posts/{id}/comments", QJsonObject{{"data", QJsonValue()}, {"comment", "whole"}});
        QCOMPARE(await(f.repository->addComment(1050, QStringLiteral("x"))).value(QStringLiteral("comment")).toString(), QStringLiteral("whole"));
        // For the listing there is no such fallback: a list in place of an object must fail.
        f.answer("GET", "/world-feed/posts/{id}/comments", QJsonArray{});
        QVERIFY(!worldFailureOf(f.repository->getComments(1050)).isEmpty());
    }

    void interestsAreAskedOnceChosenOrSkipped_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<QByteArray>("body");
        // Compared byte for byte, so key order matters and a plain choice must not carry a "skip"
        // key, while skipping sends the empty list as well.
        QTest::newRow("chosen") << QStringList{"music", "food", "art"} << false << QByteArray(R"({"interests":["music","food","art"]})");
        QTest::newRow("skipped") << QStringList() << true << QByteArray(R"({"skip":true,"interests":[]})");
    }
    void interestsAreAskedOnceChosenOrSkipped()
    {
        QFETCH(QStringList, chosen);
        QFETCH(bool, skip);
        QFETCH(QByteArray, body);
        WorldFeedFixture f;
        const QVariantMap first = await(f.repository->getInterests());
        QCOMPARE(first.value(QStringLiteral("needs_onboarding")), QVariant(true));
        QCOMPARE(first.value(QStringLiteral("catalog")).toList().size(), 8);
        await(f.repository->saveInterests(chosen, skip));
        QCOMPARE(f.requests("POST", "/world-feed/interests").last().body, body);
        const QVariantMap after = await(f.repository->getInterests());
        QCOMPARE(after.value(QStringLiteral("needs_onboarding")), QVariant(false));
        QCOMPARE(after.value(QStringLiteral("selected")).toStringList(), chosen);

        // A "data" that is no object gives an empty map and not a failure, so a caller finds no
        // "needs_onboarding" in it.
        f.answer("GET", "/world-feed/interests", QJsonObject{{"data", "none"}});
        QVERIFY(await(f.repository->getInterests()).isEmpty());
    }

    void aShareIsCountedAndNeverFailsEvenUnreachable()
    {
        WorldFeedFixture f;
        await(f.repository->recordShare(1042));
        // Read straight from the server's state, because recordShare is awaited without giving a
        // value to check.
        QCOMPARE(f.server.world().worldFeed.byId(1042)->shares, 1);
        f.server.dropConnection("POST", "/api/v1/world-feed/posts/{id}/share");
        // The dropped connection is swallowed inside recordShare. The empty text is
        // worldFailureOf's sign that nothing was thrown.
        QCOMPARE(worldFailureOf(f.repository->recordShare(1042)), QString());
    }

    void anUploadLeadsTheFeed()
    {
        WorldFeedFixture f;
        const QString path = f.sandbox.path(QStringLiteral("beach.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The space after \xe0 also ends the hex escape; a following letter from a to f would be
        // read as part of it.
        file.write("\xff\xd8\xff\xe0 not much of a photo");
        // Closed before the upload so that the buffered bytes are on disk when the file is read.
        file.close();
        const ApiResponse created = await(f.api->createWorldFeedPost({.mediaPath = path, .caption = QStringLiteral("Beach day")}));
        QCOMPARE(created.statusCode, 201);
        // Page 1 is asked for after the upload has answered; the feed is newest first, so the new
        // post must be its first entry.
        const QVariantMap first = feedPageOf(f, 1).value(QStringLiteral("data")).toList().first().toMap();
        QCOMPARE(WorldPost::caption(first), QStringLiteral("Beach day"));
        QCOMPARE(WorldPost::creatorName(first, QString()), QStringLiteral("Ada Demo"));
    }

    void aFreshContainerStartsWithNoUploadAndNonceZero()
    {
        // Built without a fixture, so the values read are the providers' own starting values.
        ProviderContainer container;
        QCOMPARE(container.read(worldFeedRefreshNonceProvider).value(), 0);
        QCOMPARE(container.read(worldPostPendingProvider).value(), false);
    }
};

// The class is declared in a .cpp file, so its moc output is included below, after the full class;
// without it the meta-object code would be missing at link time.
CORVESSA_TEST(WorldFeedRepositoryTest)
#include "tst_world_feed_repository.moc"
