/*
 * Follows links in messages from the parsed JSON to the effect of a click. Some tests call the
 * text, label and route rules directly; others show messages in a history window, click a card
 * piece and look at what came out: requests logged by the stand server, the group id passed to the
 * callback, addresses given to the fake opener, provider values and router visits. The server and
 * the sign-in last for the whole class, while the container, link actions and services are rebuilt
 * for each test. Changes to the server's world, such as a joined group, stay for later tests.
 */
#include "card_fixture.h"
#include "core/providers/core_providers.h"
#include "features/chats/links/group_link_actions.h"
#include "data/navigation/group_navigation.h"
#include "widgets/history/message_bubble.h"
#include "features/world_feed/world_feed_navigation.h"
#include "stand_api_fixture.h"
#include "stand_sign_in.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "utils/world_feed_link_navigation.h"
#include "widgets/history/message_bubble.h"
#include "widgets/history/message_card_rules.h"
#include "widgets/snackbar_helper.h"
#include "widgets/toast_pill.h"

#include <QTest>

using namespace CardFixture;
using namespace MessageCardRules;

namespace {

// Stands in for the router and notes each location it is sent to. It always reports "/settings" as
// the current path, so a visit to "/chats" comes from a real request to go there.
class RecordingNavigator final : public RouteNavigator {
public:
    void go(const QString &location) const override { visits.append(location); }
    [[nodiscard]] QString path() const override { return QStringLiteral("/settings"); }
    // Mutable because go() is const in the interface and still has to record.
    mutable QStringList visits;
};

// The previews as the service sends them, read through the message parser.
MessageParts previewParts(const QJsonArray &previews)
{
    // Keeps just the parts of the parsed message; the id, sender and body come from message() in
    // withLink().
    return Message::fromJson(QJsonObject{{"sender_id", kPeer}, {"link_previews", previews}}, StorageUrlResolver()).parts;
}

// Replaces the parts of the built message as a whole, so with no previews given it ends up with
// the parts of an empty list. The body is not used to make previews.
Message withLink(qint64 id, const QString &body, QJsonArray previews = {})
{
    Message m = message(id, kPeer, body);
    m.parts = previewParts(previews);
    return m;
}

// A text of known length, so the rows can sit exactly on a limit and one past it.
QString repeated(int n)
{
    return QString(n, QLatin1Char('x'));
}

} // namespace

class LinkPreviewsTest : public QObject {
    Q_OBJECT

    StandApiFixture _stand;
    // The services hold plain pointers to the container, the link actions and the router, so these
    // must outlive them. The declaration order gives that on destruction, and cleanup() keeps to
    // it by hand.
    std::unique_ptr<ProviderContainer> _container;
    // Written by the callback that init() gives to the link actions; empty means that no group was
    // opened since the last reset.
    std::optional<qint64> _openedGroup;
    std::unique_ptr<GroupLinkActions> _links;
    std::unique_ptr<FakeCardServices> _services;
    RecordingNavigator _router;
    ImageLoader _images;
    QTemporaryDir _files;
    // The id is handed out by the stand world when the group is created, so tests build their
    // links from it instead of a fixed number.
    qint64 _closedGroup = 0;

    // The group the links asked the main window to open last.
    [[nodiscard]] std::optional<qint64> opened() const { return _openedGroup; }

    // Gives the key under which the link actions keep the state of this message's link row; a test
    // must use the same key to see what a click changed. The match is dereferenced unchecked, so
    // the link has to be one the parser recognises.
    [[nodiscard]] QString rowKey(const Message &m, const QString &link) const
    {
        const std::optional<CorvessaChatLinkMatch> match = parseFirstCorvessaSpecialLink(link, hosts());
        return GroupLinkActions::rowKey(MessageBubble::anchorKeyFor(m), *match);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_stand.start());
        // User 1 is the one whose memberships the tests look at. The token has to be saved before
        // any test sends a request through the api.
        const QString token = signInOnDevice(_stand.server.world(), 1, QStringLiteral("dev-1"), QStringLiteral("desktop"));
        await(_stand.api->saveToken(token));
        // A group user 1 is not in, and one whose invite the service refuses.
        _closedGroup = _stand.server.world().chats().createGroup(2, QStringLiteral("Book club"), QStringLiteral("group"), {}, {2, 3}).id;
    }

    void init()
    {
        // failWith() and delay() set rules on the shared server, which would otherwise still apply
        // in the next test.
        _stand.server.clearOverrides();
        // Tests count requests or expect none, so each must start with an empty log that no longer
        // holds earlier traffic.
        _stand.server.clearRequests();
        _container = std::make_unique<ProviderContainer>();
        _stand.sandbox.install(*_container);
        // Gives readers of the container the same host list that the tests pass straight to the
        // parser, so both agree on which links are the program's own.
        _container->overrideWith(corvessaWebHostsProvider, [](ProviderContainer &) { return std::make_unique<CorvessaWebHosts>(hosts()); });
        _openedGroup.reset();
        // The callback replaces opening a group in the main window: it just stores the id for
        // opened().
        _links = std::make_unique<GroupLinkActions>(*_stand.api, [this](qint64 groupId) { _openedGroup = groupId; });
        // Built last because it takes pointers to the three objects it works with.
        _services = std::make_unique<FakeCardServices>(_links.get(), _container.get(), &_router);
        _router.visits.clear();
    }

    void cleanup()
    {
        // A toast left standing would be read by shownToast() in the next test, and several tests
        // expect none.
        SnackbarHelper::removeCurrent();
        // Services go before the links and the container they point to.
        _services.reset();
        _links.reset();
        _container.reset();
    }

    void previewTexts_data()
    {
        QTest::addColumn<QJsonValue>("entry");
        QTest::addColumn<bool>("card");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("host");
        // The title limit is 70: a text of exactly 70 is kept whole, and 71 is cut to the first 70
        // plus three dots, 73 in all.
        QTest::newRow("70 whole") << QJsonValue(QJsonObject{{"url", "https://a.example/x"}, {"title", repeated(70)}}) << true << repeated(70) << ""
                                  << "a.example";
        QTest::newRow("71 cut") << QJsonValue(QJsonObject{{"url", "https://a.example"}, {"title", repeated(71)}}) << true
                                << repeated(70) + "..." << "" << "a.example";
        // Descriptions follow the same rule with a limit of 120, so 121 characters become 120 plus
        // the dots.
        QTest::newRow("120 whole") << QJsonValue(QJsonObject{{"url", "https://a.example"}, {"description", repeated(120)}}) << true << ""
                                   << repeated(120) << "a.example";
        QTest::newRow("121 cut") << QJsonValue(QJsonObject{{"url", "https://a.example"}, {"description", repeated(121)}}) << true << ""
                                 << repeated(120) + "..." << "a.example";
        // Without a scheme the whole text is read as a path, so the card is still made but its
        // host is empty.
        QTest::newRow("no scheme") << QJsonValue(QJsonObject{{"url", "a.example/page"}}) << true << "" << "" << "";
        // The address is the one thing an entry needs: a title alone makes no card, while the row
        // above has an address and no texts.
        QTest::newRow("no url") << QJsonValue(QJsonObject{{"title", "x"}}) << false << "" << "" << "";
        // A bare string is skipped even when it is a good address, as an entry has to be an
        // object.
        QTest::newRow("not a map") << QJsonValue("https://a.example") << false << "" << "" << "";
    }
    void previewTexts()
    {
        QFETCH(QJsonValue, entry);
        QFETCH(bool, card);
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(QString, host);
        const QList<LinkPreview> read = previewParts(QJsonArray{entry}).all<LinkPreview>();
        // A rejected entry is seen as an empty list, since the parser leaves it out instead of
        // storing a blank preview.
        QCOMPARE(!read.isEmpty(), card);
        if (read.isEmpty())
            return;
        const std::optional<MessageCardRules::LinkPreviewContent> p = linkPreview(read.first());
        QCOMPARE(p->title.value_or(QString()), title);
        QCOMPARE(p->description.value_or(QString()), description);
        QCOMPARE(p->host, host);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QJsonArray>("previews");
        QTest::addColumn<QString>("label");
        // With no previews to go by, an invite link counts as a group.
        QTest::newRow("join, no previews") << "https://chat.corvessa.com/groups/join/inv31" << QJsonArray{} << "Join group";
        QTest::newRow("join, channel entity") << "https://chat.corvessa.com/groups/join/inv35"
                                              << QJsonArray{QJsonObject{{"url", "x"}, {"entity_type", "channel"}}} << "Follow channel";
        // The string entry is skipped without stopping the search, and "channel" is found in the
        // description whatever its case.
        QTest::newRow("join, channel in description") << "https://chat.corvessa.com/groups/join/inv35"
                                                      << QJsonArray{"skip", QJsonObject{{"url", "x"}, {"description", "Our CHANNEL"}}}
                                                      << "Follow channel";
        QTest::newRow("group link") << "https://chat.corvessa.com/g/31" << QJsonArray{} << "Open group";
        // A plain group link can also turn out to be a channel, here through "group_type", and
        // then reads "Open" where an invite reads "Follow".
        QTest::newRow("group link to a channel") << "https://chat.corvessa.com/g/35"
                                                 << QJsonArray{QJsonObject{{"url", "x"}, {"group_type", "channel"}}} << "Open channel";
        // The address itself names a channel, so no preview is needed for this label.
        QTest::newRow("channel link") << "https://chat.corvessa.com/channels/35" << QJsonArray{} << "Follow channel";
    }
    void labels()
    {
        QFETCH(QString, body);
        QFETCH(QJsonArray, previews);
        QFETCH(QString, label);
        const Message m = withLink(1, body, previews);
        const std::optional<CorvessaChatLinkMatch> match = parseFirstCorvessaSpecialLink(body, hosts());
        QVERIFY(match);
        const QString key = GroupLinkActions::rowKey(MessageBubble::anchorKeyFor(m), *match);
        // Hands over what the previews say before the label is read. The label is compared at
        // once, with no event loop in between, so a lookup answer cannot have changed it yet.
        _links->resolveEntityType(key, *match, entityTypeFromPreviews(m));
        QCOMPARE(_links->label(key, *match), label);
        QTRY_VERIFY(!_links->state(key).resolving); // the lookup ends inside its own row
    }

    // A card and a working tap are separate things: "a.example" without a scheme gets a card in
    // previewTexts(), but its route here is Ignored.
    void previewRoutes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<PreviewLinkRoute>("route");
        QTest::newRow("https") << "https://a.example" << PreviewLinkRoute::Outside;
        // The scheme is matched whatever its case.
        QTest::newRow("HTTP") << "HTTP://a.example" << PreviewLinkRoute::Outside;
        QTest::newRow("own scheme") << "corvessa://group/3" << PreviewLinkRoute::InApp;
        // Schemes that could open local files or run script are ignored, not passed to the system.
        QTest::newRow("file") << "file:///etc/passwd" << PreviewLinkRoute::Ignored;
        QTest::newRow("javascript") << "javascript:alert(1)" << PreviewLinkRoute::Ignored;
        QTest::newRow("no scheme") << "a.example" << PreviewLinkRoute::Ignored;
    }
    void previewRoutes()
    {
        QFETCH(QString, url);
        QFETCH(PreviewLinkRoute, route);
        QCOMPARE(previewLinkRoute(url), route);
    }

    // The program's own link actions hand the group to the main window's deep link, with no
    // message to jump to.
    void theProgramOpensALinkedGroupWithoutAJump()
    {
        // Uses the container's own link actions instead of _links, so the api has to be put in
        // before they are read; otherwise they would not talk to the stand server.
        _container->overrideWithValue(apiServiceProvider, *_stand.api);
        GroupLinkActions &links = _container->read(groupLinkActionsProvider);
        const CorvessaChatLinkMatch match = *parseFirstCorvessaSpecialLink(QStringLiteral("https://chat.corvessa.com/g/35"), hosts());
        (void)await(links.tap(QStringLiteral("row"), match));
        // The 0 is the message id and means no message. The extra brackets keep the comma inside
        // the braces from splitting the macro's arguments.
        QCOMPARE(_container->read(pendingDesktopGroupDeepLinkProvider).value(), (std::optional<GroupMessageTarget>(GroupMessageTarget{35, 0})));
    }

    void lookupSwitchesTheLabel()
    {
        const QString link = QStringLiteral("https://chat.corvessa.com/groups/join/inv35");
        const Message m = withLink(1, QStringLiteral("Follow us ") + link);
        ShownHistory shown(&_images, QSize(600, 400), false);
        // No test code asks for the lookup: putting the row on screen is what starts it.
        shown.list->setItems(rows({m}, _services->actions.get()));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        const CorvessaChatLinkMatch match = *parseFirstCorvessaSpecialLink(link, hosts());
        // "Join group" until the lookup answers that the code names a channel.
        QTRY_COMPARE(_links->label(rowKey(m, link), match), QStringLiteral("Follow channel"));
        const QList<StandRequest> lookups = _stand.server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/groups/lookup"));
        // The label was read again and again while waiting, and the row was painted, yet the code
        // is looked up just once.
        QCOMPARE(lookups.size(), 1);
        QCOMPARE(lookups[0].query.queryItemValue("invite_code"), QStringLiteral("inv35"));
        // Following a channel by its code looks it up and opens it, without joining or a toast.
        shown.clickPiece(1, -1);
        QTRY_COMPARE(opened(), std::optional<qint64>(35));
        // The group is already open at this point, so a join sent on the way there would be in the
        // log.
        QVERIFY(_stand.server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/groups/join/inv35")).isEmpty());
        QVERIFY(shownToast().isEmpty());
    }

    void joiningOpensTheGroup()
    {
        // The stand's invite codes are "inv" followed by the group id, as in inv31 and inv35.
        const QString link = QStringLiteral("https://chat.corvessa.com/groups/join/inv%1").arg(_closedGroup);
        const Message m = withLink(2, link);
        ShownHistory shown(&_images, QSize(600, 400), false);
        shown.list->setItems(rows({m}, _services->actions.get()));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        // Lets the lookup finish first, so the click meets a settled row and what follows comes
        // from the join alone.
        QTRY_VERIFY(!_links->state(rowKey(m, link)).resolving);
        // Here and in the other tests, -1 as the piece index lands on the link's action row.
        shown.clickPiece(2, -1);
        QTRY_COMPARE(shownToast(), QStringLiteral("Joined successfully"));
        // Compared without waiting: by the time the success toast shows, the group must already be
        // open.
        QCOMPARE(opened(), std::optional<qint64>(_closedGroup));
        // Asks the server's world directly, so a toast without a real join would not pass.
        QVERIFY(_stand.server.world().chats().chat(StandChatWorld::Kind::Group, _closedGroup)->hasMember(1));

        // Now a member: the service answers 409 with the group, which opens without a toast.
        SnackbarHelper::removeCurrent();
        // The first click left the same id here, so without the reset the wait below would succeed
        // at once and prove nothing.
        _openedGroup.reset();
        shown.clickPiece(2, -1);
        QTRY_COMPARE(opened(), std::optional<qint64>(_closedGroup));
        // A toast could still come after the group opens, so its absence is checked only when the
        // action has ended.
        QTRY_VERIFY(!_links->state(rowKey(m, link)).busy);
        QVERIFY(shownToast().isEmpty());
    }

    // A refused invite that names its group must not look like a join.
    void refusedJoinToastsAndEnablesAgain()
    {
        const QString link = QStringLiteral("https://chat.corvessa.com/groups/join/inv31");
        // The {code} pattern covers any invite. The answer carries a group_id like the 409 of an
        // existing member, so the status has to decide: 403 must not open group 31.
        _stand.server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1/groups/join/{code}"), 403,
                               QJsonObject{{"message", "You were removed from this group."}, {"group_id", 31}});
        const Message m = withLink(3, link);
        ShownHistory shown(&_images, QSize(600, 400), false);
        shown.list->setItems(rows({m}, _services->actions.get()));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        shown.clickPiece(3, -1);
        QTRY_VERIFY(shownToast().startsWith(QStringLiteral("Could not complete action: ")));
        QVERIFY(shownToast().contains(QStringLiteral("You were removed from this group.")));
        QCOMPARE(opened(), std::nullopt);
        QTRY_VERIFY(!_links->state(rowKey(m, link)).busy);
        // After a failure the row can be tapped again, so the user may retry.
        QVERIFY(shown.bubble(3)->cardSection()->piece(0)->tappable());
    }

    void secondTapWhileJoiningDoesNothing()
    {
        const QString link = QStringLiteral("https://chat.corvessa.com/groups/join/inv99");
        // Holds the answer back for 400 ms, which leaves time to see the busy state, take the
        // picture and click again while the join is still open.
        _stand.server.delay(QStringLiteral("POST"), QStringLiteral("/api/v1/groups/join/{code}"), 400);
        const Message m = withLink(4, link);
        ShownHistory shown(&_images, QSize(600, 400), false);
        shown.list->setItems(rows({m}, _services->actions.get()));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        shown.clickPiece(4, -1);
        QTRY_VERIFY(_links->state(rowKey(m, link)).busy);
        QVERIFY(!shown.bubble(4)->cardSection()->piece(0)->tappable());
        // Has to be taken before the second click, while the answer is pending; whether it
        // succeeded is checked at the end.
        const QImage busy = saveScreenshot(&shown.window, QStringLiteral("link_row_busy_light"));
        shown.clickPiece(4, -1);
        QTRY_VERIFY(!_links->state(rowKey(m, link)).busy);
        // Counted after the row is no longer busy: a single POST shows that the second click was
        // dropped and not queued. This join ends in an error toast, which makes no difference to
        // the count.
        QCOMPARE(_stand.server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/groups/join/inv99")).size(), 1);
        QVERIFY(shownToast().startsWith(QStringLiteral("Could not complete action: ")));
        QVERIFY(!busy.isNull());
    }

    void channelLinkOpensById()
    {
        const QString link = QStringLiteral("https://chat.corvessa.com/channels/36");
        const Message m = withLink(5, link);
        ShownHistory shown(&_images, QSize(600, 400), false);
        shown.list->setItems(rows({m}, _services->actions.get()));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        shown.clickPiece(5, -1);
        QTRY_COMPARE(opened(), std::optional<qint64>(36));
        // The link already holds the id, so neither a lookup nor a join is sent, and the whole log
        // stays empty.
        QVERIFY(_stand.server.requests().isEmpty());
    }

    void previewTapsGoWhereTheirSchemeSays()
    {
        // One preview for each outcome: an outside page, a local file that must not open, and an
        // https link on the program's own host that has to stay inside.
        const QJsonArray previews{QJsonObject{{"url", "https://news.example/story"}, {"title", "A story"}},
                                  QJsonObject{{"url", "file:///home/user/.ssh/id_rsa"}, {"title", "Click me"}},
                                  QJsonObject{{"url", "https://chat.corvessa.com/wf/abc"}, {"title", "A post"}}};
        const Message m = withLink(6, QStringLiteral("look"), previews);
        ShownHistory shown(&_images, QSize(600, 1000), false);
        shown.list->setItems(rows({m}, _services->actions.get()));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        const MessageCardSection *cards = shown.bubble(6)->cardSection();
        // The body has no link of its own, so there are three preview cards and no action row.
        QCOMPARE(cards->count(), 3);
        const auto tap = [&](int index) {
            shown.clickPiece(6, index);
            // Lets the event loop run, so an effect that should not happen has time to appear
            // before the checks.
            QTest::qWait(30);
        };
        tap(0);
        tap(1);
        // The list is compared whole after two taps: the web page was opened and the file was not.
        QTRY_COMPARE(_services->urlOpener.opened(), (QList<QUrl>{QUrl(QStringLiteral("https://news.example/story"))}));
        tap(2);
        // Although https, this address is a world feed link on an own host, so its slug "abc" goes
        // to the provider and the opener's count stays at one.
        QTRY_COMPARE(_container->read(worldFeedNavigateToPostSlugProvider).value(), std::optional<QString>(QStringLiteral("abc")));
        QCOMPARE(_services->urlOpener.opened().size(), 1);
        QCOMPARE(_router.visits, QStringList{QStringLiteral("/chats")});
    }

    void worldFeedPlaceholderRequestsThePost()
    {
        // This form of link has a number, so the request goes to the provider for post ids; links
        // with /wf/ carry a slug and use another one.
        const Message m = withLink(7, QStringLiteral("Watch https://chat.corvessa.com/world-feed/post/77"));
        ShownHistory shown(&_images, QSize(600, 500), false);
        shown.list->setItems(rows({m}, _services->actions.get()));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        const MessageCardSection *cards = shown.bubble(7)->cardSection();
        QCOMPARE(cards->count(), 2); // the header and the placeholder; no action row
        // Piece 0 is the header, so the placeholder is piece 1.
        shown.clickPiece(7, 1);
        QTRY_COMPARE(_container->read(worldFeedNavigateToPostProvider).value(), std::optional<qint64>(77));
        QCOMPARE(_container->read(currentSectionProvider).value(), QStringLiteral("/world"));
    }

    void worldFeedPreviewChoice()
    {
        const CorvessaChatLinkMatch match = *parseFirstCorvessaSpecialLink(QStringLiteral("https://chat.corvessa.com/wf/k1"), hosts());
        // The preview on an own host is picked although it comes second and names another post,
        // zz, than the link's k1.
        Message m = withLink(8, match.url, QJsonArray{QJsonObject{{"url", "https://other.example"}}, QJsonObject{{"url", "https://chat.corvessa.com/wf/zz"}}});
        QCOMPARE(worldFeedLinkPreview(m, match, hosts())->url, QStringLiteral("https://chat.corvessa.com/wf/zz"));
        m.parts = previewParts(QJsonArray{QJsonObject{{"url", "https://other.example"}}, QJsonObject{{"url", "https://x.example"}}});
        // With no preview on an own host the first one in the list is used.
        QCOMPARE(worldFeedLinkPreview(m, match, hosts())->url, QStringLiteral("https://other.example"));
        m.parts = {};
        QCOMPARE(worldFeedLinkPreview(m, match, hosts()), std::nullopt);
        // Deleted for everyone: neither the world-feed card nor the action row.
        m.isDeleted = true;
        // Built without a window: whether there are cards is settled from the message and the
        // match alone.
        MessageCardSection section({&m, false, match, _services->actions.get(), QStringLiteral("m:8")});
        QVERIFY(section.isEmpty());
    }

    void previewsLook_data()
    {
        addThemeRows();
    }
    void previewsLook()
    {
        const ThemeRow theme = themeRow();
        QImage picture(400, 240, QImage::Format_RGB32);
        // One flat colour survives scaling and PNG storage, so a single pixel can prove later that
        // the picture was drawn.
        picture.fill(QColor::fromRgb(0x3F51B5));
        const QString image = _files.filePath(QStringLiteral("preview.png"));
        QVERIFY(picture.save(image));
        QList<Message> list;
        // Shows the cuts at work: a title of 71 characters, one over the limit, and a description
        // that wraps.
        list.append(withLink(11, QStringLiteral("Read https://news.example/a"),
                             QJsonArray{QJsonObject{{"url", "https://news.example/a"}, {"site_name", "News Example"}, {"title", repeated(71)},
                                                    {"description", "A description long enough to wrap onto a second line of the card so the cut shows."},
                                                    {"image", image}}}));
        // No previews, so this post is drawn with the placeholder.
        list.append(withLink(12, QStringLiteral("https://chat.corvessa.com/world-feed/post/77")));
        Message ownPost = withLink(13, QStringLiteral("https://chat.corvessa.com/wf/abc"),
                                   QJsonArray{QJsonObject{{"url", "https://chat.corvessa.com/wf/abc"}, {"title", "Sunset at Labadi"}}});
        // The sender has to change before the append, because the list stores a copy.
        ownPost.senderId = kMe;
        list.append(ownPost);
        list.append(withLink(14, QStringLiteral("Join us https://chat.corvessa.com/groups/join/inv31"),
                             QJsonArray{QJsonObject{{"url", "https://chat.corvessa.com/groups/join/inv31"}, {"title", "Accra Tech Meetup"},
                                                    {"entity_type", "group"}}}));
        list.append(withLink(15, QStringLiteral("https://chat.corvessa.com/channels/35")));
        ShownHistory shown(&_images, QSize(700, 1500), theme.dark);
        shown.list->setItems(rows(list, _services->actions.get()));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        // The picture loads in the background and is looked up by path and size, so this waits for
        // the 560 x 400 version to be ready.
        QTRY_VERIFY(!_images.cached(image, QSize(560, 400)).isNull());
        // The first paint may have come before the picture was ready; a new one has to happen
        // before the screenshot.
        shown.list->viewport()->update();
        QTest::qWait(50);
        const QImage shot = saveScreenshot(&shown.window, theme.picture(QStringLiteral("link_previews")));
        const int row = shown.list->indexOfKey(QStringLiteral("m:11"));
        const QRectF card = shown.bubble(11)->cardSection()->pieceRect(0);
        // The piece's rectangle counts from the top of its row, so the row's own top is added to
        // reach the place in the screenshot. The point is 100 pixels down and halfway across,
        // inside the picture.
        QCOMPARE(QColor(shot.pixel((card.topLeft() + QPointF(card.width() / 2, 100 + shown.list->rowRect(row)->top())).toPoint())),
                 QColor::fromRgb(0x3F51B5));
        // A world-feed post's bubble has an accent rim; an ordinary one has none.
        const auto rimPixel = [&](qint64 id) {
            const QRectF bubble = shown.bubble(id)->bubbleRect();
            const int top = shown.list->rowRect(shown.list->indexOfKey(QStringLiteral("m:%1").arg(id)))->top();
            // One pixel in from the left edge at mid-height hits the rim and stays clear of the
            // text and the corners.
            return QColor(shot.pixel(QPoint(static_cast<int>(bubble.left() + 1), static_cast<int>(bubble.center().y()) + top)));
        };
        // The accent is told by green exceeding red by more than 40, which holds without naming
        // the exact colour of each theme. The colour found is printed on failure.
        QVERIFY2(rimPixel(12).green() > rimPixel(12).red() + 40, qPrintable(rimPixel(12).name()));
        QVERIFY(rimPixel(11).green() < rimPixel(11).red() + 40);
    }
};

CORVESSA_TEST(LinkPreviewsTest)
#include "tst_link_previews.moc"
