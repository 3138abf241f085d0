// Two users on one stand-in, each with their own client, realtime link and window, sharing a
// fake media hub: Ada goes live from her lobby, Ben sees the live in his and watches it, Ben's
// chat line reaches Ada's feed, a viewer's gift rises on Ada's page, Ada ends the live and Ben's
// page leaves two seconds later; both lobbies load the list again.
#include "features/live/live_broadcast_repository.h"
#include "features/live/ui/broadcast_streaming_screen.h"
#include "features/live/ui/broadcast_viewer_screen.h"
#include "features/live/ui/gift_float_animator.h"
#include "features/live/ui/live_broadcast_cards.h"
#include "features/live/ui/live_broadcast_screen.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "platform/media_room/fake_media_hub.h"
#include "platform/media_room/media_permissions.h"
#include "platform/media_room/media_room_factory.h"
#include "platform/share/fake_share_service.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "stand_api_fixture.h"
#include "stand_control.h"
#include "test_registry.h"
#include "widgets/snackbar_helper.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// One signed-in user of the stand: a client, a realtime link, a lobby in a window of its own,
// and the live page the lobby opens over it.
struct LiveUserSide {
    LiveUserSide(StandServer &server, TestSandbox &sandbox, FakeMediaHub &hub, qint64 userId, const QString &name)
        : _server(server), _sandbox(sandbox), _hub(hub)
    {
        env.loadFromText(server.envFileText());
        api = std::make_unique<ApiService>(env, sandbox.clock(), secrets);
        const QString token = server.world().issueToken(userId);
        await(api->saveToken(token));
        // The realtime link is given this same store, so the token is in it before the link is
        // built.
        await(secrets.write(QStringLiteral("auth_token"), token));
        // Set before the realtime link exists, so that the link finds a network from the start.
        connectivity.setCurrent({ConnectionKind::Wifi});
        pusher = std::make_unique<PusherService>(env, sandbox.clock(), secrets, connectivity);
        repository = std::make_unique<LiveBroadcastRepository>(*api);
        broadcasts = std::make_unique<LiveBroadcastsCell>([this] {
            // Counts a load when it begins, not when its answer arrives, so a rise says only that
            // the list was asked for again.
            ++listLoads;
            return repository->getActiveBroadcasts();
        });
        UserProfile me;
        me.id = userId;
        me.name = name;
        // A coroutine lambda reads its captures from the lambda object, not from its own frame, so
        // the function must stay alive while its task runs. Here the task has nothing to wait for.
        profile = std::make_unique<FutureCell<UserProfile>>([me]() -> QCoro::Task<UserProfile> { co_return me; });
        window.resize(960, 700);
    }
    // Holds the cell by address, so the cell must outlive every screen given the source. The
    // replacement callback is dropped because a side never swaps its cells.
    template <typename Cell>
    CellSource<Cell> sourceOf(Cell &cell, std::function<void()> reload)
    {
        return {.current = [&cell]() -> Cell & { return cell; }, .reload = std::move(reload), .onReplaced = [](QObject *, std::function<void()>) {}};
    }
    // Never empty, as the program's own fetch falls back to built-in servers: a list that holds
    // memory of its own reaches the rooms.
    std::function<QCoro::Task<QList<MediaIceServer>>()> iceServers()
    {
        return []() -> QCoro::Task<QList<MediaIceServer>> { co_return QList<MediaIceServer>{{{QStringLiteral("stun:127.0.0.1:3478")}, {}, {}}}; };
    }
    // A factory is made for each room, but they all use the one hub the two sides share, and that
    // is how Ada's camera reaches Ben's page.
    std::function<std::unique_ptr<MediaRoom>(const QString &)> rooms()
    {
        return [this](const QString &url) { return MediaRoomFactory(&_hub).create(url); };
    }
    // Builds the lobby with the two functions it calls to open a live page. They capture `this`
    // and store the new page in `host` or `viewer`, where the test waits for it.
    LiveBroadcastScreen &openLobby()
    {
        LiveBroadcastScreen::Deps deps{
            .repository = *repository,
            .permissions = permissions,
            .broadcasts = sourceOf(*broadcasts, [this] { broadcasts->refresh(); }),
            .profile = sourceOf(*profile, [] {}),
            .openHost =
                [this](QWidget *lobbyWidget, qint64 id, const QJsonObject &answer, LiveHostEntry entry) {
                    // Opened on the lobby's window, so the page lies over the lobby. Its change
                    // callback refreshes only this side's list, and the fixed random value keeps
                    // whatever is drawn from it the same on each run.
                    host = new BroadcastStreamingScreen(lobbyWidget->window(),
                                                        {.repository = *repository,
                                                         .pusher = *pusher,
                                                         .clock = _sandbox.clock(),
                                                         .permissions = permissions,
                                                         .share = share,
                                                         .openRoom = rooms(),
                                                         .iceServers = iceServers(),
                                                         .broadcastsChanged = [this] { broadcasts->refresh(); },
                                                         .profile = sourceOf(*profile, [] {}),
                                                         .webOrigin = _server.origin(),
                                                         .random = [] { return 0.3; }},
                                                        id, answer, entry);
                    host->show();
                },
            .openViewer =
                [this](QWidget *lobbyWidget, qint64 id, const QJsonObject &answer) {
                    // Watching needs no device permissions, sharing or profile, so the viewer gets
                    // fewer parts than the host. Its room comes from the same hub.
                    viewer = new BroadcastViewerScreen(lobbyWidget->window(),
                                                       {.repository = *repository,
                                                        .pusher = *pusher,
                                                        .clock = _sandbox.clock(),
                                                        .openRoom = rooms(),
                                                        .iceServers = iceServers(),
                                                        .broadcastsChanged = [this] { broadcasts->refresh(); }},
                                                       id, answer, false);
                    viewer->show();
                }};
        lobby = new LiveBroadcastScreen(std::move(deps), false, &window);
        // No layout manages the lobby, so it is given the window's size by hand.
        lobby->resize(window.size());
        window.show();
        return *lobby;
    }

    // The order of these members matters, as they are destroyed from last to first: the window
    // goes with its lobby before the cells, the repository, the realtime link and the client that
    // its screens use, and the store and configuration go after those.
    EnvConfig env;
    InMemorySecureStore secrets;
    FakeConnectivitySource connectivity;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<PusherService> pusher;
    std::unique_ptr<LiveBroadcastRepository> repository;
    std::unique_ptr<LiveBroadcastsCell> broadcasts;
    std::unique_ptr<FutureCell<UserProfile>> profile;
    FakeMediaPermissions permissions;
    FakeShareService share;
    QWidget window;
    LiveBroadcastScreen *lobby = nullptr;
    // Guarded pointers, since a live page may be deleted once it has closed; they then read as
    // null, which the test accepts as closed.
    QPointer<BroadcastStreamingScreen> host;
    QPointer<BroadcastViewerScreen> viewer;
    int listLoads = 0;

private:
    StandServer &_server;
    TestSandbox &_sandbox;
    FakeMediaHub &_hub;
};

} // namespace

class LiveEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void adaHostsBenWatches()
    {
        StandApiFixture stand;
        QVERIFY(stand.start());
        // The toasts run on the sandbox clock too. The helper's setting is not tied to this test,
        // so it is cleared at the end, before the clock goes away.
        SnackbarHelper::setClock(&stand.sandbox.clock());
        // Declared before both sides, so that it is destroyed after their rooms.
        FakeMediaHub hub;
        LiveUserSide ada(stand.server, stand.sandbox, hub, 1, QStringLiteral("Ada Demo"));
        LiveUserSide ben(stand.server, stand.sandbox, hub, 2, QStringLiteral("Ben Sample"));
        LiveBroadcastScreen &adaLobby = ada.openLobby();
        LiveBroadcastScreen &benLobby = ben.openLobby();
        // Both lists must have loaded empty before Ada starts, so that the live Ben sees later
        // comes from a new load.
        QTRY_COMPARE(benLobby.view(), LiveBroadcastScreen::View::empty);
        QTRY_COMPARE(adaLobby.view(), LiveBroadcastScreen::View::empty);

        // Ada goes live.
        adaLobby.goLiveButton()->click();
        QTRY_VERIFY(ada.host);
        QTRY_COMPARE(ada.host->stage(), BroadcastStreamingScreen::Stage::countingDown);
        // The count-down follows the sandbox clock, so three seconds pass at once. The stage is
        // then compared without waiting: the change must happen within this call.
        stand.sandbox.clock().advance(3000);
        QCOMPARE(ada.host->stage(), BroadcastStreamingScreen::Stage::live);
        const qint64 id = ada.host->broadcastId();
        // Ada's page must be listening on the live's channel before Ben joins, or his arrival
        // could be sent before she can receive it.
        QTRY_COMPARE(StandRealtime::of(stand.server).subscriberCount(QStringLiteral("live-broadcast.%1").arg(id)), 1);

        // Ben sees it and watches Ada's camera.
        QTest::keyClick(&benLobby, Qt::Key_F5);
        // F5 makes Ben's lobby ask again; the view turns from empty to list once the answer holds
        // Ada's live.
        QTRY_COMPARE(benLobby.view(), LiveBroadcastScreen::View::list);
        QCOMPARE(benLobby.cards()->cards().size(), 1);
        benLobby.watch(0);
        QTRY_VERIFY(ben.viewer);
        QTRY_COMPARE(ben.viewer->face(), BroadcastViewerScreen::Face::video);
        QTRY_VERIFY(!ada.host->feedEntries().isEmpty()); // Ben joined
        // The feed puts its newest entry first, so this one, the chat line and the gift are each
        // read from the front.
        QCOMPARE(ada.host->feedEntries().constFirst().title, QStringLiteral("Ben Sample"));
        // Both sides must be subscribed to the channel for the list before the live ends.
        QTRY_COMPARE(StandRealtime::of(stand.server).subscriberCount(QStringLiteral("live-broadcasts")), 2);

        // Ben's chat line reaches Ada's feed; a gift rises on her page.
        ben.viewer->chatInput()->setText(QStringLiteral("Hello Ada"));
        QTest::keyClick(ben.viewer->chatInput(), Qt::Key_Return);
        QTRY_COMPARE(ada.host->feedEntries().constFirst().message, QStringLiteral("Hello Ada"));
        QVERIFY(StandControlCommand::runWords(stand.server, {"live-gift", QString::number(id), "🌹", "Rose", "2"}).ok);
        QTRY_COMPARE(ada.host->giftFloats().size(), 1);
        // Compared without waiting, so the feed line must be there by the time the gift floats.
        QCOMPARE(ada.host->feedEntries().constFirst().title, QStringLiteral("Ben Sample sent Rose"));

        // Ada ends the live; Ben's page says so and leaves after 2 s; both lists load again.
        const int adaLoads = ada.listLoads, benLoads = ben.listLoads;
        ada.host->onEndPressed();
        // End only opens a question; the live goes on until "End now" is pressed.
        QTRY_VERIFY(buttonIn(&ada.window, QStringLiteral("End now")));
        buttonIn(&ada.window, QStringLiteral("End now"))->click();
        QTRY_VERIFY(!ada.host || ada.host->isClosed());
        // Ben's page must show the end before the clock moves. Its two seconds start then, and
        // time advanced earlier would not count towards them.
        QTRY_COMPARE(ben.viewer->face(), BroadcastViewerScreen::Face::ended);
        stand.sandbox.clock().advance(2000);
        QTRY_VERIFY(!ben.viewer || ben.viewer->isClosed());
        // Waited for, because each lobby asks for its list again on its own; the empty views below
        // then show that the ended live has left both lists.
        QTRY_VERIFY(ada.listLoads > adaLoads);
        QTRY_VERIFY(ben.listLoads > benLoads);
        QTRY_COMPARE(benLobby.view(), LiveBroadcastScreen::View::empty);
        QTRY_COMPARE(adaLobby.view(), LiveBroadcastScreen::View::empty);
        // A toast still showing is removed while its clock is set and alive; only then is the
        // clock taken away.
        SnackbarHelper::removeCurrent();
        SnackbarHelper::setClock(nullptr);
    }
};

CORVESSA_TEST(LiveEndToEndTest)
#include "tst_live_end_to_end.moc"
