/*
 * Checks the line of text about the other person in a chat: how a last-seen time is worded, which
 * piece of information wins when several apply, and how messages can move the last-seen time
 * forward. The functions get the current time as an argument or input field, so the tests fix it
 * and need no clock. Times are local, because the wording depends on calendar days.
 */
#include "features/chats/peer_presence.h"
#include "test_registry.h"

#include <QTest>

namespace {

// By default the peer is known to be offline, which differs from passing std::nullopt for an
// unknown state. The id must stay the same as the sender in fromPeer().
User peer(std::optional<bool> online = false, std::optional<QDateTime> lastSeen = std::nullopt)
{
    User u;
    u.id = 9;
    u.name = QStringLiteral("Ama");
    u.isOnline = online;
    u.lastSeenAt = lastSeen;
    return u;
}

Message fromPeer(QDateTime at, bool system = false)
{
    Message m;
    m.id = 1;
    m.senderId = 9;
    m.createdAt = ChatDateTime(at);
    m.isSystem = system;
    return m;
}

} // namespace

class PeerPresenceTest : public QObject {
    Q_OBJECT
private slots:
    void formatLastSeen_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        const QDateTime now(QDate(2025, 7, 16), QTime(14, 30)); // a Wednesday, local time
        // Up to 59 seconds counts as "just now", and so does a time in the future, as happens when
        // two clocks disagree.
        QTest::newRow("seconds") << now.addSecs(-59) << now << "just now";
        QTest::newRow("future") << now.addSecs(300) << now << "just now";
        QTest::newRow("one minute") << now.addSecs(-60) << now << "1 minute ago";
        // 45 minutes and 20 seconds still reads 45: only whole minutes count.
        QTest::newRow("45 minutes") << now.addSecs(-45 * 60 - 20) << now << "45 minutes ago";
        QTest::newRow("today") << QDateTime(QDate(2025, 7, 16), QTime(9, 5)) << now << "today at 9:05 AM";
        QTest::newRow("noon") << QDateTime(QDate(2025, 7, 16), QTime(12, 30)) << now << "today at 12:30 PM";
        // Only two hours have passed, but midnight lies between, so the calendar day decides and
        // not the elapsed time.
        QTest::newRow("yesterday two hours ago") << QDateTime(QDate(2025, 7, 15), QTime(23, 59))
                                                 << QDateTime(QDate(2025, 7, 16), QTime(1, 59)) << "yesterday at 11:59 PM";
        QTest::newRow("midnight yesterday") << QDateTime(QDate(2025, 7, 15), QTime(0, 0)) << now << "yesterday at 12:00 AM";
        QTest::newRow("weekday") << QDateTime(QDate(2025, 7, 14), QTime(18, 0)) << now << "Monday at 6:00 PM";
        // Six days back is the last day that gets a weekday name. At seven days the name would be
        // today's own, Wednesday, so the date is shown from there on, as day/month/year.
        QTest::newRow("six days") << QDateTime(QDate(2025, 7, 10), QTime(8, 0)) << now << "Thursday at 8:00 AM";
        QTest::newRow("a week") << QDateTime(QDate(2025, 7, 9), QTime(8, 0)) << now << "9/7/2025";
        QTest::newRow("no leading zeros") << QDateTime(QDate(2025, 7, 3), QTime(8, 0)) << now << "3/7/2025";
    }
    void formatLastSeen()
    {
        QFETCH(QDateTime, time);
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        QCOMPARE(PeerPresence::formatLastSeen(time, now), text);
    }

    void subtitlePrecedence_data()
    {
        using K = PeerPresence::Subtitle::Kind;
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("bot");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("typing");
        QTest::addColumn<int>("peerState"); // 0 none, 1 offline, 2 online, 3 seen an hour ago, 4 online while the program is offline
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // The rows also switch on the inputs that should lose, so each one proves an order: here
        // recording, typing and an online peer all give way to the saved messages chat.
        QTest::newRow("saved messages") << true << false << true << true << 2 << int(K::None) << "";
        QTest::newRow("bot") << false << true << true << true << 2 << int(K::None) << "";
        QTest::newRow("recording beats typing") << false << false << true << true << 2 << int(K::Recording) << "recording audio...";
        QTest::newRow("typing beats online") << false << false << false << true << 2 << int(K::Typing) << "typing...";
        QTest::newRow("online") << false << false << false << false << 2 << int(K::Online) << "online";
        // One hour before 14:30 is 13:30. At exactly 60 minutes the text already has the "today
        // at" form and no longer counts minutes.
        QTest::newRow("last seen") << false << false << false << false << 3 << int(K::LastSeen) << "last seen today at 1:30 PM";
        QTest::newRow("offline") << false << false << false << false << 1 << int(K::Offline) << "offline";
        // The peer is still marked online, but that knowledge is stale once the program itself has
        // no connection.
        QTest::newRow("online, but the program is offline") << false << false << false << false << 4 << int(K::Offline) << "offline";
        QTest::newRow("nobody") << false << false << false << false << 0 << int(K::None) << "";
    }
    void subtitlePrecedence()
    {
        QFETCH(bool, saved);
        QFETCH(bool, bot);
        QFETCH(bool, recording);
        QFETCH(bool, typing);
        QFETCH(int, peerState);
        QFETCH(int, kind);
        QFETCH(QString, text);
        PeerPresence::SubtitleInputs in;
        in.savedMessages = saved;
        in.bot = bot;
        in.recording = recording;
        in.typing = typing;
        in.now = QDateTime(QDate(2025, 7, 16), QTime(14, 30));
        // State 0 matches no branch and leaves in.peer unset, which is the "nobody" row.
        if (peerState == 1)
            in.peer = peer(false);
        else if (peerState == 2 || peerState == 4)
            in.peer = peer(true);
        else if (peerState == 3)
            in.peer = peer(false, in.now.addSecs(-3600));
        in.programOffline = peerState == 4;
        const PeerPresence::Subtitle subtitle = PeerPresence::subtitle(in);
        QCOMPARE(int(subtitle.kind), kind);
        QCOMPARE(subtitle.text, text);
    }

    // A message the peer sent three minutes ago beats a day-old last-seen time; system messages
    // say nothing about the peer.
    void newestPeerMessageCountsAsSeen()
    {
        const QDateTime now(QDate(2025, 7, 16), QTime(14, 30));
        // The system message is the newer one, 10 seconds old, so counting it would give "just
        // now" instead of three minutes.
        const QList<Message> messages{fromPeer(now.addSecs(-180)), fromPeer(now.addSecs(-10), true)};
        const auto seen = PeerPresence::lastSeenForSubtitle(peer(false, now.addDays(-1)), messages);
        QVERIFY(seen);
        QCOMPARE(*seen, now.addSecs(-180));
        QCOMPARE(PeerPresence::formatLastSeen(*seen, now), QStringLiteral("3 minutes ago"));
        // The later of the two times wins: here the peer's own last-seen time, 60 seconds ago,
        // beats the message from 180 seconds ago.
        QCOMPARE(*PeerPresence::lastSeenForSubtitle(peer(false, now.addSecs(-60)), messages), now.addSecs(-60));
        // Without a peer there is no time, even though messages are there.
        QVERIFY(!PeerPresence::lastSeenForSubtitle(std::nullopt, messages));
    }
};

CORVESSA_TEST(PeerPresenceTest)
#include "tst_peer_presence.moc"
