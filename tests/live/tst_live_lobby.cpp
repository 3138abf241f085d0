// The live lobby over the stand-in: its four bodies, the cards as listed, starting a live (only
// once the camera and microphone are there) and watching one, and the failures a user sees as
// toasts; drawn in light and dark.
#include "features/live/live_broadcast_repository.h"
#include "features/live/ui/live_broadcast_cards.h"
#include "features/live/ui/live_broadcast_screen.h"
#include "platform/media_room/media_permissions.h"
#include "stand_api_fixture.h"
#include "test_registry.h"
#include "widgets/snackbar_helper.h"

#include <QPushButton>
#include <QTest>

namespace {

using Access = MediaPermissions::Access;
using Device = MediaPermissions::Device;

// A null `username` gives a profile without one, in which case the lobby has to build the live's
// title from the id: id 1 becomes "user_1 is live".
UserProfile liveProfile(std::optional<QString> username)
{
    UserProfile profile;
    profile.id = 1;
    profile.name = QStringLiteral("Ada Demo");
    profile.username = std::move(username);
    return profile;
}

// One call of a page opener, recorded instead of opening a page. `entry` stays empty for a viewer,
// since only the host opener receives a LiveHostEntry.
struct LiveOpened {
    QString page; // "host" or "viewer"
    qint64 broadcastId = 0;
    QJsonObject answer;
    std::optional<LiveHostEntry> entry; // the host page's
};

// The lobby of user 1 in a window of its own, over a list cell and a profile cell it owns.
struct LiveLobbyFixture : StandApiFixture {
    // Signs in as user 1 only if the stand came up, then builds the repository over the fixture's
    // api. Passing std::nullopt makes the profile cell fail its load, which is how a test gets a
    // lobby without a profile.
    explicit LiveLobbyFixture(std::optional<UserProfile> profile = liveProfile(QStringLiteral("ada")))
        : _profile(std::move(profile))
    {
        if (start())
            signIn(1);
        repository = std::make_unique<LiveBroadcastRepository>(*api);
        // SnackbarHelper holds its clock statically, so this setting outlives the fixture unless
        // the destructor takes it back. The sandbox clock itself belongs to this fixture.
        SnackbarHelper::setClock(&sandbox.clock());
        window.resize(720, 560);
    }
    // The screen goes first, while the repository, permissions and cells it refers to still exist.
    // Then the toast is removed and the clock pointer cleared, so the next test neither sees an
    // old toast nor uses a destroyed clock. A null `screen`, left by a test that closed the lobby
    // itself, is fine to delete.
    ~LiveLobbyFixture()
    {
        delete screen;
        SnackbarHelper::removeCurrent();
        SnackbarHelper::setClock(nullptr);
    }
    // Has the stand issue a token for the user and waits until the client has saved it, so that
    // requests made after this call come from that user.
    void signIn(qint64 userId) { await(api->saveToken(server.world().issueToken(userId))); }
    // A live of `host` that the stand lists.
    qint64 liveOf(qint64 host, const QString &title)
    {
        // The stand takes the host from the token, so the client signs in as `host` for the start
        // and goes back to user 1 afterwards. The start is an ordinary request: it stays in the
        // stand's log and adds one to any count of POSTs to /live/start.
        signIn(host);
        const qint64 id = await(repository->startBroadcast(title)).value("broadcast_id").toInteger();
        signIn(1);
        return id;
    }

    // Builds fresh cells and a screen over them, shows the window and returns once the first load
    // has ended, in whichever body that gives. Server overrides, lives and permissions that should
    // affect the first load must be set before this call. With `withPages` false both openers stay
    // empty functions.
    LiveBroadcastScreen &open(bool dark = false, bool withPages = true)
    {
        // The cell keeps the function and not a result, so each refresh asks the stand again and
        // can be counted with listLoads().
        broadcasts = std::make_unique<LiveBroadcastsCell>([this] { return repository->getActiveBroadcasts(); });
        profileCell = std::make_unique<FutureCell<UserProfile>>([this]() -> QCoro::Task<UserProfile> {
            // Throwing inside the coroutine makes the cell's load fail, just as a lost connection
            // would.
            if (!_profile)
                throw CorvessaException(QStringLiteral("No connection"));
            co_return *_profile;
        });
        // The accessors return the fixture's cells by reference through `this`. The onReplaced
        // hooks do nothing because the fixture never swaps a cell while a screen is open; a reload
        // refreshes the same list cell.
        LiveBroadcastScreen::Deps deps{
            .repository = *repository,
            .permissions = permissions,
            .broadcasts = {.current = [this]() -> LiveBroadcastsCell & { return *broadcasts; },
                           .reload = [this] { broadcasts->refresh(); },
                           .onReplaced = [](QObject *, std::function<void()>) {}},
            .profile = {.current = [this]() -> FutureCell<UserProfile> & { return *profileCell; },
                        .reload = [] {},
                        .onReplaced = [](QObject *, std::function<void()>) {}},
            .openHost = {},
            .openViewer = {}};
        // The openers only append to `opened`, so tests can check which page was asked for, with
        // which id, answer and entry, without building a real host or viewer page.
        if (withPages) {
            deps.openHost = [this](QWidget *, qint64 id, const QJsonObject &answer, LiveHostEntry entry) { opened.append({"host", id, answer, entry}); };
            deps.openViewer = [this](QWidget *, qint64 id, const QJsonObject &answer) { opened.append({"viewer", id, answer, std::nullopt}); };
        }
        screen = new LiveBroadcastScreen(std::move(deps), dark, &window);
        screen->resize(window.size());
        window.show();
        settled();
        return *screen;
    }
    // Runs the event loop until the list load has ended, since the answer comes back
    // asynchronously from the stand.
    void settled() { QTRY_VERIFY(screen->view() != LiveBroadcastScreen::View::loading); }
    // Counts list requests since the stand started, the first load of open() included. Tests
    // therefore compare it with a value taken earlier and not with a fixed number.
    [[nodiscard]] int listLoads() const { return server.requestsTo("GET", "/api/v1/live/active").size(); }
    // Gives an empty string when no toast is up, so the QTRY macros can poll it before the toast
    // appears.
    [[nodiscard]] static QString toast() { return SnackbarHelper::activeToast() ? SnackbarHelper::activeToast()->message() : QString(); }
    void clickWatch(int position)
    {
        // Clicks the middle of the card's watch button with a real mouse event in the coordinates
        // of the cards widget. The card must be listed and the lobby must have pages, because
        // without them watchRect() is null.
        QTest::mouseClick(screen->cards(), Qt::LeftButton, {}, screen->cards()->watchRect(position).center().toPoint());
    }

    // Members are destroyed from the bottom up, so the window and any screen still inside it go
    // before the cells, the permissions and the repository. Keep the window below them.
    std::unique_ptr<LiveBroadcastRepository> repository;
    FakeMediaPermissions permissions;
    std::unique_ptr<LiveBroadcastsCell> broadcasts;
    std::unique_ptr<FutureCell<UserProfile>> profileCell;
    QWidget window;
    // A child of `window`. A test that deletes it early must set it to null, or the destructor
    // would delete it a second time.
    LiveBroadcastScreen *screen = nullptr;
    QList<LiveOpened> opened;

private:
    std::optional<UserProfile> _profile;
};

// Part of the screenshot names, so the light and dark runs of one test don't write over each
// other.
QString liveThemeName(bool dark)
{
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

} // namespace

class LiveLobbyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bodiesFollowTheList_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Walks one lobby through three bodies: empty at first, failed after a refresh that meets a
    // 500, and the list after a retry. The fourth body, loading, is what open() waits out.
    void bodiesFollowTheList()
    {
        QFETCH(bool, dark);
        LiveLobbyFixture f;
        LiveBroadcastScreen &lobby = f.open(dark);
        QCOMPARE(lobby.view(), LiveBroadcastScreen::View::empty);
        QVERIFY(!saveScreenshot(&f.window, "live_lobby_empty_" + liveThemeName(dark)).isNull());

        // The override stays in force for every list request until clearOverrides(), so it has to
        // be removed before the retry can succeed.
        f.server.failWith("GET", "/api/v1/live/active", 500, QJsonObject{{"message", "Server Error"}});
        QTest::keyClick(&lobby, Qt::Key_F5);
        QTRY_COMPARE(lobby.view(), LiveBroadcastScreen::View::failed);
        QVERIFY(!saveScreenshot(&f.window, "live_lobby_failed_" + liveThemeName(dark)).isNull());

        f.server.clearOverrides();
        f.liveOf(2, QStringLiteral("ben is live"));
        // Started after Ben's live, yet expected at position 0 below: the list shows the later
        // start first.
        f.liveOf(1, QStringLiteral("Cooking with Ada"));
        // The button is found by its object name, so renaming it in the screen makes the QVERIFY
        // below fail.
        auto *retry = lobby.findChild<QPushButton *>(QStringLiteral("liveRetryButton"));
        QVERIFY(retry);
        retry->click();
        QTRY_COMPARE(lobby.view(), LiveBroadcastScreen::View::list);
        QCOMPARE(lobby.cards()->cards().size(), 2);
        QCOMPARE(lobby.cards()->cards().at(0).title, QStringLiteral("Cooking with Ada"));
        QCOMPARE(lobby.cards()->cards().at(1).hostName, QStringLiteral("Ben Sample"));
        QCOMPARE(lobby.cards()->cards().at(1).viewersText, QStringLiteral("0 viewers"));
        QVERIFY(!saveScreenshot(&f.window, "live_lobby_list_" + liveThemeName(dark)).isNull());
    }

    // A card is built from whatever the list sent, so missing fields get placeholder texts. The id
    // gets none: only a whole JSON number counts, so 4 is kept while the text "4" and the fraction
    // 4.5 leave the card without an id.
    void cardsFillWhatTheListLeavesOut()
    {
        const LiveBroadcastCard bare = LiveBroadcastCard::of(QJsonObject{{"id", 4}});
        QCOMPARE(bare.title, QStringLiteral("Untitled Broadcast"));
        QCOMPARE(bare.hostName, QStringLiteral("Unknown"));
        QCOMPARE(bare.viewersText, QStringLiteral("0 viewers"));
        QCOMPARE(bare.broadcastId, std::optional<qint64>(4));
        QCOMPARE(LiveBroadcastCard::of(QJsonObject{{"id", "4"}}).broadcastId, std::nullopt);
        QCOMPARE(LiveBroadcastCard::of(QJsonObject{{"id", 4.5}}).broadcastId, std::nullopt);
    }

    // The title comes from the profile: username "ada" gives "ada is live", and without a username
    // the id 1 gives "user_1 is live".
    void goLiveStartsTheUsersOwnLiveAndOpensTheHostPage_data()
    {
        QTest::addColumn<std::optional<QString>>("username");
        QTest::addColumn<QString>("title");
        QTest::newRow("username") << std::optional<QString>("ada") << "ada is live";
        QTest::newRow("no username") << std::optional<QString>() << "user_1 is live";
    }
    // Follows one click on the button to its end: both devices are asked for once, the start
    // request carries the title, the host page opens with the service's answer, and the list is
    // loaded again.
    void goLiveStartsTheUsersOwnLiveAndOpensTheHostPage()
    {
        QFETCH(std::optional<QString>, username);
        QFETCH(QString, title);
        LiveLobbyFixture f(liveProfile(username));
        LiveBroadcastScreen &lobby = f.open();
        // Taken after open(), so the first load is already in it and a higher count later can only
        // come from going live.
        const int loads = f.listLoads();
        lobby.goLiveButton()->click();
        QTRY_COMPARE(f.opened.size(), 1);
        QCOMPARE(f.opened.first().page, QStringLiteral("host"));
        QCOMPARE(f.opened.first().entry, std::optional<LiveHostEntry>(LiveHostEntry::started));
        QCOMPARE(f.permissions.asked(Device::camera), 1);
        QCOMPARE(f.permissions.asked(Device::microphone), 1);
        QCOMPARE(f.server.requestsTo("POST", "/api/v1/live/start").last().json().value("title").toString(), title);
        QVERIFY(f.opened.first().broadcastId > 0);
        QCOMPARE(f.opened.first().answer.value("broadcast_id").toInteger(), f.opened.first().broadcastId);
        // The lobby was empty, so reaching the list body shows that the reload after the start has
        // brought in the new live.
        QTRY_COMPARE(lobby.view(), LiveBroadcastScreen::View::list);
        QVERIFY(f.listLoads() > loads);
    }

    // The first row fails before the service is asked, so it expects no start request; the others
    // fail on the service's answer and expect exactly one. An id of 0 is treated like a missing
    // one.
    void goLiveFailuresOpenNothing_data()
    {
        QTest::addColumn<bool>("profileLoaded");
        QTest::addColumn<QJsonObject>("answer"); // {} keeps the stand's own answer
        QTest::addColumn<QString>("toastStart");
        QTest::newRow("profile not loaded") << false << QJsonObject() << "Failed to start broadcast: ";
        QTest::newRow("no broadcast id") << true << QJsonObject{{"token", "t"}} << "Failed to start broadcast: ";
        QTest::newRow("broadcast id 0") << true << QJsonObject{{"broadcast_id", 0}} << "Failed to start broadcast: ";
        QTest::newRow("refused") << true << QJsonObject{{"status", 429}} << "Failed to start broadcast: ";
    }
    void goLiveFailuresOpenNothing()
    {
        QFETCH(bool, profileLoaded);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, toastStart);
        LiveLobbyFixture f(profileLoaded ? std::optional<UserProfile>(liveProfile(QStringLiteral("ada"))) : std::nullopt);
        // "status" in a row's answer is a marker for this test and not a body to send: it selects
        // a 429 failure. Any other non-empty answer replaces the stand's successful one.
        if (answer.contains("status"))
            f.server.failWith("POST", "/api/v1/live/start", 429, QJsonObject{{"message", "Too many lives"}});
        else if (!answer.isEmpty())
            f.server.overrideRoute("POST", "/api/v1/live/start", [answer](const StandRequest &) { return StandResponse::json(answer); });
        LiveBroadcastScreen &lobby = f.open();
        lobby.goLiveButton()->click();
        // Only the start of the toast is compared, because the text after the colon differs with
        // the cause.
        QTRY_VERIFY(f.toast().startsWith(toastStart));
        QVERIFY(f.opened.isEmpty());
        QCOMPARE(f.server.requestsTo("POST", "/api/v1/live/start").size(), profileLoaded ? 1 : 0);
    }

    // A machine that cannot host never starts a live: the service would list it with nobody in it.
    void goLiveWithoutTheDevicesStartsNothing_data()
    {
        // When both devices are unusable the camera is the one named, as the second row shows. A
        // missing device and a refused one have different texts, so both cases are listed for each
        // device.
        QTest::addColumn<Access>("camera");
        QTest::addColumn<Access>("microphone");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no camera") << Access::missing << Access::granted << "Failed to start broadcast: No camera found";
        QTest::newRow("no camera, microphone refused") << Access::missing << Access::refused << "Failed to start broadcast: No camera found";
        QTest::newRow("camera refused") << Access::refused << Access::granted
                                        << "Failed to start broadcast: Camera permission is required to start broadcasting";
        QTest::newRow("no microphone") << Access::granted << Access::missing << "Failed to start broadcast: No microphone found";
        QTest::newRow("microphone refused") << Access::granted << Access::refused
                                            << "Failed to start broadcast: Microphone permission is required to start broadcasting";
    }
    void goLiveWithoutTheDevicesStartsNothing()
    {
        QFETCH(Access, camera);
        QFETCH(Access, microphone);
        QFETCH(QString, toast);
        LiveLobbyFixture f;
        // The access is set before the click, as the lobby asks for the devices only when the user
        // goes live.
        f.permissions.setAccess(Device::camera, camera);
        f.permissions.setAccess(Device::microphone, microphone);
        LiveBroadcastScreen &lobby = f.open();
        lobby.goLiveButton()->click();
        QTRY_COMPARE(f.toast(), toast);
        // Checks both ends: no start request reached the stand, and its world holds no live.
        QVERIFY(f.server.requestsTo("POST", "/api/v1/live/start").isEmpty());
        QVERIFY(f.server.world().live.broadcasts.isEmpty());
        QVERIFY(f.opened.isEmpty());
        // The lobby stays as it was, and once the devices are there the same button goes live.
        QCOMPARE(lobby.view(), LiveBroadcastScreen::View::empty);
        QVERIFY(lobby.goLiveButton()->isVisible() && lobby.goLiveButton()->isEnabled());
        f.permissions.setAccess(Device::camera, Access::granted);
        f.permissions.setAccess(Device::microphone, Access::granted);
        lobby.goLiveButton()->click();
        QTRY_COMPARE(f.opened.size(), 1);
        // Exactly one request over both clicks, so the first click sent none, not even a late one.
        QCOMPARE(f.server.requestsTo("POST", "/api/v1/live/start").size(), 1);
    }

    // A lobby closed while the service starts the live leaves nobody to host it: it is ended.
    void aLobbyClosedDuringTheStartEndsTheLive()
    {
        LiveLobbyFixture f;
        LiveBroadcastScreen &lobby = f.open();
        // The stand holds its answer back for 200 ms, which leaves time to close the lobby after
        // the request has arrived and before the client knows the live's id.
        f.server.delay("POST", "/api/v1/live/start", 200);
        lobby.goLiveButton()->click();
        QTRY_COMPARE(f.server.requestsTo("POST", "/api/v1/live/start").size(), 1);
        // Deleting the screen here is the closing under test. The pointer is cleared right after
        // it, since the fixture's destructor deletes the screen too.
        delete f.screen;
        f.screen = nullptr;
        QTRY_COMPARE(f.server.world().live.broadcasts.size(), 1);
        // Only one live was started, so the first key is its id. The client has to take the same
        // id from the late answer to end the live.
        const qint64 id = f.server.world().live.broadcasts.firstKey();
        QTRY_COMPARE(f.server.world().live.broadcasts.value(id).status, QStringLiteral("ended"));
        QCOMPARE(f.server.requestsTo("POST", QStringLiteral("/api/v1/live/%1/end").arg(id)).size(), 1);
        QVERIFY(await(f.repository->getActiveBroadcasts()).isEmpty());
        QVERIFY(f.opened.isEmpty());
    }

    // User 1 watches two lives from one list. Ben's opens the viewer page, while the user's own
    // opens the host page with the entry `rejoined`, not `started`. Which page opens follows from
    // the join's answer.
    void watchOpensThePageTheJoinAsksFor()
    {
        LiveLobbyFixture f;
        const qint64 ben = f.liveOf(2, QStringLiteral("ben is live"));
        const qint64 mine = f.liveOf(1, QStringLiteral("ada is live"));
        LiveBroadcastScreen &lobby = f.open();
        QCOMPARE(lobby.cards()->cards().at(0).broadcastId, std::optional<qint64>(mine));
        f.clickWatch(1);
        QTRY_COMPARE(f.opened.size(), 1);
        QCOMPARE(f.opened.last().page, QStringLiteral("viewer"));
        QCOMPARE(f.opened.last().broadcastId, ben);
        // The toast is still readable here because nothing advances the sandbox clock. The second
        // click then has to replace it with the broadcaster's text.
        QCOMPARE(f.toast(), QStringLiteral("Joining broadcast..."));
        f.clickWatch(0);
        QTRY_COMPARE(f.opened.size(), 2);
        QCOMPARE(f.opened.last().page, QStringLiteral("host"));
        QCOMPARE(f.opened.last().entry, std::optional<LiveHostEntry>(LiveHostEntry::rejoined));
        QCOMPARE(f.toast(), QStringLiteral("Joining as broadcaster..."));
    }

    // The reload does not follow from the status alone: both 410 rows fail the same way, but only
    // the one with an empty body, which is read as an ended live, reloads the list. A 410 with its
    // own message and no code just shows that message.
    void failedJoinsSayWhyAndAnEndedLiveLeavesTheList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("ended") << 410 << QJsonObject() << "This live has ended." << true;
        QTest::newRow("not found") << 404 << QJsonObject() << "This broadcast is no longer available." << false;
        QTest::newRow("own words without code") << 410 << QJsonObject{{"message", "Over"}} << "Over" << false;
    }
    void failedJoinsSayWhyAndAnEndedLiveLeavesTheList()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(QString, toast);
        QFETCH(bool, reloads);
        LiveLobbyFixture f;
        f.liveOf(2, QStringLiteral("ben is live"));
        LiveBroadcastScreen &lobby = f.open();
        f.server.failWith("POST", "/api/v1/live/{id}/join", status, body);
        // Counted before the click, so the expected difference is exactly the one reload that an
        // ended live causes.
        const int loads = f.listLoads();
        f.clickWatch(0);
        QTRY_COMPARE(f.toast(), toast);
        QVERIFY(f.opened.isEmpty());
        if (reloads)
            QTRY_COMPARE(f.listLoads(), loads + 1);
        else
            QCOMPARE(f.listLoads(), loads);
        // Only the join is overridden; Ben's live still runs on the stand, so even after the
        // reload the list body stays.
        QCOMPARE(lobby.view(), LiveBroadcastScreen::View::list);
    }

    void aCardWithoutAnIdCannotBeWatched()
    {
        LiveLobbyFixture f;
        f.server.overrideRoute("GET", "/api/v1/live/active", [](const StandRequest &) {
            return StandResponse::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", "9"}, {"title", "Text id"}}}}});
        });
        // Calls watch() directly to get past the button, so the check on the missing id is tested
        // in watch() itself.
        f.open().watch(0);
        // Gives a request that was wrongly queued a chance to go out before its absence is
        // checked.
        QCoreApplication::processEvents();
        QVERIFY(f.server.requestsTo("POST", "/api/v1/live/9/join").isEmpty());
        QVERIFY(f.opened.isEmpty());
    }

    // With empty openers there is nowhere to go, so the lobby hides its button and gives its cards
    // no watch area. The direct calls below show that startBroadcast() and watch() refuse on their
    // own as well, without relying on the hidden controls.
    void withoutPagesTheLobbyOnlyLists()
    {
        LiveLobbyFixture f;
        f.liveOf(2, QStringLiteral("ben is live"));
        LiveBroadcastScreen &lobby = f.open(false, false);
        QVERIFY(!lobby.goLiveButton()->isVisible());
        QVERIFY(lobby.cards()->watchRect(0).isNull());
        lobby.startBroadcast();
        lobby.watch(0);
        QCoreApplication::processEvents();
        QCOMPARE(f.server.requestsTo("POST", "/api/v1/live/start").size(), 1); // the one liveOf made
        // Looks through the whole request log instead of one route, so a join of any broadcast id
        // would be noticed.
        for (const StandRequest &request : f.server.requests())
            QVERIFY(!request.path.endsWith(QLatin1String("/join")));
    }
};

CORVESSA_TEST(LiveLobbyTest)
#include "tst_live_lobby.moc"
