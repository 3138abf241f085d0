#include "features/world_feed/ui/world_comments_dialog.h"
#include "features/world_feed/world_post.h"
#include "test_registry.h"
#include "widgets/centred_modal.h"
#include "world_feed_pager_fixture.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

namespace {

// The feed in a window with the comments' search recorded.
struct CommentsRun {
    explicit CommentsRun(WorldFeedPagerFixture &fixture, bool dark = false) : f(fixture), window(fixture, deps(dark)) {}
    WorldFeedScreen::Deps deps(bool dark)
    {
        WorldFeedScreen::Deps d = f.screenDeps();
        d.dark = [dark] { return dark; };
        d.searchFor = [this](QWidget *, const QString &query) { searches.append(query); };
        return d;
    }
    // Pages to the post `id` and opens its comments, once they loaded.
    CommentsDialog *open(qint64 id)
    {
        if (!window.showPost(id))
            return nullptr;
        window.click(WorldPostTarget::comments);
        auto *dialog = window.dialog<CommentsDialog>();
        if (dialog && !QTest::qWaitFor([dialog] { return !dialog->isLoading(); }, 5000))
            return nullptr;
        return dialog;
    }
    [[nodiscard]] qint64 shownCount() const { return WorldPost::commentsCount(window.post()); }
    [[nodiscard]] int sends(qint64 id) const { return static_cast<int>(f.requests("POST", QStringLiteral("/world-feed/posts/%1/comments").arg(id)).size()); }

    WorldFeedPagerFixture &f;
    QStringList searches;
    FeedWindow window;
};

// The seeded post with the longest thread on the first page, and its thread's length.
std::pair<qint64, int> postWithThread(StandWorldFeed &feed)
{
    feed.seedOnce();
    std::pair<qint64, int> best{0, 0};
    for (int i = 0; i < StandWorldFeed::kPageSize; ++i)
        if (feed.posts.at(i).comments.size() > best.second)
            best = {feed.posts.at(i).id, static_cast<int>(feed.posts.at(i).comments.size())};
    return best;
}

} // namespace

// The comments of a world post: how a comment map and its time read, and the dialog over the
// feed against the stand-in: the thread newest first, sending, the count the post shows after
// any close, the failures and the related-search chip.
class WorldCommentsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commentTimes_data()
    {
        QTest::addColumn<qint64>("agoSeconds");
        QTest::addColumn<QString>("shown");
        const QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);
        QTest::newRow("8 days: the date") << qint64(8 * 86400) << QLocale().toString(now.addDays(-8).toLocalTime(), QStringLiteral("MMM d"));
        QTest::newRow("7 days 23 hours") << qint64(7 * 86400 + 23 * 3600) << "7d";
        QTest::newRow("1 day") << qint64(86400) << "1d";
        QTest::newRow("90 minutes") << qint64(90 * 60) << "1h";
        QTest::newRow("5 minutes") << qint64(300) << "5m";
        QTest::newRow("59 seconds") << qint64(59) << "now";
        QTest::newRow("a little in the future") << qint64(-30) << "now";
    }
    void commentTimes()
    {
        QFETCH(qint64, agoSeconds);
        QFETCH(QString, shown);
        const QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);
        QCOMPARE(worldCommentTime(now.addSecs(-agoSeconds), now), shown);
        QCOMPARE(worldCommentTime(QDateTime(), now), QStringLiteral("now")); // no "created_at"
    }

    void commentMaps_data()
    {
        QTest::addColumn<QVariantMap>("comment");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("avatar");
        const QVariantMap ada{{"name", "ada"}, {"avatar_path", "https://cdn.test/a.jpg"}, {"avatar_url", "https://cdn.test/b.jpg"}};
        QTest::newRow("full") << QVariantMap{{"user", ada}, {"comment", "Hi"}, {"body", "ignored"}} << "ada" << "A" << "Hi" << "https://cdn.test/a.jpg";
        QTest::newRow("body only") << QVariantMap{{"user", QVariantMap{{"name", "Ben"}, {"avatar_url", "u.jpg"}}}, {"body", "From body"}} << "Ben" << "B"
                                   << "From body" << "u.jpg";
        QTest::newRow("empty name") << QVariantMap{{"user", QVariantMap{{"name", ""}}}, {"comment", "x"}} << "" << "?" << "x" << "";
        QTest::newRow("no name") << QVariantMap{{"user", QVariantMap()}, {"comment", "x"}} << "Unknown" << "U" << "x" << "";
        QTest::newRow("no user, no text") << QVariantMap() << "Unknown" << "U" << "" << "";
    }
    void commentMaps()
    {
        QFETCH(QVariantMap, comment);
        const WorldComment read = WorldComment::fromMap(comment);
        QTEST(read.name, "name");
        QTEST(read.initial(), "initial");
        QTEST(read.text, "text");
        QTEST(read.avatarUrl, "avatar");
    }

    void theThreadShowsNewestFirstAndSentCommentsCountAfterAnyClose_data()
    {
        QTest::addColumn<bool>("viaCloseButton");
        QTest::newRow("close button") << true;
        QTest::newRow("Escape") << false;
    }
    void theThreadShowsNewestFirstAndSentCommentsCountAfterAnyClose()
    {
        QFETCH(bool, viaCloseButton);
        WorldFeedPagerFixture f;
        const auto [postId, thread] = postWithThread(f.server.world().worldFeed);
        QVERIFY(thread >= 2);
        CommentsRun run(f);
        CommentsDialog *dialog = run.open(postId);
        QVERIFY(dialog);
        QCOMPARE(dialog->comments().rowCount(), thread);
        const QString newest = f.server.world().worldFeed.byId(postId)->comments.last().text;
        QCOMPARE(dialog->comments().index(0).data(WorldCommentsModel::TextRole).toString(), newest);

        for (const QString &text : {QStringLiteral("First from the desktop"), QStringLiteral("  And a second  ")}) {
            dialog->commentField()->setText(text);
            QTest::keyClick(dialog->commentField(), Qt::Key_Return);
            QTRY_VERIFY(!dialog->isPosting());
        }
        QCOMPARE(dialog->comments().index(0).data(WorldCommentsModel::TextRole).toString(), QStringLiteral("And a second"));
        QCOMPARE(dialog->comments().index(0).data(WorldCommentsModel::TimeRole).toString(), QStringLiteral("now"));
        QCOMPARE(dialog->commentField()->text(), QString());
        QCOMPARE(f.server.world().worldFeed.byId(postId)->comments.size(), thread + 2);

        if (viaCloseButton)
            dialog->findChild<QAbstractButton *>(QStringLiteral("WorldCommentsClose"))->click();
        else
            QTest::keyClick(CentredModal::topOf(run.window.screen.get()), Qt::Key_Escape);
        QTRY_COMPARE(run.shownCount(), qint64(thread + 2));
        QCOMPARE(run.window.screen->currentPage()->commentCountText(), QString::number(thread + 2));
    }

    void blankTextAndDoublePressesSendOnce()
    {
        WorldFeedPagerFixture f;
        const qint64 postId = postWithThread(f.server.world().worldFeed).first;
        CommentsRun run(f);
        CommentsDialog *dialog = run.open(postId);
        QVERIFY(dialog);
        dialog->commentField()->setText(QStringLiteral("   "));
        dialog->postComment();
        QVERIFY(!dialog->isPosting());
        dialog->commentField()->setText(QStringLiteral("Once"));
        dialog->postComment();
        dialog->postComment();
        QTRY_VERIFY(!dialog->isPosting());
        QCOMPARE(run.sends(postId), 1);
    }

    void failuresReadInTheUsersWords()
    {
        WorldFeedPagerFixture f;
        const qint64 postId = postWithThread(f.server.world().worldFeed).first;
        f.server.overrideRoute("GET", "/api/v1/world-feed/posts/{id}/comments", [](const StandRequest &) { return StandResponse::error(500, QStringLiteral("Server error")); });
        f.server.overrideRoute("POST", "/api/v1/world-feed/posts/{id}/comments",
                               [](const StandRequest &) { return StandResponse::error(422, QStringLiteral("The comment field is too long.")); });
        CommentsRun run(f);
        CommentsDialog *dialog = run.open(postId);
        QVERIFY(dialog);
        QVERIFY(shownToast().startsWith(QStringLiteral("Failed to load comments: ")));
        QVERIFY(!dialog->list()->isVisible()); // "No comments yet" stands in
        QCOMPARE(dialog->comments().rowCount(), 0);
        dialog->commentField()->setText(QStringLiteral("Kept"));
        dialog->postComment();
        QTRY_VERIFY(!dialog->isPosting());
        QCOMPARE(shownToast(), QStringLiteral("Failed to post comment: The comment field is too long."));
        QCOMPARE(dialog->commentField()->text(), QStringLiteral("Kept"));
        QCOMPARE(dialog->commentsCount(), WorldPost::commentsCount(run.window.screen->pager().posts().at(run.window.screen->pager().currentIndex())));
    }

    void theRelatedSearchChip_data()
    {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("chip");
        QTest::newRow("a tag") << QStringList{"sunrise"} << "#sunrise";
        QTest::newRow("none") << QStringList{"x"} << "";
    }
    void theRelatedSearchChip()
    {
        QFETCH(QStringList, tags);
        QFETCH(QString, chip);
        WorldFeedPagerFixture f;
        QJsonObject post = imagePost(7, QStringLiteral("hi"));
        post.insert("tags", QJsonArray::fromStringList(tags));
        f.answerPages({feedPage({post}, 1, 1)});
        CommentsRun run(f);
        CommentsDialog *dialog = run.open(7);
        QVERIFY(dialog);
        QCOMPARE(dialog->searchChip() != nullptr, !chip.isEmpty());
        if (chip.isEmpty())
            return;
        QCOMPARE(dialog->searchChip()->text(), chip);
        dialog->searchChip()->click();
        QCOMPARE(run.searches, QStringList{chip});
    }

    void theDialogInLightAndDark_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theDialogInLightAndDark()
    {
        QFETCH(bool, dark);
        WorldFeedPagerFixture f;
        const qint64 postId = postWithThread(f.server.world().worldFeed).first;
        f.server.world().worldFeed.byId(postId)->tags = {QStringLiteral("market")};
        CommentsRun run(f, dark);
        CommentsDialog *dialog = run.open(postId);
        QVERIFY(dialog);
        dialog->commentField()->setText(QStringLiteral("A long comment from the desktop that wraps onto a second line in its bubble, as long ones do."));
        dialog->postComment();
        QTRY_VERIFY(!dialog->isPosting());
        saveScreenshot(run.window.screen.get(), dark ? QStringLiteral("world_comments_dark") : QStringLiteral("world_comments_light"));
    }
};

CORVESSA_TEST(WorldCommentsTest)
#include "tst_world_comments.moc"
