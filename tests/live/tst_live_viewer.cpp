// The viewer's live page over the stand-in and a fake media room: what the join data and the
// room's failures read as, the 10-second connect limit, the host coming and going, the live
// ending (once, whoever says so first), the room's disconnect reasons and the chat line; drawn
// in light and dark.
#include "features/live/live_broadcast_repository.h"
#include "features/live/ui/broadcast_video_view.h"
#include "features/live/ui/broadcast_viewer_screen.h"
#include "log_capture.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "platform/media_room/fake_media_hub.h"
#include "platform/media_room/fake_media_room.h"
#include "platform/media_room/media_room_factory.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "stand_api_fixture.h"
#include "test_registry.h"
#include "widgets/snackbar_helper.h"

#include <QAbstractButton>
#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// A room whose connect never answers, as an unreachable media server.
class StalledLiveRoom final : public MediaRoom {
    Q_OBJECT
public:
    MediaRoomState state() const override { return MediaRoomState::Connecting; }
    QList<MediaParticipant> remoteParticipants() const override { return {}; }
    MediaParticipant localParticipant() const override { return {}; }
    // The coroutine suspends until never() is emitted, so the page's own time limit is the only
    // thing that ends the wait. Emitting the signal plays a server that answers late.
    QCoro::Task<> connect(QString, QString, MediaConnectOptions) override { co_await qCoro(this, &StalledLiveRoom::never); }
    QCoro::Task<> disconnect() override { co_return; }
    void release() override {}
    QCoro::Task<> setMicrophoneEnabled(bool) override { co_return; }
    QCoro::Task<> setCameraEnabled(bool) override { co_return; }
    QCoro::Task<> setScreenShareEnabled(bool, std::optional<QString>) override { co_return; }
    QList<MediaScreenSource> screenShareSources() const override { return {}; }
    QCoro::Task<> publishData(QByteArray) override { co_return; }
    QList<MediaAudioOutput> audioOutputs() const override { return {}; }
    QString audioOutput() const override { return {}; }
    QCoro::Task<> setAudioOutput(QString) override { co_return; }
    void setVideoSink(const QString &, MediaTrackSource, VideoFrameSink *) override {}
Q_SIGNALS:
    void never();
};

// User 2 hosts a live in the stand's world; user 1 joins it and watches on a page of its own,
// with the realtime link up and a fake media hub playing the host's side of the room.
struct LiveViewerFixture : StandApiFixture {
    LiveViewerFixture()
    {
        if (!start())
            return;
        repository = std::make_unique<LiveBroadcastRepository>(*api);
        // User 2 has to start the live before user 1 can join it. The client is left signed in as
        // user 1, so the page's later requests are the viewer's.
        signIn(2);
        broadcastId = await(repository->startBroadcast(QStringLiteral("bob is live"))).value("broadcast_id").toInteger();
        signIn(1);
        // The join reply is kept as it came; tests open the page with it, or with a copy in which
        // one field is changed.
        joinData = await(repository->joinBroadcast(broadcastId));
        const QString token = server.world().issueToken(1);
        await(sandbox.secrets().write(QStringLiteral("auth_token"), token));
        sandbox.env().loadFromText(server.envFileText());
        connectivity.setCurrent({ConnectionKind::Wifi});
        pusher = std::make_unique<PusherService>(sandbox.env(), sandbox.clock(), sandbox.secrets(), connectivity);
        SnackbarHelper::setClock(&sandbox.clock());
        window.resize(1000, 620);
    }
    // The page refers to the repository, the pusher and the clock, and its callbacks use this
    // fixture, so it goes first. If it has already deleted itself, the QPointer is null and the
    // delete does nothing.
    ~LiveViewerFixture()
    {
        delete screen.data();
        SnackbarHelper::removeCurrent();
        SnackbarHelper::setClock(nullptr);
    }
    // This changes only the API client's token; the one in the secret store, written in the
    // constructor, stays user 1's.
    void signIn(qint64 userId) { await(api->saveToken(server.world().issueToken(userId))); }
    [[nodiscard]] QString roomName() const { return QStringLiteral("live-%1").arg(broadcastId); }
    // The host in the media room with its camera on.
    void hostArrives()
    {
        // The identity in the media room is the user id as text: "2" is the host and "1" the
        // viewer.
        hub.join(roomName(), QStringLiteral("2"), QStringLiteral("Bob Host"));
        hub.publish(roomName(), QStringLiteral("2"), MediaTrackSource::Camera);
    }

    BroadcastViewerScreen &open(const QJsonObject &data, bool dark = false)
    {
        BroadcastViewerScreen::Deps deps{.repository = *repository,
                                         .pusher = *pusher,
                                         .clock = sandbox.clock(),
                                         .openRoom = [this](const QString &url) -> std::unique_ptr<MediaRoom> {
                                             // Counted before the branch, so stalled rooms are
                                             // included. Zero means the page gave up before it
                                             // asked for a room at all.
                                             ++roomsOpened;
                                             if (stallConnect) {
                                                 auto room = std::make_unique<StalledLiveRoom>();
                                                 // The pointer is taken before ownership passes to
                                                 // the page. It turns null when the page destroys the
                                                 // room, which is how a test sees that the room was
                                                 // let go.
                                                 stalled = room.get();
                                                 return room;
                                             }
                                             return MediaRoomFactory(&hub).create(url);
                                         },
                                         .iceServers = []() -> QCoro::Task<QList<MediaIceServer>> { co_return QList<MediaIceServer>{}; },
                                         .broadcastsChanged = [this] { ++listReloads; }};
        screen = new BroadcastViewerScreen(&window, std::move(deps), broadcastId, data, dark);
        window.show();
        screen->show();
        return *screen;
    }
    // Opens the page and waits until the end listener is on the stand's channel.
    BroadcastViewerScreen &openListening(bool dark = false)
    {
        open(joinData, dark);
        // This channel is shared by all lives, unlike a room's own. An end pushed before the
        // subscription is in place would be lost, so tests that push one check listening first.
        listening = QTest::qWaitFor([this] { return StandRealtime::of(server).subscriberCount(QStringLiteral("live-broadcasts")) == 1; }, 5000);
        return *screen;
    }
    // Both the regular poll and the check after the host's absence ask this route, so the number
    // is the sum of the two.
    [[nodiscard]] int statusChecks() const { return server.requestsTo("GET", QStringLiteral("/api/v1/live/%1/stats").arg(broadcastId)).size(); }
    // Lets the stand's answers to requests made so far arrive.
    void settle(int expectedChecks) { QTRY_COMPARE(statusChecks(), expectedChecks); }
    void statsSay(const QString &status)
    {
        // The override applies to requests made from now on. The page learns of the new status
        // only when it next asks.
        server.overrideRoute("GET", "/api/v1/live/{id}/stats",
                             [status](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", QJsonObject{{"status", status}}}}); });
    }
    [[nodiscard]] static QString toast() { return SnackbarHelper::activeToast() ? SnackbarHelper::activeToast()->message() : QString(); }

    std::unique_ptr<LiveBroadcastRepository> repository;
    FakeConnectivitySource connectivity;
    std::unique_ptr<PusherService> pusher;
    FakeMediaHub hub;
    // Declared after the hub, the pusher and the repository, the window is destroyed before them.
    QWidget window;
    QPointer<BroadcastViewerScreen> screen;
    qint64 broadcastId = 0;
    QJsonObject joinData;
    // Read when the page asks for a room, so it has to be set before the page opens.
    bool stallConnect = false;
    QPointer<StalledLiveRoom> stalled;
    bool listening = false;
    int roomsOpened = 0;
    int listReloads = 0;
};

QString viewerTheme(bool dark)
{
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

using Face = BroadcastViewerScreen::Face;

} // namespace

// Lets the reason be used as a column of test data. The macro has to stand outside any namespace,
// hence its place after the closing brace.
Q_DECLARE_METATYPE(MediaDisconnectReason)

class LiveViewerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row spoils one field of a good join reply: drop removes a key, setKey and setValue
    // overwrite one. The "%1" in an error is filled in by the test, since the broadcast id is not
    // known here.
    void joinDataThatCannotConnect_data()
    {
        QTest::addColumn<QString>("drop");
        QTest::addColumn<QString>("setKey");
        QTest::addColumn<QString>("setValue");
        QTest::addColumn<QString>("error");
        QTest::newRow("no token") << "token" << "" << "" << "Failed to connect: Exception: Missing token or room name. Token: missing, Room: live-%1";
        // A room name that is present but empty is reported as missing, just as an absent one
        // would be.
        QTest::newRow("empty room") << "" << "room_name" << "" << "Failed to connect: Exception: Missing token or room name. Token: present, Room: missing";
        QTest::newRow("no url") << "websocket_url" << "" << ""
                                << "Failed to connect: Exception: LiveKit server URL is not configured. Please check server settings.\n\n"
                                   "The backend did not provide a websocket_url. Please ensure:\n• LIVEKIT_URL is set in server .env file\n"
                                   "• LiveKitService is properly configured\n• The /live/{id}/join endpoint returns websocket_url";
        QTest::newRow("http url") << "" << "websocket_url" << "http://media.example/live"
                                  << "Failed to connect: Exception: Invalid LiveKit WebSocket URL format. Expected ws:// or wss://";
    }
    void joinDataThatCannotConnect()
    {
        QFETCH(QString, drop);
        QFETCH(QString, setKey);
        QFETCH(QString, setValue);
        QFETCH(QString, error);
        LiveViewerFixture f;
        QJsonObject data = f.joinData;
        // Rows that only overwrite a field have an empty drop, which names no key of the reply and
        // so removes nothing.
        data.remove(drop);
        if (!setKey.isEmpty())
            data.insert(setKey, setValue);
        LogCapture log;
        BroadcastViewerScreen &screen = f.open(data);
        QTRY_COMPARE(screen.face(), Face::error);
        // The id is put in only where the text has a place for it, because QString::arg prints a
        // warning when there is none.
        QCOMPARE(*screen.errorText(), error.contains("%1") ? error.arg(f.broadcastId) : error);
        QVERIFY(screen.retryButton()->isVisibleTo(&screen));
        QVERIFY(!screen.liveBadge()->isVisibleTo(&screen));
        // The reply is checked before a room is asked for, so bad join data never gets as far as
        // the media library.
        QCOMPARE(f.roomsOpened, 0);
        // The attempt is logged with the token's presence only.
        QVERIFY(log.anyStartsWith(QStringLiteral("🔍 LiveKit Join Data: room_name=")));
        // The token is taken from the untouched reply, so this also works in the row that removed
        // it from the page's data.
        QVERIFY(!log.mentions(f.joinData.value("token").toString()));
    }

    void roomFailuresInTheUsersWords_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("error");
        // A fixed address: the stand's port could hold "404" and change the rule that applies.
        const QString url = QStringLiteral("fake://media.test/live-%1");
        // The markup is 48 characters long and the filler 300, so the page has 348. The error
        // shows the first 300, which is the markup and 252 of the x's, and then "...".
        const QString page = QStringLiteral("<!doctype html><title>404 Page Not Found</title>") + QString(300, u'x');
        QTest::newRow("html 404 cut at 300")
            << page
            << QStringLiteral("LiveKit server not found. Please check server configuration.\n\nThe LiveKit server may not be running or the URL is incorrect.\n"
                              "Please verify:\n• LIVEKIT_URL is configured in server .env file\n• LiveKit server is running and accessible\n"
                              "• The WebSocket URL format is correct (ws:// or wss://)\n\nAttempted URL: ") +
                   url + QStringLiteral("\n\nError: ") + page.left(300) + QStringLiteral("...");
        QTest::newRow("time-out") << "Timeout waiting for the server"
                                  << "Connection timeout. LiveKit server may be unreachable.\n\nThe server at " + url +
                                         " did not respond.\n\nError: Timeout waiting for the server";
        QTest::newRow("refused") << "Connection refused"
                                 << "Cannot connect to LiveKit server. Please verify the server is running and the URL is correct.\n\n"
                                    "Attempted to connect to: " +
                                        url + "\n\nError: Connection refused";
        QTest::newRow("anything else") << "room is full" << "Failed to connect: room is full";
        // The same kind of failure in lower case gets only the general prefix, without the address
        // and the advice given for "Connection refused".
        QTest::newRow("case counts") << "connection reset" << "Failed to connect: connection reset";
    }
    void roomFailuresInTheUsersWords()
    {
        QFETCH(QString, failure);
        QFETCH(QString, error);
        LiveViewerFixture f;
        // Only the next connect fails, so it is set before the page opens, and the retry further
        // down goes through.
        f.hub.failNextConnect(f.roomName(), failure);
        QJsonObject data = f.joinData;
        // The page has to be given the same address that the expected texts quote.
        data.insert("websocket_url", QStringLiteral("fake://media.test/live-%1").arg(f.broadcastId));
        BroadcastViewerScreen &screen = f.open(data);
        QTRY_COMPARE(screen.face(), Face::error);
        QCOMPARE(*screen.errorText(), error.contains(u'%') ? error.arg(f.broadcastId) : error);
        // "Retry" makes a new attempt, which the room now lets through.
        f.hostArrives();
        screen.retryButton()->click();
        QTRY_COMPARE(screen.face(), Face::video);
        // Each attempt gets a room of its own: one for the failure and one for the retry.
        QCOMPARE(f.roomsOpened, 2);
    }

    void connectGivesUpAfterTenSeconds()
    {
        LiveViewerFixture f;
        f.stallConnect = true;
        QJsonObject data = f.joinData;
        const QString url = QStringLiteral("fake://media.test/live-%1").arg(f.broadcastId);
        data.insert("websocket_url", url);
        BroadcastViewerScreen &screen = f.open(data);
        // Gives the page a turn of the event loop, so that the attempt is under way before the
        // fake time moves.
        QCoreApplication::processEvents();
        // One millisecond short of the limit the page is still connecting; the next one reaches
        // the limit exactly and brings the error. No real time is spent waiting.
        f.sandbox.clock().advance(BroadcastViewerScreen::kConnectLimitMs - 1);
        QCOMPARE(screen.face(), Face::connecting);
        f.sandbox.clock().advance(1);
        QCOMPARE(screen.face(), Face::error);
        // The timeout is worded twice because the limit raises an exception with its own text, and
        // that text is then wrapped like any other failure that mentions a timeout.
        QCOMPARE(*screen.errorText(), "Connection timeout. LiveKit server may be unreachable.\n\nThe server at " + url +
                                          " did not respond.\n\nError: Exception: Connection timeout. LiveKit server may be unreachable at " + url);
        // The server answers at last: that room is no one's and is let go.
        Q_EMIT f.stalled->never();
        QCOMPARE(screen.face(), Face::error);
        QVERIFY(!screen.room());
        // The pointer turns null once the room is destroyed. That may take another turn of the
        // event loop, so it is polled.
        QTRY_VERIFY(!f.stalled);
    }

    void hostVideoShownAndDrawn_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void hostVideoShownAndDrawn()
    {
        QFETCH(bool, dark);
        LiveViewerFixture f;
        BroadcastViewerScreen &screen = f.open(f.joinData, dark);
        // The viewer is connected, but the host is not in the room yet, so the page waits without
        // an error and already shows the live badge.
        QTRY_COMPARE(screen.face(), Face::waiting);
        QVERIFY(screen.liveBadge()->isVisibleTo(&screen));
        QVERIFY(!saveScreenshot(&f.window, "live_viewer_waiting_" + viewerTheme(dark)).isNull());
        f.hostArrives();
        // Compared without waiting: the fake hub reports the host's arrival within the call
        // itself.
        QCOMPARE(screen.face(), Face::video);
        QVERIFY(screen.videoView()->showsVideo());
        // One plain colour makes the picture recognisable from single pixels of the screenshot.
        f.hub.sendVideoFrame(f.roomName(), QStringLiteral("2"), MediaTrackSource::Camera, QColor(0x3A, 0x7B, 0xD5));
        QCoreApplication::processEvents();
        const QImage shot = saveScreenshot(&f.window, "live_viewer_video_" + viewerTheme(dark));
        // The host's picture fills the video area; the chat panel keeps its 350 px.
        QVERIFY(nearColour(shot.pixel(shot.width() / 4, shot.height() / 2), qRgb(0x3A, 0x7B, 0xD5), 8));
        // In a window 1000 px wide with a 350 px panel the video ends at 650. The pixel at 250
        // lies in the video and the one at 900 in the panel.
        QVERIFY(!nearColour(shot.pixel(shot.width() - 100, shot.height() / 2), qRgb(0x3A, 0x7B, 0xD5), 40));
        // A muted camera is no picture.
        f.hub.setMuted(f.roomName(), QStringLiteral("2"), MediaTrackSource::Camera, true);
        // The host is still in the room and the track still published; muting alone is enough to
        // take the picture away.
        QVERIFY(!screen.videoView()->showsVideo());
        // Full screen gives the video the whole window.
        screen.fullScreenButton()->click();
        QVERIFY(screen.isFullScreen());
        // Equal widths mean the chat panel no longer takes its share.
        QCOMPARE(screen.videoView()->width(), f.window.width());
    }

    void hostAwayThenBackOrChecked()
    {
        LiveViewerFixture f;
        f.hostArrives();
        BroadcastViewerScreen &screen = f.openListening();
        QVERIFY(f.listening);
        QTRY_COMPARE(screen.face(), Face::video);
        FakeClock &clock = f.sandbox.clock();
        // Polls come every 8 s from now on: t = 8, 16, 24 …
        clock.advance(1000);
        // The host leaves at t = 1, so a check 12 s later would be due at t = 13, between two
        // polls.
        f.hub.leave(f.roomName(), QStringLiteral("2"));
        QCOMPARE(screen.face(), Face::reconnecting);
        // The page stops naming a participant as soon as the host has gone, even though it still
        // expects a return.
        QVERIFY(screen.shownParticipant().isEmpty());
        clock.advance(11'000); // t = 12: the poll at 8 only
        // The poll at 8 is answered with the live still running, and the page goes on waiting.
        f.settle(1);
        f.hostArrives();
        QCOMPARE(screen.face(), Face::video);
        clock.advance(3000); // t = 15: no check for an absence that ended
        // A check left over from the first absence would have run at 13 and made this 2.
        QCOMPARE(f.statusChecks(), 1);

        // Away for good: 12 s after the last sign, the service is asked; "live" keeps waiting.
        clock.advance(2000); // t = 17, poll at 16
        f.settle(2);
        // This absence starts at t = 17, so its check is due at 29. The count starts anew with
        // each absence and does not go on from the one at t = 1.
        f.hub.leave(f.roomName(), QStringLiteral("2"));
        clock.advance(6000); // t = 23
        // At t = 23 neither the poll at 24 nor the check at 29 is due, so the number stays at the
        // polls of 8 and 16.
        f.settle(2);
        clock.advance(6000); // t = 29: poll at 24, check at 29
        // The four are the polls at 8, 16 and 24 and the check at 29.
        f.settle(4);
        QCOMPARE(screen.face(), Face::reconnecting);
        // The next poll finds the live over.
        f.statsSay(QStringLiteral("ended"));
        clock.advance(2000); // t = 31: no poll yet
        // The changed answer has no effect by itself, because nothing asks for it between 29 and
        // 32.
        QCOMPARE(screen.face(), Face::reconnecting);
        clock.advance(10'000); // t = 41: poll at 32 ends it
        // The poll runs when the fake time passes 32, but its answer still travels in real time,
        // hence the polling.
        QTRY_COMPARE(screen.face(), Face::ended);
    }

    void endedOnceWhoeverSaysItFirst()
    {
        LiveViewerFixture f;
        f.hostArrives();
        BroadcastViewerScreen &screen = f.openListening();
        QVERIFY(f.listening);
        QTRY_COMPARE(screen.face(), Face::video);
        StandRealtime &realtime = StandRealtime::of(f.server);
        // Another live's end, and ends without a readable id, are not this one's.
        realtime.push("live-broadcasts", "LiveBroadcastEnded", QJsonObject{{"id", QString::number(f.broadcastId + 1)}});
        // The right number under another key does not count: the id is read from "id" only.
        realtime.push("live-broadcasts", "LiveBroadcastEnded", QJsonObject{{"broadcast_id", f.broadcastId}});
        // Valid JSON with a list at the top has no id to read, so it ends nothing.
        realtime.push("live-broadcasts", "LiveBroadcastEnded", QJsonValue(QStringLiteral("[1,2]")));
        // Its own end, the id written as text.
        realtime.push("live-broadcasts", "LiveBroadcastEnded", QJsonObject{{"id", QString::number(f.broadcastId)}});
        QTRY_COMPARE(screen.face(), Face::ended);
        // The viewer is told why the picture has gone, since the page stays up for another 2 s.
        QCOMPARE(f.toast(), QStringLiteral("This live has ended"));
        QVERIFY(!screen.liveBadge()->isVisibleTo(&screen));
        QVERIFY(!screen.room());
        // The viewer's page leaves the room and lets its own room object go, while the host's
        // identity stays in the hub: an end seen by a viewer removes nobody else.
        QVERIFY(f.hub.identities(f.roomName()).contains(QStringLiteral("2")));
        QVERIFY(!f.hub.identities(f.roomName()).contains(QStringLiteral("1")));
        QVERIFY(!saveScreenshot(&f.window, "live_viewer_ended_light").isNull());
        // The poll says it too: nothing more happens, and the page leaves 2 s after the first.
        f.statsSay(QStringLiteral("ended"));
        // The same end again, this time with the id as a number. It must not start the 2 s anew,
        // show a second result or reload the list once more.
        realtime.push("live-broadcasts", "LiveBroadcastEnded", QJsonObject{{"id", f.broadcastId}});
        // The fake time has not moved since the first end, so 1999 ms is the last moment at which
        // the page must still be there.
        f.sandbox.clock().advance(1999);
        QVERIFY(screen.isVisible());
        f.sandbox.clock().advance(1);
        // Closing may already have deleted the page, so the pointer is tested before isClosed() is
        // called on it.
        QTRY_VERIFY(!f.screen || f.screen->isClosed());
        // The list of lives is reloaded once, however many times the end was announced.
        QCOMPARE(f.listReloads, 1);
        QCOMPARE(f.statusChecks(), 0);
        QTRY_COMPARE(StandRealtime::of(f.server).subscriberCount(QStringLiteral("live-broadcasts")), 0);
    }

    // The first three reasons mean that the viewer has no room to return to, so the page ends. The
    // last two may be no more than a network fault and lead to another try.
    void roomDisconnectReasons_data()
    {
        QTest::addColumn<MediaDisconnectReason>("reason");
        QTest::addColumn<bool>("ends");
        QTest::newRow("room deleted") << MediaDisconnectReason::RoomDeleted << true;
        QTest::newRow("server shutdown") << MediaDisconnectReason::ServerShutdown << true;
        QTest::newRow("removed") << MediaDisconnectReason::ParticipantRemoved << true;
        QTest::newRow("connection lost") << MediaDisconnectReason::ConnectionLost << false;
        QTest::newRow("unknown") << MediaDisconnectReason::Unknown << false;
    }
    void roomDisconnectReasons()
    {
        QFETCH(MediaDisconnectReason, reason);
        QFETCH(bool, ends);
        LiveViewerFixture f;
        f.hostArrives();
        BroadcastViewerScreen &screen = f.open(f.joinData);
        QTRY_COMPARE(screen.face(), Face::video);
        f.hub.drop(f.roomName(), reason);
        if (ends) {
            // Ended is reached within the drop itself and without asking the service, since the
            // reason alone settles it.
            QCOMPARE(screen.face(), Face::ended);
            QCOMPARE(f.statusChecks(), 0);
            return;
        }
        // A lost connection asks whether the live still runs and joins the same room again.
        QCOMPARE(screen.face(), Face::reconnecting);
        // The stand still reports the live as running, and this one answer is what lets the page
        // connect again.
        f.settle(1);
        QTRY_COMPARE(screen.face(), Face::video);
        // The factory is not asked again: the page connects the room object it already has. A
        // retry after a failed connect, by contrast, opens a new one.
        QCOMPARE(f.roomsOpened, 1);
    }

    void leavingNeverShowsReconnecting()
    {
        LiveViewerFixture f;
        f.hostArrives();
        BroadcastViewerScreen &screen = f.openListening();
        QTRY_COMPARE(screen.face(), Face::video);
        screen.backButton()->click();
        QVERIFY(screen.isClosed());
        // Going back takes the viewer out of the media room at once, not when the page is
        // destroyed.
        QVERIFY(!f.hub.identities(f.roomName()).contains(QStringLiteral("1")));
        QTRY_COMPARE(StandRealtime::of(f.server).subscriberCount(QStringLiteral("live-broadcasts")), 0);
        // A minute would hold seven polls, from 8 to 56 s, and an absence check at 12 s. None may
        // run for a page that has been left.
        f.sandbox.clock().advance(60'000);
        QCOMPARE(f.statusChecks(), 0);
    }

    void chatLines()
    {
        LiveViewerFixture f;
        f.hostArrives();
        BroadcastViewerScreen &screen = f.open(f.joinData);
        const QString chatPath = QStringLiteral("/api/v1/live/%1/chat").arg(f.broadcastId);
        screen.chatInput()->setText(QStringLiteral("   "));
        screen.sendButton()->click();
        // The Return key and the button must both refuse a blank line. The refusal is immediate,
        // so the count can be compared without waiting.
        QTest::keyClick(screen.chatInput(), Qt::Key_Return);
        QCOMPARE(f.server.requestsTo("POST", chatPath).size(), 0);

        screen.chatInput()->setText(QStringLiteral("  Hello Bob  "));
        QTest::keyClick(screen.chatInput(), Qt::Key_Return);
        // The field empties only once the message has been accepted. Waiting for that also
        // guarantees that there is a request for the next line to read.
        QTRY_COMPARE(screen.chatInput()->text(), QString());
        QCOMPARE(f.server.requestsTo("POST", chatPath).constFirst().json().value("message").toString(), QStringLiteral("Hello Bob"));

        f.server.failWith("POST", "/api/v1/live/{id}/chat", 500, QJsonObject{{"message", "Server Error"}});
        screen.chatInput()->setText(QStringLiteral("again"));
        screen.sendButton()->click();
        QTRY_VERIFY(f.toast().startsWith(QStringLiteral("Failed to send message: ")));
        // After a failure the text stays in the field, so the viewer can send it again without
        // typing it anew.
        QCOMPARE(screen.chatInput()->text(), QStringLiteral("again"));
    }
};

CORVESSA_TEST(LiveViewerTest)
#include "tst_live_viewer.moc"
