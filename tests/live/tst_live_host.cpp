// The host's live page over the stand-in, a fake media room, fake permissions and a virtual
// clock: the checks before going live (a live started here that cannot go out is ended, never
// left listed; each failure says what is missing and offers a way back), the countdown, the room's events in the feed and the
// counters, the greeting, the switches, sharing, ending (asked, posted even when it fails) and a
// live that ends elsewhere or a page closed from outside; drawn with its feed and floats.
#include "features/live/live_broadcast_repository.h"
#include "features/live/ui/broadcast_social_feed.h"
#include "features/live/ui/broadcast_streaming_screen.h"
#include "features/live/ui/gift_float_animator.h"
#include "features/live/ui/live_glass.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "platform/media_room/fake_media_hub.h"
#include "platform/media_room/media_permissions.h"
#include "platform/media_room/media_room_factory.h"
#include "platform/share/fake_share_service.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "stand_api_fixture.h"
#include "test_registry.h"
#include "widgets/navigator_surface.h"
#include "widgets/snackbar_helper.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cmath>

namespace {

using Access = MediaPermissions::Access;
using Device = MediaPermissions::Device;
using Stage = BroadcastStreamingScreen::Stage;

// User 1 (Ada) starts a live on the stand and hosts it on a page of its own.
struct LiveHostFixture : StandApiFixture {
    // If the stand does not start, the constructor returns early and `repository`, `pusher` and
    // `profileCell` stay null. The rest depends on order: the token for user 1 is saved before
    // startBroadcast(), so that the live belongs to Ada, and the secrets and the env are filled
    // before the PusherService is built over them.
    LiveHostFixture()
    {
        if (!start())
            return;
        repository = std::make_unique<LiveBroadcastRepository>(*api);
        await(api->saveToken(server.world().issueToken(1)));
        // The whole reply is kept, not just the id: open() hands it to the page as its start data,
        // and tests take single keys out of a copy to see the page fail.
        startData = await(repository->startBroadcast(QStringLiteral("ada is live")));
        broadcastId = startData.value("broadcast_id").toInteger();
        await(sandbox.secrets().write(QStringLiteral("auth_token"), server.world().issueToken(1)));
        sandbox.env().loadFromText(server.envFileText());
        connectivity.setCurrent({ConnectionKind::Wifi});
        pusher = std::make_unique<PusherService>(sandbox.env(), sandbox.clock(), sandbox.secrets(), connectivity);
        // The snackbar clock is shared by the whole process, so toasts run on virtual time from
        // here until the destructor takes the clock away again.
        SnackbarHelper::setClock(&sandbox.clock());
        UserProfile ada;
        ada.id = 1;
        ada.name = QStringLiteral("Ada Lovelace");
        ada.username = QStringLiteral("ada");
        profile = ada;
        makeProfileCell();
        window.resize(900, 760);
    }
    // The profile cell over `profile` as it is now.
    void makeProfileCell()
    {
        // The loader reads `profile` when it runs, not when the cell is made. An empty `profile`
        // makes it throw, which is how a test gets a profile that failed to load.
        profileCell = std::make_unique<FutureCell<UserProfile>>([this]() -> QCoro::Task<UserProfile> {
            if (!profile)
                throw CorvessaException(QStringLiteral("No connection"));
            co_return *profile;
        });
    }
    // The page goes first, while the whole fixture still stands, because its callbacks reach into
    // members such as `listReloads` and `hub`. A test may have deleted the page already; the
    // QPointer is then null and the delete does nothing. The toast and the static clock follow,
    // since the sandbox that owns the clock is torn down right after, with the base class.
    ~LiveHostFixture()
    {
        delete screen.data();
        SnackbarHelper::removeCurrent();
        SnackbarHelper::setClock(nullptr);
    }
    [[nodiscard]] QString roomName() const { return QStringLiteral("live-%1").arg(broadcastId); }
    [[nodiscard]] QString roomChannel() const { return QStringLiteral("live-broadcast.%1").arg(broadcastId); }

    // Shows a new page in the window and returns at once, with the start still under way, so
    // callers wait for the stage they need. The id comes from `broadcastId` and not from `data`,
    // so the two can be made to differ. The returned reference holds only while the page exists;
    // once a page may have been closed, go through `screen`, which turns null.
    BroadcastStreamingScreen &open(const QJsonObject &data, LiveHostEntry entry = LiveHostEntry::started)
    {
        (void)profileCell->value();
        // The page gets references to the fixture's own fakes, so a test can change a permission,
        // fail a device or read the shares while the page is running. `random` is fixed at 0.5,
        // which makes the place of a gift float predictable.
        BroadcastStreamingScreen::Deps deps{.repository = *repository,
                                            .pusher = *pusher,
                                            .clock = sandbox.clock(),
                                            .permissions = permissions,
                                            .share = share,
                                            .openRoom = [this](const QString &url) { return MediaRoomFactory(&hub).create(url); },
                                            .iceServers = [this]() -> QCoro::Task<QList<MediaIceServer>> {
                                                // At 0 the servers come without a pause. With any
                                                // larger value the attempt sleeps on the virtual
                                                // clock, so the page stays connecting until the test
                                                // advances the time that far.
                                                if (iceMs > 0)
                                                    co_await sandbox.clock().sleep(iceMs);
                                                co_return QList<MediaIceServer>{};
                                            },
                                            .broadcastsChanged = [this] { ++listReloads; },
                                            .profile = {.current = [this]() -> FutureCell<UserProfile> & { return *profileCell; },
                                                        .reload = [] {},
                                                        .onReplaced = [](QObject *, std::function<void()>) {}},
                                            .webOrigin = server.origin(),
                                            .random = [] { return 0.5; }};
        window.show();
        screen = new BroadcastStreamingScreen(&window, std::move(deps), broadcastId, data, entry);
        screen->show();
        return *screen;
    }
    // Opens the page and lets it count down to live, its room feed on the stand's channel.
    BroadcastStreamingScreen &openLive()
    {
        // Two kinds of time meet here. The waits run the event loop in real time, up to 5 s each,
        // while the countdown stands still until the virtual clock is moved by its 3000 ms. `live`
        // becomes true only if the page is live and its room channel has one subscriber; an event
        // pushed before that would have nobody to reach. The page is returned either way, so
        // callers check `live` first.
        open(startData);
        (void)QTest::qWaitFor([this] { return screen->stage() == Stage::countingDown; }, 5000);
        sandbox.clock().advance(3000);
        live = screen->stage() == Stage::live &&
               QTest::qWaitFor([this] { return StandRealtime::of(server).subscriberCount(roomChannel()) == 1; }, 5000);
        return *screen;
    }
    void push(const QString &event, const QJsonObject &data) { StandRealtime::of(server).push(roomChannel(), event, data); }
    // Counts the requests that reached the stand for this live, by method and last path part, so
    // `requests("POST", "end")` tells how often the page really posted the end.
    [[nodiscard]] int requests(const QString &method, const QString &tail) const
    {
        return server.requestsTo(method, QStringLiteral("/api/v1/live/%1/%2").arg(broadcastId).arg(tail)).size();
    }
    // Asks through the API like the lobby would, so it goes out with whichever token `api` holds
    // at that moment. status() below looks straight into the stand's data instead.
    [[nodiscard]] bool listed() { return !await(repository->getActiveBroadcasts()).isEmpty(); }
    [[nodiscard]] QString status() { return server.world().live.broadcasts.value(broadcastId).status; }
    [[nodiscard]] bool hostInRoom() const { return hub.identities(roomName()).contains(QStringLiteral("1")); }
    // What the others in the room would see of the host: the first publication of that source by
    // identity "1". It is empty when the host is not in the room or has not published the source,
    // so a test that dereferences it must first know that the host is there.
    [[nodiscard]] std::optional<MediaTrackPublication> published(MediaTrackSource source) const
    {
        for (const FakeMediaHub::Member &member : hub.members(roomName()))
            if (member.identity == u"1")
                for (const MediaTrackPublication &p : member.publications)
                    if (p.source == source)
                        return p;
        return std::nullopt;
    }
    // The message of the toast on screen now, or a null string when there is none, so it can be
    // polled in a wait without a check of its own.
    [[nodiscard]] static QString toast() { return SnackbarHelper::activeToast() ? SnackbarHelper::activeToast()->message() : QString(); }
    // Answers the end dialog with `label`, once it shows.
    void answerEndDialog(const QString &label)
    {
        // The dialog comes up some time after the request to end, so the button is waited for. It
        // is searched for from the window down, not just within the page.
        QTRY_VERIFY(buttonIn(&window, label));
        buttonIn(&window, label)->click();
    }

    // Members are destroyed in reverse order, so what the page refers to is declared before
    // `window`. A page still parented to the window then never outlives its repository, pusher,
    // hub or profile cell.
    std::unique_ptr<LiveBroadcastRepository> repository;
    FakeConnectivitySource connectivity;
    std::unique_ptr<PusherService> pusher;
    FakeMediaHub hub;
    FakeMediaPermissions permissions;
    FakeShareService share;
    // Left empty, it makes the profile cell fail with "No connection".
    std::optional<UserProfile> profile;
    std::unique_ptr<FutureCell<UserProfile>> profileCell;
    QWidget window;
    // Turns null by itself when the page is deleted, by a test, by the window or after closing.
    QPointer<BroadcastStreamingScreen> screen;
    QJsonObject startData;
    qint64 broadcastId = 0;
    qint64 iceMs = 0; // how long (virtual) the ICE servers take to come
    // Set by openLive() alone; a page opened with open() leaves it false even after it goes live.
    bool live = false;
    // How often the page reported that the list of lives has changed. The tests expect one report
    // for a live that ends, also when posting the end fails.
    int listReloads = 0;
};

} // namespace

// Each test builds a fixture of its own, so no live, permission or toast carries over to the next.
// The countdown, the polls and the feed move only when a test advances the virtual clock; answers
// from the stand and pushed events come through the event loop and are waited for with the QTRY
// macros.
class LiveHostTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A live joined again (it may be hosted elsewhere) is never ended here: its page says what
    // is missing, and offers "Retry" and a way back.
    void startRefused_data()
    {
        // `drop` names the key taken out of the start data. The rows with two faults fix the order
        // of the checks: the camera is reported before the microphone, whether it is missing or
        // refused.
        QTest::addColumn<Access>("camera");
        QTest::addColumn<Access>("microphone");
        QTest::addColumn<QString>("drop");
        QTest::addColumn<QString>("error");
        QTest::newRow("no camera") << Access::missing << Access::granted << "" << "Failed to start streaming: No camera found";
        QTest::newRow("camera refused") << Access::refused << Access::granted << ""
                                        << "Failed to start streaming: Camera permission is required to start broadcasting";
        QTest::newRow("both refused: camera wins") << Access::refused << Access::refused << ""
                                                   << "Failed to start streaming: Camera permission is required to start broadcasting";
        QTest::newRow("no camera, no microphone: camera wins") << Access::missing << Access::missing << "" << "Failed to start streaming: No camera found";
        QTest::newRow("no microphone") << Access::granted << Access::missing << "" << "Failed to start streaming: No microphone found";
        QTest::newRow("microphone refused") << Access::granted << Access::refused << ""
                                            << "Failed to start streaming: Microphone permission is required to start broadcasting";
        QTest::newRow("no token") << Access::granted << Access::granted << "token" << "Failed to start streaming: Missing token or room name";
        QTest::newRow("no room") << Access::granted << Access::granted << "room_name" << "Failed to start streaming: Missing token or room name";
    }
    void startRefused()
    {
        QFETCH(Access, camera);
        QFETCH(Access, microphone);
        QFETCH(QString, drop);
        QFETCH(QString, error);
        LiveHostFixture f;
        f.permissions.setAccess(Device::camera, camera);
        f.permissions.setAccess(Device::microphone, microphone);
        QJsonObject data = f.startData;
        data.remove(drop);
        // `rejoined` is what keeps this live going: the same failures on a page opened as
        // `started` end the live, as the next test shows.
        BroadcastStreamingScreen &screen = f.open(data, LiveHostEntry::rejoined);
        QTRY_COMPARE(screen.stage(), Stage::failed);
        QCOMPARE(*screen.errorText(), error);
        QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("liveHostError"))->text(), error);
        // Both are asked before either answer counts.
        QCOMPARE(f.permissions.asked(Device::camera), 1);
        // Also true in the rows where the camera alone fails: its answer does not cut the question
        // for the microphone short.
        QCOMPARE(f.permissions.asked(Device::microphone), 1);
        QVERIFY(!f.hostInRoom());
        QVERIFY(screen.retryButton()->isVisibleTo(&screen));
        QVERIFY(screen.backButton()->isVisibleTo(&screen));
        QVERIFY(!screen.endButton()->isVisibleTo(&screen));
        screen.retryButton()->click();
        // The second question is waited for before the stage. The stage may still be failed from
        // the first attempt, so looking at it alone could pass before the retry had done anything.
        QTRY_COMPARE(f.permissions.asked(Device::camera), 2);
        QTRY_COMPARE(screen.stage(), Stage::failed);
        // Back leaves at once, and a live that never went out from here is not ended from here.
        screen.backButton()->click();
        QVERIFY(screen.isClosed());
        QCOMPARE(f.requests("POST", "end"), 0);
        QCOMPARE(f.status(), QStringLiteral("live"));
    }

    // A live the user has just started and this page cannot get going is ended at once: the
    // lobby no longer lists it, nothing is left to retry, and the way back is there.
    void aStartedLiveThatCannotGoOutIsEnded_data()
    {
        // The rows stop the start at different points: at the permission check, at the token, and
        // after that at the camera itself, when access was granted but the device fails in the
        // room.
        QTest::addColumn<Access>("camera");
        QTest::addColumn<QString>("drop");
        QTest::addColumn<QString>("deviceFailure");
        QTest::addColumn<QString>("error");
        QTest::newRow("no camera") << Access::missing << "" << "" << "Failed to start streaming: No camera found";
        QTest::newRow("no token") << Access::granted << "token" << "" << "Failed to start streaming: Missing token or room name";
        QTest::newRow("camera fails in the room") << Access::granted << "" << "No camera found" << "Failed to start streaming: No camera found";
    }
    void aStartedLiveThatCannotGoOutIsEnded()
    {
        QFETCH(Access, camera);
        QFETCH(QString, drop);
        QFETCH(QString, deviceFailure);
        QFETCH(QString, error);
        LiveHostFixture f;
        // Makes sure the live is in the list to begin with, so that its absence further down means
        // it was taken off.
        QVERIFY(f.listed());
        f.permissions.setAccess(Device::camera, camera);
        if (!deviceFailure.isEmpty())
            f.hub.failDevice(MediaTrackSource::Camera, deviceFailure);
        QJsonObject data = f.startData;
        data.remove(drop);
        BroadcastStreamingScreen &screen = f.open(data);
        QTRY_COMPARE(screen.stage(), Stage::failed);
        QCOMPARE(*screen.errorText(), error);
        // The page shows its failure without waiting for the stand, so the end is waited for on
        // its own. The report to the list gets its own wait too, as it may come later than the
        // stand's change of status.
        QTRY_COMPARE(f.status(), QStringLiteral("ended"));
        QCOMPARE(f.requests("POST", "end"), 1);
        QVERIFY(!f.listed());
        QTRY_COMPARE(f.listReloads, 1);
        QVERIFY(!screen.room());
        QVERIFY(!f.hostInRoom());
        QVERIFY(!screen.retryButton()->isVisibleTo(&screen));
        QVERIFY(screen.backButton()->isVisibleTo(&screen));
        if (!deviceFailure.isEmpty())
            QVERIFY(!saveScreenshot(&f.window, "live_host_failed").isNull());
        screen.backButton()->click();
        QVERIFY(screen.isClosed());
        // Still one: the live was ended when the start failed, and leaving the page does not post
        // it again.
        QCOMPARE(f.requests("POST", "end"), 1);
    }

    // Left before it went out (still connecting), a live started for the page is ended too.
    void leavingAStartedLiveBeforeItGoesOutEndsIt()
    {
        LiveHostFixture f;
        // Holds the attempt in its wait for the ICE servers, so the page is surely still
        // connecting when Back is clicked.
        f.iceMs = 1000;
        BroadcastStreamingScreen &screen = f.open(f.startData);
        QCOMPARE(screen.stage(), Stage::connecting);
        QVERIFY(screen.backButton()->isVisibleTo(&screen));
        screen.backButton()->click();
        QVERIFY(screen.isClosed());
        QTRY_COMPARE(f.status(), QStringLiteral("ended"));
        QCOMPARE(f.requests("POST", "end"), 1);
        // The attempt, when it comes back, finds the page gone and joins nothing.
        f.sandbox.clock().advance(1000);
        QVERIFY(!f.hostInRoom());
    }

    void aBroadcastWithoutAnIdCannotBeHosted()
    {
        LiveHostFixture f;
        // The start data still carries the real id; the page goes by the id it is given, and 0
        // means that it has none.
        f.broadcastId = 0;
        BroadcastStreamingScreen &nobody = f.open(f.startData);
        QTRY_COMPARE(nobody.stage(), Stage::failed);
        QCOMPARE(*nobody.errorText(), QStringLiteral("Failed to start streaming: The service did not say which broadcast was started"));
        QVERIFY(nobody.backButton()->isVisibleTo(&nobody));
    }

    void countsDownThenGoesLive()
    {
        LiveHostFixture f;
        BroadcastStreamingScreen &screen = f.open(f.startData);
        QTRY_COMPARE(screen.stage(), Stage::countingDown);
        // The number runs with the virtual clock: 3 at the start, 2 after 1000 ms, 1 after 2000
        // ms, and at 3000 ms the page is live. Nothing moves in between, so each value can be
        // compared without waiting.
        QCOMPARE(screen.countdown(), std::optional<int>(3));
        // The camera and microphone go out with the host's options, simulcast included.
        QVERIFY(f.hostInRoom());
        QVERIFY(f.published(MediaTrackSource::Camera) && !f.published(MediaTrackSource::Camera)->muted);
        QVERIFY(f.published(MediaTrackSource::Microphone));
        QCOMPARE(screen.room()->publishOptions().simulcastLayers.size(), 3);
        QCOMPARE(screen.room()->publishOptions().publishMaxBitrate, 4'500'000);
        QVERIFY(screen.endButton()->isVisibleTo(&screen));
        QVERIFY(screen.microphoneButton()->isVisibleTo(&screen));
        QVERIFY(!saveScreenshot(&f.window, "live_host_countdown").isNull());
        f.sandbox.clock().advance(1000);
        QCOMPARE(screen.countdown(), std::optional<int>(2));
        f.sandbox.clock().advance(1000);
        QCOMPARE(screen.countdown(), std::optional<int>(1));
        // The banner belongs to the live stage and must not show during the countdown.
        QVERIFY(!screen.bannerShown());
        f.sandbox.clock().advance(1000);
        QCOMPARE(screen.stage(), Stage::live);
        QVERIFY(screen.bannerShown());
        QTRY_COMPARE(StandRealtime::of(f.server).subscriberCount(f.roomChannel()), 1);
        // The banner goes after 14 s; the statistics come every 6 s.
        f.sandbox.clock().advance(13'999);
        QVERIFY(screen.bannerShown());
        f.sandbox.clock().advance(1);
        QVERIFY(!screen.bannerShown());
        // 14 s after going live the polls at 6 s and 12 s have run and the one at 18 s has not,
        // which makes 2. It also shows that going live does not ask for statistics by itself.
        QTRY_COMPARE(f.requests("GET", "stats"), 2);
    }

    void roomEventsFeedTheCounters()
    {
        LiveHostFixture f;
        BroadcastStreamingScreen &screen = f.openLive();
        QVERIFY(f.live);
        QVERIFY(screen.bannerShown());
        const QJsonObject bob{{"id", 2}, {"name", "Bob"}, {"username", "bob"}};
        f.push("viewer.joined", QJsonObject{{"viewer", QJsonObject{{"id", 3}, {"name", "Ann"}}}});
        // New entries go to the front of the feed, so the checks below read the latest event with
        // constFirst().
        QTRY_COMPARE(screen.feedEntries().size(), 1);
        // The first join takes the banner away; a join without a count keeps the viewers.
        QVERIFY(!screen.bannerShown());
        QCOMPARE(screen.viewers(), 0);
        QCOMPARE(screen.feedEntries().constFirst().title, QStringLiteral("Ann"));
        QCOMPARE(screen.feedEntries().constFirst().message, QStringLiteral("joined"));
        QCOMPARE(screen.feedEntries().constFirst().greetingName, std::optional<QString>(QStringLiteral("Ann")));

        f.push("like.sent", QJsonObject{{"sender", bob}, {"likes_count", 7}});
        QTRY_COMPARE(screen.likes(), 7);
        QCOMPARE(screen.feedEntries().constFirst().title, QStringLiteral("Bob tapped"));
        QCOMPARE(screen.feedEntries().constFirst().message, QStringLiteral("7 likes on stream"));
        // A like without a count is shown, and the count stays.
        f.push("like.sent", QJsonObject{{"sender", bob}});
        // The join and two likes: a like without a count gets its entry as well.
        QTRY_COMPARE(screen.feedEntries().size(), 3);
        QCOMPARE(screen.likes(), 7);
        // The host's own events never come back.
        f.push("like.sent", QJsonObject{{"sender", QJsonObject{{"id", "1"}, {"name", "Ada"}}}, {"likes_count", 8}});
        f.push("gift.sent", QJsonObject{{"sender", bob}, {"emoji", "🌹"}, {"label", "Rose"}});
        // The gift is pushed after the host's own like and so marks that the like has been dealt
        // with. Four entries are the join, two likes and the gift; had the own like counted, there
        // would be five and the likes would stand at 8. Its sender id comes as the text "1", so
        // the page has to match text and number alike.
        QTRY_COMPARE(screen.feedEntries().size(), 4);
        QCOMPARE(screen.likes(), 7);
        QCOMPARE(screen.feedEntries().constFirst().title, QStringLiteral("Bob sent Rose"));
        QCOMPARE(screen.feedEntries().constFirst().message, QStringLiteral("Gift"));
        QCOMPARE(screen.giftFloats().size(), 1);
        // With the window 900 wide, 900 * 0.455 is 409.5, rounded to 410, and 72 less gives a left
        // edge of 338. The factor holds only for the fixture's fixed random value of 0.5.
        QCOMPARE(screen.giftFloats().constFirst()->leftEdge(), int(std::lround(f.window.width() * 0.455)) - 72);
        // Another viewer's chat line, through the stand's own chat route.
        await(f.api->saveToken(f.server.world().issueToken(2)));
        // Sent with Bob's token, saved just before, because a line from user 1 would be dropped as
        // the host's own.
        await(f.repository->sendChatMessage(f.broadcastId, QStringLiteral("Hello from Bob")));
        QTRY_COMPARE(screen.feedEntries().size(), 5);
        QCOMPARE(screen.feedEntries().constFirst().message, QStringLiteral("Hello from Bob"));
        // A frame in one colour from the host's camera, so that the screenshot has a picture
        // behind the feed.
        f.hub.sendVideoFrame(f.roomName(), QStringLiteral("1"), MediaTrackSource::Camera, QColor(0x5B, 0x7F, 0x9E));
        f.sandbox.clock().advance(300);
        QVERIFY(!saveScreenshot(&f.window, "live_host_feed").isNull());
        // Each entry goes 5 s after it came, and the float when its run is over.
        f.sandbox.clock().advance(BroadcastStreamingScreen::kFeedEntryMs);
        QCOMPARE(screen.feedEntries().size(), 0);
        QCOMPARE(screen.giftFloats().size(), 0);
    }

    void feedKeepsTwelveAndShowsEight()
    {
        LiveHostFixture f;
        BroadcastStreamingScreen &screen = f.openLive();
        QVERIFY(f.live);
        for (int i = 1; i <= 13; ++i)
            f.push("chat.sent", QJsonObject{{"user_id", 10 + i}, {"user_name", QStringLiteral("Viewer %1").arg(i)}, {"message", QStringLiteral("line %1").arg(i)}});
        QTRY_COMPARE(screen.feedEntries().size(), 12);
        QTRY_COMPARE(screen.feedEntries().constFirst().message, QStringLiteral("line 13"));
        QCOMPARE(screen.feedEntries().size(), 12);
        QCOMPARE(screen.feedEntries().constLast().message, QStringLiteral("line 2"));
        // The feed holds more than it draws: of the 12 entries kept, 8 get a row.
        QCOMPARE(screen.socialFeed()->shownRows(), 8);
    }

    void statisticsPoll()
    {
        LiveHostFixture f;
        BroadcastStreamingScreen &screen = f.openLive();
        QVERIFY(f.live);
        // The count comes as the text "9" and must still be read as a number. The reply has no
        // likes, and those stay at 0.
        f.server.overrideRoute("GET", "/api/v1/live/{id}/stats",
                               [](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", QJsonObject{{"viewers_count", "9"}}}}); });
        // Going live happened at the virtual present, so 6000 ms bring exactly the first poll, and
        // the next 6000 ms the second one, with the new answer.
        f.sandbox.clock().advance(6000);
        QTRY_COMPARE(screen.viewers(), 9);
        QCOMPARE(screen.likes(), 0);
        // A live ended elsewhere stops publishing here and says so.
        f.server.overrideRoute("GET", "/api/v1/live/{id}/stats",
                               [](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", QJsonObject{{"status", "ended"}}}}); });
        f.sandbox.clock().advance(6000);
        QTRY_COMPARE(screen.stage(), Stage::ended);
        QCOMPARE(f.toast(), QStringLiteral("This live has ended"));
        QVERIFY(!f.hostInRoom());
        QCOMPARE(f.listReloads, 1);
        QVERIFY(!saveScreenshot(&f.window, "live_host_ended").isNull());
        // Nothing is left to end: back leaves without asking or posting.
        screen.dismiss();
        QVERIFY(screen.isClosed());
        // The stand was told of the end by somebody else, so this page has nothing to post at any
        // point.
        QCOMPARE(f.requests("POST", "end"), 0);
    }

    void endedEventStopsPublishing()
    {
        LiveHostFixture f;
        BroadcastStreamingScreen &screen = f.openLive();
        QVERIFY(f.live);
        // openLive() waits for the room's channel only. This is a second one, and a push before
        // the page has subscribed to it would be lost.
        QTRY_COMPARE(StandRealtime::of(f.server).subscriberCount(QStringLiteral("live-broadcasts")), 1);
        // The name of this channel carries no broadcast id, so each event says which live it
        // means, here with the id as text. The first event is about another live and comes ahead
        // of the one for this page.
        StandRealtime::of(f.server).push("live-broadcasts", "LiveBroadcastEnded", QJsonObject{{"id", QString::number(f.broadcastId + 1)}});
        StandRealtime::of(f.server).push("live-broadcasts", "LiveBroadcastEnded", QJsonObject{{"id", QString::number(f.broadcastId)}});
        QTRY_COMPARE(screen.stage(), Stage::ended);
        QVERIFY(!f.hostInRoom());
    }

    void greetingAViewer()
    {
        LiveHostFixture f;
        BroadcastStreamingScreen &screen = f.openLive();
        QVERIFY(f.live);
        // A name of blanks sends nothing, and the name after it is trimmed: " Ann " becomes "Hi
        // Ann! 👋". That is why the stand sees a single chat request for the two calls.
        screen.onSayHi(QStringLiteral("   "));
        screen.onSayHi(QStringLiteral(" Ann "));
        QTRY_COMPARE(screen.feedEntries().size(), 1);
        QCOMPARE(f.requests("POST", "chat"), 1);
        const StandRequest sent = f.server.requestsTo("POST", QStringLiteral("/api/v1/live/%1/chat").arg(f.broadcastId)).constFirst();
        QCOMPARE(sent.json().value("message").toString(), QStringLiteral("Hi Ann! 👋"));
        QCOMPARE(screen.feedEntries().constFirst().title, QStringLiteral("Ada Lovelace"));
        QCOMPARE(screen.feedEntries().constFirst().message, QStringLiteral("Hi Ann! 👋"));
        // The prefix marks an entry made by the page itself. The host's own events from the room
        // are dropped, so the greeting stands in the feed once.
        QVERIFY(screen.feedEntries().constFirst().id.startsWith(QStringLiteral("me_hi_")));
        f.server.failWith("POST", "/api/v1/live/{id}/chat", 500, QJsonObject{{"message", "Server Error"}});
        screen.onSayHi(QStringLiteral("Ann"));
        QTRY_VERIFY(f.toast().startsWith(QStringLiteral("Could not send: ")));
        // A greeting that could not be sent leaves no entry; the one here is from the first,
        // successful call.
        QCOMPARE(screen.feedEntries().size(), 1);
    }

    void switchesAndSharing()
    {
        LiveHostFixture f;
        BroadcastStreamingScreen &screen = f.openLive();
        QVERIFY(f.live);
        screen.microphoneButton()->click();
        // Switching off mutes the publication but does not withdraw it, so published() still finds
        // it and can be dereferenced.
        QTRY_VERIFY(f.published(MediaTrackSource::Microphone)->muted);
        QVERIFY(!screen.microphoneOn());
        QVERIFY(!screen.microphoneButton()->isActive());
        // A dimmed button still answers.
        screen.microphoneButton()->click();
        QTRY_VERIFY(!f.published(MediaTrackSource::Microphone)->muted);
        screen.cameraButton()->click();
        QTRY_VERIFY(f.published(MediaTrackSource::Camera)->muted);
        // Set while the camera is muted, so it strikes the next click, the one that turns the
        // camera on again. The device's own message ends up in the toast.
        f.hub.failDevice(MediaTrackSource::Camera, QStringLiteral("Camera busy"));
        screen.cameraButton()->click();
        QTRY_COMPARE(f.toast(), QStringLiteral("Failed to toggle camera: Camera busy"));
        QVERIFY(screen.cameraOn());

        screen.shareButton()->click();
        // No wait is needed: the click reaches the share service before it returns.
        QCOMPARE(f.share.shared().size(), 1);
        QCOMPARE(f.share.shared().constFirst().text, QStringLiteral("Watch my LIVE on Corvessa\n%1/live/%2").arg(f.server.origin()).arg(f.broadcastId));
        QCOMPARE(f.share.shared().constFirst().subject, QStringLiteral("Live on Corvessa"));
    }

    void endingIsAskedThenPosted_data()
    {
        QTest::addColumn<int>("status");
        // 200 leaves the stand's own route in place, which really ends the live. For 500 the route
        // is replaced by an error, so the stand never changes the status and the live stays "live"
        // there.
        QTest::newRow("ended") << 200;
        QTest::newRow("server error") << 500;
    }
    void endingIsAskedThenPosted()
    {
        QFETCH(int, status);
        LiveHostFixture f;
        BroadcastStreamingScreen &screen = f.open(f.startData);
        QTRY_COMPARE(screen.stage(), Stage::countingDown);
        // Already while counting down, ending asks first.
        static_cast<QAbstractButton *>(screen.endButton())->click();
        f.answerEndDialog(QStringLiteral("Cancel"));
        // The dialog is known by its "End now" button; once that is gone, the dialog has closed.
        QTRY_VERIFY(!buttonIn(&f.window, QStringLiteral("End now")));
        QVERIFY(!screen.isClosed());
        QCOMPARE(f.requests("POST", "end"), 0);
        // The virtual clock stood still while the dialog was open, so the full 3000 ms are left.
        // Reaching the live stage shows that Cancel left the countdown in order.
        f.sandbox.clock().advance(3000);
        QCOMPARE(screen.stage(), Stage::live);
        if (status != 200)
            f.server.failWith("POST", "/api/v1/live/{id}/end", status, QJsonObject{{"message", "Server Error"}});
        // While live, dismissing the page asks the same question as the End button.
        screen.dismiss();
        f.answerEndDialog(QStringLiteral("End now"));
        // Read through the QPointer and not the `screen` reference, since the page may be deleted
        // once it has closed.
        QTRY_VERIFY(!f.screen || f.screen->isClosed());
        QCOMPARE(f.requests("POST", "end"), 1);
        QVERIFY(!f.hostInRoom());
        // In both rows the page closes, leaves the room and reports the change once; a failed post
        // does not keep the host on the page.
        QCOMPARE(f.listReloads, 1);
        QCOMPARE(f.server.world().live.broadcasts.value(f.broadcastId).status, status == 200 ? QStringLiteral("ended") : QStringLiteral("live"));
    }

    void endWithoutARoomIsNotAsked()
    {
        LiveHostFixture f;
        f.permissions.setAccess(Device::camera, Access::refused);
        BroadcastStreamingScreen &screen = f.open(f.startData);
        QTRY_COMPARE(screen.stage(), Stage::failed);
        // With the camera refused no room was joined, so there is no running live to ask about and
        // the page closes without the dialog.
        screen.onEndPressed();
        QTRY_VERIFY(!f.screen || f.screen->isClosed());
        QVERIFY(!buttonIn(&f.window, QStringLiteral("End now")));
        // One post is enough: the live was opened as `started`, so the failed start already ends
        // it.
        QTRY_COMPARE(f.requests("POST", "end"), 1);
    }

    void closedFromOutsideWhileLiveEndsIt()
    {
        LiveHostFixture f;
        f.openLive();
        QVERIFY(f.live);
        // Deletes the page directly, with no dialog and no call to dismiss(). The request to end
        // has to outlive the page that sent it, which is why the checks after it look at the stand
        // and the hub.
        delete f.screen.data();
        QTRY_COMPARE(f.requests("POST", "end"), 1);
        QTRY_COMPARE(f.server.world().live.broadcasts.value(f.broadcastId).status, QStringLiteral("ended"));
        QVERIFY(!f.hostInRoom());
    }

    // Names are trimmed first, and up to ten characters are shown whole: "Annabellee" has ten and
    // stays. "Annabelle Lu" has twelve and comes out as nine letters and an ellipsis. A blank name
    // gives way to the username with an @, and with neither, or with a profile that did not load,
    // "Live" stands in.
    void shownName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << "Ann" << "ann" << true << "Ann";
        QTest::newRow("ten") << "Annabellee" << "" << true << "Annabellee";
        QTest::newRow("twelve") << "  Annabelle Lu  " << "" << true << "Annabelle…";
        QTest::newRow("no name") << " " << "ann" << true << "@ann";
        QTest::newRow("nothing") << "" << "" << true << "Live";
        QTest::newRow("not loaded") << "Ann" << "ann" << false << "Live";
    }
    void shownName()
    {
        QFETCH(QString, name);
        QFETCH(QString, username);
        QFETCH(bool, loaded);
        QFETCH(QString, shown);
        LiveHostFixture f;
        if (loaded) {
            f.profile->name = name;
            // An empty username in the table means a profile without one, so it is stored as no
            // value and not as an empty text.
            f.profile->username = username.isEmpty() ? std::nullopt : std::optional<QString>(username);
        } else {
            f.profile.reset();
        }
        // A new cell over the changed profile, so that nothing loaded earlier from the
        // constructor's profile can be shown.
        f.makeProfileCell();
        // The name needs no room, so the start is made to fail early and no countdown or live gets
        // in the way.
        f.permissions.setAccess(Device::camera, Access::refused);
        BroadcastStreamingScreen &screen = f.open(f.startData);
        // Waits for the load to settle either way, because the "not loaded" row ends in an error
        // and never has a value.
        QTRY_VERIFY(f.profileCell->value().hasValue() || f.profileCell->value().hasError());
        QCOMPARE(screen.shownName(), shown);
    }
};

CORVESSA_TEST(LiveHostTest)
#include "tst_live_host.moc"
