// The signal client against the stand-in's /rtc server over loopback: a join sees the room and
// who is in it, the others see each arrival, publication, mute and departure, the keepalive
// holds a quiet connection on the virtual clock and gives up on a silent server, a dropped socket
// and a refused token are reported with their reason, a frame the client cannot read is skipped
// on a socket that stays, and the token never reaches a log line or a reason.
#include "core/async/fake_clock.h"
#include "media/stand_livekit.h"
#include "platform/media_room/livekit/livekit_signal_client.h"
#include "stand_control.h"
#include "stand_server.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <algorithm>
#include <memory>

namespace {

const QString kRoom = QStringLiteral("call_7");

// Every message logged while it lives, of any level.
class SignalLogLines {
public:
    // Sets s_current before installing the handler, so the first message that comes through
    // already finds its collector. s_current holds one object, so two of these must not live at
    // the same time.
    SignalLogLines()
    {
        s_current = this;
        _previous = qInstallMessageHandler(&SignalLogLines::handle);
    }
    // Puts the earlier handler back first and clears the pointer last. In between, handle() no
    // longer receives new messages, and its null check covers one that arrives after the pointer
    // is gone.
    ~SignalLogLines()
    {
        qInstallMessageHandler(_previous);
        s_current = nullptr;
    }
    SignalLogLines(const SignalLogLines &) = delete;
    SignalLogLines &operator=(const SignalLogLines &) = delete;

    // Plain substring search, so a token inside a longer line, such as a logged URL, is found too.
    // An empty text is contained in every line, so callers must pass a non-empty one.
    [[nodiscard]] bool mention(const QString &text) const
    {
        return std::any_of(_lines.cbegin(), _lines.cend(), [&text](const QString &line) { return line.contains(text); });
    }

private:
    // Static because qInstallMessageHandler() takes a bare function pointer, which leaves
    // s_current as the only way to the object. Each message is also passed on to the earlier
    // handler, so the test's normal output is not swallowed.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_current) {
            s_current->_lines.append(message);
            if (s_current->_previous)
                s_current->_previous(type, context, message);
        }
    }

    inline static SignalLogLines *s_current = nullptr;
    QtMessageHandler _previous = nullptr;
    QStringList _lines;
};

// One side in a room: its client and what it heard.
struct RoomSide {
    // Declared before the spies, so it is destroyed after them. Holding all five by pointer lets a
    // RoomSide be returned by value while the client and its spies keep their addresses and
    // connections.
    std::unique_ptr<LiveKitSignalClient> client;
    std::unique_ptr<QSignalSpy> joined;
    std::unique_ptr<QSignalSpy> updates;
    std::unique_ptr<QSignalSpy> lost;
    std::unique_ptr<QSignalSpy> failed;

    // Reads the first argument of the first joined signal, so it may only be called once that
    // signal has arrived. TestLiveKitSignalClient::join() waits for it.
    [[nodiscard]] LiveKitJoin join() const { return joined->first().first().value<LiveKitJoin>(); }
    [[nodiscard]] LiveKitParticipantUpdate lastUpdate() const { return updates->last().first().value<LiveKitParticipantUpdate>(); }
    // The publications of `identity` in the last update that names it present.
    [[nodiscard]] std::optional<MediaParticipant> lastSeen(const QString &identity) const
    {
        // Walks from the newest update to the oldest and stops at the first that lists the
        // identity. Updates about others are passed over, and a departure does not clear the
        // result: someone who left is still returned as last seen. The join's list of other
        // participants is not consulted.
        for (auto it = updates->crbegin(); it != updates->crend(); ++it)
            for (const MediaParticipant &p : it->first().value<LiveKitParticipantUpdate>().present)
                if (p.identity == identity)
                    return p;
        return std::nullopt;
    }
    [[nodiscard]] bool sawDeparture(const QString &identity) const
    {
        // Looks through every update, not just the newest, because another update may have
        // followed the departure by the time a test asks. An identity that came back later still
        // counts as having departed.
        for (const QList<QVariant> &args : *updates)
            for (const MediaParticipant &p : args.first().value<LiveKitParticipantUpdate>().departed)
                if (p.identity == identity)
                    return true;
        return false;
    }
};

} // namespace

// Two kinds of time run in these tests. The client's timers follow _clock and move only when a
// test advances it, while frames cross the loopback socket in real time. So what depends on the
// network is awaited with QTRY macros, and what the clock triggers is checked right after
// advance().
class TestLiveKitSignalClient : public QObject {
    Q_OBJECT

    std::unique_ptr<StandServer> _server;
    // Looked up from _server in init() for each test and not deleted here; it is usable only while
    // that server lives.
    StandLiveKit *_livekit = nullptr;
    // Passed to each client that open() makes. The sides are locals of the test functions, so
    // their clients are gone before cleanup() resets the clock.
    std::unique_ptr<FakeClock> _clock;

    // Built on each call because every test has a new server with its own port. It is valid only
    // after start() has succeeded.
    [[nodiscard]] QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(_server->port()); }

    // Connects the spies before connectToRoom(), so no signal can be missed however early it
    // comes. It returns without waiting for an outcome; the caller waits for joined or failed.
    RoomSide open(const QString &token)
    {
        RoomSide side;
        side.client = std::make_unique<LiveKitSignalClient>(*_clock);
        side.joined = std::make_unique<QSignalSpy>(side.client.get(), &LiveKitSignalClient::joined);
        side.updates = std::make_unique<QSignalSpy>(side.client.get(), &LiveKitSignalClient::participantsUpdated);
        side.lost = std::make_unique<QSignalSpy>(side.client.get(), &LiveKitSignalClient::connectionLost);
        side.failed = std::make_unique<QSignalSpy>(side.client.get(), &LiveKitSignalClient::failed);
        side.client->connectToRoom(url(), token);
        return side;
    }

    RoomSide join(const QString &identity, const QString &name)
    {
        RoomSide side = open(_livekit->token(kRoom, identity, name));
        // QTRY_COMPARE leaves its function with a bare return, which does not compile in one that
        // returns a RoomSide. The lambda gives it a void function to return from.
        [&] { QTRY_COMPARE(side.joined->size(), 1); }();
        return side;
    }

private slots:
    // QTest runs this before every test function and again before every data row, so participants,
    // recorded requests and virtual time do not carry over from one to the next.
    void init()
    {
        StandOptions options;
        options.media = QStringLiteral("real");
        _server = std::make_unique<StandServer>(options);
        QVERIFY(_server->start() != 0);
        _livekit = StandLiveKit::of(*_server);
        QVERIFY(_livekit);
        _clock = std::make_unique<FakeClock>();
    }

    void cleanup()
    {
        _server.reset();
        _clock.reset();
    }

    void joinSeesTheRoomAndWhoIsAlreadyThere()
    {
        // Created before the client connects, so lines logged while the connection is being opened
        // are checked as well.
        SignalLogLines log;
        RoomSide ada = join(QStringLiteral("1"), QStringLiteral("Ada Demo"));
        const LiveKitJoin adaJoin = ada.join();
        QCOMPARE(adaJoin.roomName, kRoom);
        QCOMPARE(adaJoin.participant.identity, QStringLiteral("1"));
        QCOMPARE(adaJoin.participant.name, QStringLiteral("Ada Demo"));
        QVERIFY(adaJoin.otherParticipants.isEmpty());
        // The count comes first because QCOMPARE leaves the test on a mismatch, which keeps at(1)
        // below within range. The second entry's username is expected to be the joiner's identity,
        // "1".
        QCOMPARE(adaJoin.iceServers.size(), 2);
        QCOMPARE(adaJoin.iceServers.at(1).username, std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(adaJoin.pingIntervalS, 5);
        QCOMPARE(ada.client->state(), LiveKitSignalClient::State::Joined);

        RoomSide ben = join(QStringLiteral("2"), QStringLiteral("Ben Sample"));
        QCOMPARE(ben.join().otherParticipants.size(), 1);
        QCOMPARE(ben.join().otherParticipants.first().identity, QStringLiteral("1"));
        // Ben's join and Ada's update travel over different sockets, so Ben having joined does not
        // mean Ada has heard of it yet. This has to be a wait.
        QTRY_VERIFY(ada.lastSeen(QStringLiteral("2")).has_value());
        QCOMPARE(ada.lastSeen(QStringLiteral("2"))->name, QStringLiteral("Ben Sample"));
        QCOMPARE(_livekit->participants(kRoom), QStringList({QStringLiteral("1"), QStringLiteral("2")}));

        // The server handed a fresh token for a rejoin, one it takes.
        QTRY_VERIFY(std::holds_alternative<StandLiveKitGrant>(_livekit->tokens().check(ada.client->token())) && !ada.client->token().isEmpty());
        // The wait above also requires the token to be non-empty. Without that, mention() would
        // report a match as soon as anything had been logged.
        QVERIFY(!log.mention(ada.client->token()));
    }

    void muteReachesTheOthersAsAMutedPublication()
    {
        RoomSide ada = join(QStringLiteral("1"), QStringLiteral("Ada Demo"));
        RoomSide ben = join(QStringLiteral("2"), QStringLiteral("Ben Sample"));
        // RoomSide has no spy for trackPublished, so the test adds one. It must exist before
        // addTrack(), or the answer could be missed.
        QSignalSpy published(ada.client.get(), &LiveKitSignalClient::trackPublished);
        ada.client->addTrack({QStringLiteral("mic-1"), QStringLiteral("microphone"), MediaTrackKind::Audio, MediaTrackSource::Microphone, 0, 0, false, false});
        QTRY_COMPARE(published.size(), 1);
        const auto track = published.first().first().value<LiveKitTrackPublished>();
        // The cid is the id the client chose in its request, and the server repeats it so the
        // answer can be matched to the track. The sid checked next is the server's own id and the
        // one muteTrack() takes.
        QCOMPARE(track.cid, QStringLiteral("mic-1"));
        QVERIFY(!track.track.sid.isEmpty());
        // Both halves are needed: Ada must appear in an update Ben received, and that update must
        // carry her microphone. Her place in Ben's join list does not count, since lastSeen()
        // reads updates only.
        QTRY_VERIFY(ben.lastSeen(QStringLiteral("1")) && ben.lastSeen(QStringLiteral("1"))->publication(MediaTrackSource::Microphone));
        QVERIFY(!ben.lastSeen(QStringLiteral("1"))->publication(MediaTrackSource::Microphone)->muted);

        ada.client->muteTrack(track.track.sid, true);
        QTRY_VERIFY(ben.lastSeen(QStringLiteral("1"))->publication(MediaTrackSource::Microphone)->muted);
        ada.client->muteTrack(track.track.sid, false);
        QTRY_VERIFY(!ben.lastSeen(QStringLiteral("1"))->publication(MediaTrackSource::Microphone)->muted);
        // Compares the whole list, so an extra or reordered request fails too. The virtual clock
        // stands still in this test, so no keepalive pings mix in.
        QCOMPARE(_livekit->requestsOf(QStringLiteral("1")),
                 QStringList({QStringLiteral("add_track microphone"), QStringLiteral("mute %1 on").arg(track.track.sid), QStringLiteral("mute %1 off").arg(track.track.sid)}));
    }

    void candidatesReachTheServerForTheirConnection()
    {
        RoomSide ada = join(QStringLiteral("1"), QStringLiteral("Ada Demo"));
        ada.client->sendOffer({QStringLiteral("offer"), QStringLiteral("v=0")});
        // One candidate goes to each target, so a client that dropped the target or always sent
        // the same one would not match the recorded words.
        ada.client->sendTrickle({QStringLiteral("{\"candidate\":\"a\"}"), LiveKitSignalTarget::Publisher});
        ada.client->sendTrickle({QStringLiteral("{\"candidate\":\"b\"}"), LiveKitSignalTarget::Subscriber});
        QTRY_COMPARE(_livekit->requestsOf(QStringLiteral("1")),
                     QStringList({QStringLiteral("offer"), QStringLiteral("trickle publisher"), QStringLiteral("trickle subscriber")}));
    }

    void leaveIsSeenByTheOthersWithinASecond()
    {
        RoomSide ada = join(QStringLiteral("1"), QStringLiteral("Ada Demo"));
        RoomSide ben = join(QStringLiteral("2"), QStringLiteral("Ben Sample"));
        QTRY_VERIFY(ada.lastSeen(QStringLiteral("2")).has_value());
        ben.client->leave();
        // Checked without waiting: leave() must close the client's side before it returns,
        // whatever the server does afterwards.
        QCOMPARE(ben.client->state(), LiveKitSignalClient::State::Closed);
        // This second is real time, as the departure comes through Ada's socket. The participant
        // list is read after it, when the server has already taken Ben out.
        QTRY_VERIFY_WITH_TIMEOUT(ada.sawDeparture(QStringLiteral("2")), 1000);
        QCOMPARE(_livekit->participants(kRoom), QStringList({QStringLiteral("1")}));
        QCOMPARE(_livekit->requestsOf(QStringLiteral("2")), QStringList({QStringLiteral("leave")}));
        // Leaving is this side's own doing: nothing is reported lost.
        QCOMPARE(ben.lost->size(), 0);
    }

    void droppedSocketIsReportedLost()
    {
        SignalLogLines log;
        RoomSide ada = join(QStringLiteral("1"), QStringLiteral("Ada Demo"));
        RoomSide ben = join(QStringLiteral("2"), QStringLiteral("Ben Sample"));
        const StandControlAnswer answer = StandControlCommand::runWords(*_server, {QStringLiteral("drop-socket"), kRoom, QStringLiteral("1")});
        QVERIFY2(answer.ok, qPrintable(answer.text));
        QTRY_COMPARE(ada.lost->size(), 1);
        QVERIFY2(ada.lost->first().first().toString().startsWith(QStringLiteral("Lost the connection to the media server: ")),
                 qPrintable(ada.lost->first().first().toString()));
        QCOMPARE(ada.client->state(), LiveKitSignalClient::State::Closed);
        QTRY_VERIFY(ben.sawDeparture(QStringLiteral("1")));
        // The same command must fail now, since identity 1 has no socket left to drop. The wait
        // above for Ben to see the departure makes sure the server has finished removing Ada.
        QVERIFY(!StandControlCommand::runWords(*_server, {QStringLiteral("drop-socket"), kRoom, QStringLiteral("1")}).ok);
        QVERIFY(!log.mention(ada.client->token()));
    }

    void keepaliveHoldsAQuietLinkAndGivesUpOnASilentServer()
    {
        // Set before joining because the client takes its interval from the join message. Changed
        // later, it would not reach this client that way.
        _livekit->setPing(5, 15);
        RoomSide ada = join(QStringLiteral("1"), QStringLiteral("Ada Demo"));
        QSignalSpy pongs(ada.client.get(), &LiveKitSignalClient::pongReceived);
        QVERIFY(_livekit->requestsOf(QStringLiteral("1")).isEmpty());
        // A minute of pings, each answered: the link holds far past the 15 s timeout.
        for (int i = 1; i <= 12; ++i) {
            _clock->advance(5000);
            // Waits for the real pong before moving virtual time again. Otherwise the clock could
            // run through the whole timeout while answers were still on the loopback.
            QTRY_COMPARE(pongs.size(), i);
        }
        QCOMPARE(ada.lost->size(), 0);

        _livekit->setAnswersPings(false);
        for (int i = 1; i <= 3; ++i) {
            _clock->advance(5000);
            // With no pong to wait for, the ping's arrival at the server is the signal to go on:
            // the count goes from 12 to 13, 14 and 15.
            QTRY_COMPARE(_livekit->requestsOf(QStringLiteral("1")).count(QStringLiteral("ping")), 12 + i);
        }
        QCOMPARE(ada.lost->size(), 0); // 10 s since the first unanswered ping: still within the 15 s
        // The last pong came at 60 s and the unanswered pings went out at 65, 70 and 75 s. This
        // step reaches 80 s, which is 15 s after the first of them, and the loss is reported
        // within advance() itself.
        _clock->advance(5000);
        QCOMPARE(ada.lost->size(), 1);
        QCOMPARE(ada.lost->first().first().toString(), QStringLiteral("Lost the connection to the media server: no answer to pings for 15 s"));
    }

    void unreadableFrameIsSkippedAndTheSocketStays()
    {
        RoomSide ada = join(QStringLiteral("1"), QStringLiteral("Ada Demo"));
        QByteArray cut("\x0a\x40\x0a\x04RM_1", 8); // a join that says 64 bytes follow, then stops
        QVERIFY(_livekit->sendFrame(kRoom, QStringLiteral("1"), cut));
        // The length is given because the text holds a zero byte, where a constructor that
        // measures the string would stop after one byte.
        QVERIFY(_livekit->sendFrame(kRoom, QStringLiteral("1"), QByteArray("\x52\x00", 2))); // speakers changed
        RoomSide ben = join(QStringLiteral("2"), QStringLiteral("Ben Sample"));
        // Frames on one socket arrive in order, so once Ada hears of Ben she has already gone past
        // both odd frames. The checks below therefore need no waiting.
        QTRY_VERIFY(ada.lastSeen(QStringLiteral("2")).has_value());
        QCOMPARE(ada.lost->size(), 0);
        QCOMPARE(ada.joined->size(), 1);
        QCOMPARE(ada.client->state(), LiveKitSignalClient::State::Joined);
    }

    void refusedTokenFailsWithTheServersReason_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("reason");
        const StandLiveKitTokens foreign(QStringLiteral("corvessa-stand-media"), QStringLiteral("another-secret"));
        const StandLiveKitGrant ada{QStringLiteral("1"), QStringLiteral("Ada Demo"), kRoom};
        QTest::newRow("signed with another secret") << foreign.issue(ada) << "Could not join the room: invalid token: signature does not match";
        // QTest calls this function before init() has made the row's server, so no token can be
        // issued here. The test body makes it and recognises the row by its tag, so a renamed tag
        // must be changed there as well.
        QTest::newRow("expired") << QString() << "Could not join the room: invalid token: token is expired";
        QTest::newRow("no room") << QString() << "Could not join the room: permissions denied: no grant to join a room";
        QTest::newRow("not a token") << QStringLiteral("let-me-in") << "Could not join the room: invalid token: not a JWT";
    }
    void refusedTokenFailsWithTheServersReason()
    {
        QFETCH(QString, token);
        QFETCH(QString, reason);
        // Rows that need this server's own key pair are made here.
        if (QByteArrayView(QTest::currentDataTag()) == "expired")
            token = _livekit->token(kRoom, QStringLiteral("1"), QStringLiteral("Ada Demo"), -60);
        else if (QByteArrayView(QTest::currentDataTag()) == "no room")
            token = _livekit->token(QString(), QStringLiteral("1"), QStringLiteral("Ada Demo"));
        SignalLogLines log;
        // Uses open() and not join(), which would wait for a joined signal that must not come.
        RoomSide ada = open(token);
        QTRY_COMPARE(ada.failed->size(), 1);
        QCOMPARE(ada.failed->first().first().toString(), reason);
        QCOMPARE(ada.joined->size(), 0);
        QCOMPARE(ada.client->state(), LiveKitSignalClient::State::Closed);
        QVERIFY(_livekit->participants(kRoom).isEmpty());
        QVERIFY(!log.mention(token));
    }

    void unansweredJoinFailsOnTheClock()
    {
        // A server that takes the socket and never answers.
        _server->acceptWebSockets(QStringLiteral("/rtc"), [](const QUrl &) { return true; });
        // Cuts the media part off from newly accepted sockets, so the connection opens but nobody
        // speaks on it. The token's form does not matter here, as the accept function above takes
        // any URL.
        QObject::disconnect(_server.get(), &StandServer::webSocketAccepted, _livekit, nullptr);
        RoomSide ada = open(QStringLiteral("a.b.c"));
        // Makes sure the socket is really open before the clock moves, so the failure below is
        // about a missing answer and not a missing connection.
        QTRY_COMPARE(_server->findChildren<QWebSocket *>().size(), 1);
        // Tests both sides of the limit: one millisecond short must report nothing, and the last
        // millisecond must report the failure at once. The expected text spells out 15 s, so it
        // has to change along with the constant.
        _clock->advance(LiveKitSignalClient::kJoinTimeoutMs - 1);
        QCOMPARE(ada.failed->size(), 0);
        _clock->advance(1);
        QCOMPARE(ada.failed->size(), 1);
        QCOMPARE(ada.failed->first().first().toString(), QStringLiteral("Could not join the room: the media server did not answer in 15 s"));
    }
};

CORVESSA_TEST(TestLiveKitSignalClient)
#include "tst_livekit_signal_client.moc"
