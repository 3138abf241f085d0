/*
 * Checks how links in text become places in the app. One parser picks the first special link out
 * of free text, two functions recognise a world-feed address and read its post id or slug, and
 * WorldFeedLinkOpener turns such a target into state: the chosen section, the cell for an id or a
 * slug and, where needed, a router visit. The parser tests need just a set of hosts. The opener
 * tests add WorldFeedCells, where the results are read back, and RecordingNavigator in place of
 * the router.
 */
#include "core/providers/core_providers.h"
#include "features/world_feed/world_feed_link_opener.h"
#include "test_registry.h"
#include "utils/corvessa_chat_link_parser.h"
#include "utils/world_feed_link_navigation.h"

#include <QTest>

namespace {

// The chat host comes first, then the app host. They must differ, because group links count on
// both while world-feed links are refused on the app host.
const CorvessaWebHosts kHosts{QStringLiteral("chat.corvessa.test"), QStringLiteral("app.corvessa.test")};

// Where the router is and where it was sent.
class RecordingNavigator final : public RouteNavigator {
public:
    explicit RecordingNavigator(QString path) : _path(std::move(path)) {}
    void go(const QString &location) const override
    {
        _visits.append(location);
        // Moving the path as well as recording the visit lets the next opening in the same test
        // find itself on the new screen.
        _path = location;
    }
    QString path() const override { return _path; }
    [[nodiscard]] const QStringList &visits() const { return _visits; }

private:
    // Mutable because go() is const in the interface and still has to record the visit.
    mutable QString _path;
    mutable QStringList _visits;
};

// The main screen's section and the world feed's next post, as the opener sets them.
struct WorldFeedCells {
    CurrentSectionNotifier section;
    StateCell<std::optional<qint64>> post;
    StateCell<std::optional<QString>> slug;

    // The tests read what the opener did from these same cells, so each test declares the struct
    // before the opener and it outlives it.
    [[nodiscard]] WorldFeedLinkOpener opener(CorvessaWebHosts hosts)
    {
        return WorldFeedLinkOpener({.webHosts = std::move(hosts), .section = section, .navigateToPost = post, .navigateToPostSlug = slug});
    }
};

using Match = std::optional<CorvessaChatLinkMatch>;

} // namespace

// Makes the optionals usable as column types in the tables. The macro has to stand outside the
// namespace above and after the types it names.
Q_DECLARE_METATYPE(Match)
Q_DECLARE_METATYPE(std::optional<WorldFeedTarget>)

class LinksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstSpecialLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Match>("expected");
        // Each maker sets what its kind carries beside the URL and leaves the rest at the
        // defaults. A world-feed match carries the URL alone; its id or slug is read by the
        // functions tested further down.
        const auto join = [](const char *url, const char *code) {
            return Match(CorvessaChatLinkMatch{.kind = CorvessaChatLinkKind::groupJoin, .url = url, .inviteCode = QString(code)});
        };
        const auto group = [](const char *url, qint64 id) {
            return Match(CorvessaChatLinkMatch{.kind = CorvessaChatLinkKind::groupOpen, .url = url, .groupId = id});
        };
        const auto channel = [](const char *url, qint64 id) {
            return Match(CorvessaChatLinkMatch{.kind = CorvessaChatLinkKind::channel, .url = url, .channelId = id});
        };
        const auto feed = [](const char *url) { return Match(CorvessaChatLinkMatch{.kind = CorvessaChatLinkKind::worldFeed, .url = url}); };
        QTest::newRow("invite, final dot trimmed") << "see https://chat.corvessa.test/groups/join/AbC123."
                                                   << join("https://chat.corvessa.test/groups/join/AbC123", "AbC123");
        // The query stays in the URL but is not read as part of the id.
        QTest::newRow("group with query, chat host") << "https://chat.corvessa.test/g/42?ref=x" << group("https://chat.corvessa.test/g/42?ref=x", 42);
        QTest::newRow("group with query, app host") << "https://app.corvessa.test/g/42?ref=x" << group("https://app.corvessa.test/g/42?ref=x", 42);
        // Scheme and host match in either case, yet the URL is returned as it was written.
        QTest::newRow("host in upper case") << "HTTPS://CHAT.Corvessa.test/g/8" << group("HTTPS://CHAT.Corvessa.test/g/8", 8);
        // The id has to be digits up to the end of its path part, so this is not read as group 42.
        QTest::newRow("group id with letters") << "https://chat.corvessa.test/g/42abc" << Match();
        // More path after a channel id is allowed and is kept in the URL.
        QTest::newRow("channel with more path") << "https://chat.corvessa.test/channels/7/about" << channel("https://chat.corvessa.test/channels/7/about", 7);
        // An empty code is no invite, and no later pattern takes the address either.
        QTest::newRow("join without a code falls through") << "https://chat.corvessa.test/groups/join/" << Match();
        QTest::newRow("other host") << "https://example.org/g/42" << Match();
        QTest::newRow("app group") << "corvessa://group/15" << group("corvessa://group/15", 15);
        QTest::newRow("app channel") << "open corvessa://channel/3, please" << channel("corvessa://channel/3", 3);
        QTest::newRow("app group not numeric") << "corvessa://group/abc" << Match();
        QTest::newRow("app channel without id") << "corvessa://channel" << Match();
        QTest::newRow("app world-feed post") << "corvessa://world-feed/post/99" << feed("corvessa://world-feed/post/99");
        QTest::newRow("short world-feed link") << "https://chat.corvessa.test/wf/99" << feed("https://chat.corvessa.test/wf/99");
        QTest::newRow("world-feed on the app host is not one") << "https://app.corvessa.test/wf/99" << Match();
        // A link that is not special does not end the search; the parser goes on to the next one.
        QTest::newRow("ordinary link first, group second") << "https://example.org/x then https://chat.corvessa.test/g/5"
                                                           << group("https://chat.corvessa.test/g/5", 5);
        QTest::newRow("inside parentheses") << "(https://chat.corvessa.test/g/5)" << group("https://chat.corvessa.test/g/5", 5);
        // All four closing marks are cut, not just the last: without `).;,` the address ends in 9
        // and the id can be read.
        QTest::newRow("trailing run of punctuation") << "https://chat.corvessa.test/channels/9).;," << channel("https://chat.corvessa.test/channels/9", 9);
        QTest::newRow("only the first match counts") << "corvessa://group/1 corvessa://channel/2" << group("corvessa://group/1", 1);
        QTest::newRow("blank text") << "   " << Match();
        QTest::newRow("no link") << "nothing to see" << Match();
    }

    void firstSpecialLink()
    {
        QFETCH(QString, text);
        QFETCH(Match, expected);
        const Match found = parseFirstCorvessaSpecialLink(text, kHosts);
        // Logged before the comparison, because a failing QCOMPARE leaves the function at once.
        if (found != expected)
            qWarning() << "found" << (found ? toString(found->kind) + u' ' + found->url : QStringLiteral("none"));
        QCOMPARE(found, expected);
    }

    void unconfiguredHostsMatchNoWebLink()
    {
        QCOMPARE(parseFirstCorvessaSpecialLink(QStringLiteral("https://chat.corvessa.test/g/5"), CorvessaWebHosts{}), Match());
        QVERIFY(parseFirstCorvessaSpecialLink(QStringLiteral("corvessa://group/5"), CorvessaWebHosts{}).has_value());
    }

    void kindText()
    {
        QCOMPARE(toString(CorvessaChatLinkKind::groupJoin), QStringLiteral("CorvessaChatLinkKind.groupJoin"));
    }

    void worldFeedTarget_data()
    {
        QTest::addColumn<QString>("link");
        // `looksLikeOne` and `target` come from two functions that have to agree: in these rows
        // there is a target exactly where the address looks like one, and it holds either an id or
        // a slug.
        QTest::addColumn<bool>("looksLikeOne");
        QTest::addColumn<std::optional<WorldFeedTarget>>("target");
        QTest::newRow("app post id") << "corvessa://world-feed/post/99" << true << std::optional(WorldFeedTarget{.postId = 99});
        QTest::newRow("app post slug") << "corvessa://world-feed/post/sunset" << true << std::optional(WorldFeedTarget{.slug = "sunset"});
        // Digits after /wf/ stay a slug, while digits after /post/ become an id: compare the 99
        // here with the 99 in the first row.
        QTest::newRow("short link is always a slug") << "https://chat.corvessa.test/wf/99" << true << std::optional(WorldFeedTarget{.slug = "99"});
        QTest::newRow("long link with slug") << "https://chat.corvessa.test/world-feed/post/my-post" << true
                                             << std::optional(WorldFeedTarget{.slug = "my-post"});
        // Plain http is accepted beside https; the ftp row below shows that other schemes are not.
        QTest::newRow("long link with id, http") << "http://chat.corvessa.test/world-feed/post/12" << true
                                                 << std::optional(WorldFeedTarget{.postId = 12});
        QTest::newRow("app host") << "https://app.corvessa.test/wf/99" << false << std::optional<WorldFeedTarget>();
        QTest::newRow("other app path") << "corvessa://world-feed/live/1" << false << std::optional<WorldFeedTarget>();
        QTest::newRow("other scheme") << "ftp://chat.corvessa.test/wf/1" << false << std::optional<WorldFeedTarget>();
    }

    void worldFeedTarget()
    {
        QFETCH(QString, link);
        QFETCH(bool, looksLikeOne);
        QFETCH(std::optional<WorldFeedTarget>, target);
        QCOMPARE(looksLikeCorvessaWorldFeedNavigationUrl(link, kHosts), looksLikeOne);
        QCOMPARE(parseWorldFeedTargetFromUri(QUrl(link), kHosts), target);
    }

    void openingAPostSelectsTheSectionOnTheMainScreen()
    {
        WorldFeedCells cells;
        // A slug left by an earlier link. Opening by id has to clear it, or the two cells would
        // name different posts.
        cells.slug.set(QStringLiteral("older"));
        const WorldFeedLinkOpener opener = cells.opener(kHosts);
        RecordingNavigator router(QStringLiteral("/contacts"));

        // The blanks around the address must not keep it from being recognised.
        QVERIFY(opener.tryOpenUrl(router, QStringLiteral(" corvessa://world-feed/post/41 ")));
        // /world is the section chosen inside the main screen, while /chats is the route of that
        // screen, so the two values differ.
        QCOMPARE(cells.section.value(), QStringLiteral("/world"));
        QCOMPARE(router.visits(), QStringList{"/chats"});
        QCOMPARE(cells.post.value(), std::optional<qint64>(41));
        QCOMPARE(cells.slug.value(), std::optional<QString>());

        // Already on the main screen: the router stays; a slug replaces the id.
        QVERIFY(opener.tryOpenUrl(router, QStringLiteral("https://chat.corvessa.test/wf/abc")));
        QCOMPARE(router.visits(), QStringList{"/chats"});
        QCOMPARE(cells.post.value(), std::optional<qint64>());
        QCOMPARE(cells.slug.value(), std::optional<QString>("abc"));
    }

    void nonFeedLinksAndEmptyTargetsChangeNothing()
    {
        WorldFeedCells cells;
        const WorldFeedLinkOpener opener = cells.opener(kHosts);
        // Starting away from the main screen lets an unwanted visit show: if the opener went on by
        // mistake, /chats would be in the list.
        RecordingNavigator router(QStringLiteral("/contacts"));
        // The path has the form of a short feed link, so it is the host that rules it out.
        QVERIFY(!opener.tryOpenUrl(router, QStringLiteral("www.example.org/wf/1")));
        QVERIFY(!opener.tryOpenUrl(router, QStringLiteral("")));
        // With neither an id nor a slug there is nothing to show, so open() must leave the section
        // and the router alone.
        opener.open(router, std::nullopt, QString());
        QCOMPARE(cells.section.value(), QStringLiteral("/chats"));
        QVERIFY(router.visits().isEmpty());
    }

    void wwwLinksGetAScheme()
    {
        WorldFeedCells cells;
        const WorldFeedLinkOpener opener = cells.opener(CorvessaWebHosts{QStringLiteral("www.chat.corvessa.test"), {}});
        RecordingNavigator router(QStringLiteral("/chats"));
        // Without a scheme QUrl would read the whole text as a path and find no host to compare.
        QVERIFY(opener.tryOpenUrl(router, QStringLiteral("www.chat.corvessa.test/world-feed/post/5")));
        QCOMPARE(cells.post.value(), std::optional<qint64>(5));
    }
};

CORVESSA_TEST(LinksTest)
#include "tst_links.moc"
