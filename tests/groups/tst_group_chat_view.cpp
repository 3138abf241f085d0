#include "data/chats/chat_live_channel.h"
#include "data/chats/inbox_realtime_sync.h"
#include "features/chats/ui/chat_view/peer_activity_row.h"
#include "features/groups/ui/group_bottom_bars.h"
#include "features/groups/ui/group_chat_header.h"
#include "features/groups/ui/group_info_screen.h"
#include "group_view_fixture.h"
#include "log_capture.h"
#include "stand_calls.h"
#include "stand_chat_pushes.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/history/history_list_widget.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Messages from the members, `count` of them, a minute apart and ending a minute ago.
void groupTalk(StandServer &server, StandChatWorld::Chat &chat, int count)
{
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-60LL * (count + 1));
    for (int i = 0; i < count; ++i) {
        const qint64 sender = chat.members.at(1 + i % (chat.members.size() - 1));
        server.world().chats().addMessage(chat, sender, QStringLiteral("line %1").arg(i + 1), start.addSecs(60LL * i));
    }
}

// A call message of the group whose call `session` is still going.
void groupCallMessage(StandServer &server, StandChatWorld::Chat &chat, qint64 session)
{
    StandChatWorld::Message &m = server.world().chats().addMessage(chat, chat.members.at(1), QString());
    m.type = QStringLiteral("call");
    m.extra.insert("call_data", QJsonObject{{"type", "video"}, {"status", "ongoing"}, {"session_id", session},
                                             {"call_link", QStringLiteral("https://call.example/%1").arg(session)}, {"is_group", true}});
}

// The card of the call `session` as the view shows it: its first, the one the call started
// with; an empty card when there is none.
CallCard callCardOf(const ChatView &view, qint64 session)
{
    for (const Message &m : view.state().messages)
        if (const CallCard *card = m.parts.find<CallCard>(); card && card->sessionId == session)
            return *card;
    return CallCard{};
}

} // namespace

// The chat view opened on a group or channel, against the stand-in, in virtual time.
class GroupChatViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { useClassicTheme(false); }

    // The cache paints first; the served page then folds in and the list ends at the newest
    // message. Sender rows carry the members' names.
    void cacheFirstThenTheNewestPage()
    {
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2);
        groupTalk(f.server, chat, 120);
        f.cacheGroup(chat, 0, 30);
        f.server.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/groups/{id}/messages"), 300);
        ChatView &view = f.openGroup(chat);
        // The local store answers before the service: the 30 cached show while the page loads.
        QTRY_COMPARE(view.state().messages.size(), 30);
        QTRY_VERIFY(!view.state().isLoading);
        QCOMPARE(view.messageAreaFace(), QStringLiteral("history"));
        QVERIFY(view.state().messages.size() >= 100);
        QCOMPARE(view.state().messages.last().body, QStringLiteral("line 120"));
        QVERIFY(view.historyList()->isAtBottom());
        QCOMPARE(view.state().senderNames.value(2), QStringLiteral("Ben Sample"));
        QCOMPARE(view.state().senderNames.value(3), QStringLiteral("Chidi Test"));
        // The screen's header is the group's, with no peer parts.
        QVERIFY(view.header() == nullptr);
        QVERIFY(view.peerSafety() == nullptr);
        QCOMPARE(f.layer().groupHeader()->title(), chat.name);
        QCOMPARE(f.layer().groupHeader()->subtitleText(), QStringLiteral("3 members"));
        QVERIFY(f.layer().groupHeader()->showsCalls());
        QTRY_COMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/groups/%1/read").arg(chat.id)).size(), 1);
        QCOMPARE(f.requests(QStringLiteral("GET"), QStringLiteral("/groups/%1").arg(chat.id)).size(), 1);
    }

    // Each member's typing ends on its own timer; "1" counts as typing; the user's own is not
    // shown.
    void eachMemberStopsTypingOnItsOwnTimer()
    {
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2);
        ChatView &view = f.openGroup(chat);
        f.waitForGroupChannel(chat.id);
        f.control(QStringLiteral("type-group %1 2").arg(chat.id));
        QTRY_COMPARE(view.groupActivityLine(), QStringLiteral("Ben Sample is typing…"));
        f.sandbox.clock().advance(1000);
        f.pushToGroup(chat.id, QStringLiteral("GroupTyping"), {{"user_id", "3"}, {"is_typing", "1"}, {"name", "Chidi Test"}});
        QTRY_COMPARE(view.groupActivityLine(), QStringLiteral("Ben Sample and Chidi Test are typing…"));
        f.pushToGroup(chat.id, QStringLiteral("TypingInGroup"), {{"user_id", ChatViewFixture::kMe}, {"is_typing", true}, {"user_name", "Ada"}});
        f.pushToGroup(chat.id, QStringLiteral("TypingInGroup"), {{"is_typing", true}, {"user_name", "Nobody"}});
        f.control(QStringLiteral("record-group %1 3 off").arg(chat.id)); // a marker: all before it was handled
        f.quiet();
        QCOMPARE(view.groupActivityLine(), QStringLiteral("Ben Sample and Chidi Test are typing…"));
        QCOMPARE(view.activityRow()->text(), view.groupActivityLine());
        QCOMPARE(f.layer().groupHeader()->subtitleText(), view.groupActivityLine());
        QVERIFY(f.layer().groupHeader()->subtitleIsAccent());
        f.sandbox.clock().advance(1999); // 2999 ms after Ben
        QCOMPARE(view.state().typingMembers.size(), std::size_t(2));
        f.sandbox.clock().advance(1); // 3 s after Ben
        QCOMPARE(view.groupActivityLine(), QStringLiteral("Chidi Test is typing…"));
        f.sandbox.clock().advance(1000); // 3 s after Chidi
        QCOMPARE(view.groupActivityLine(), QString());
        QVERIFY(!view.activityRow()->isVisibleTo(&view));
        QCOMPARE(f.layer().groupHeader()->subtitleText(), QStringLiteral("3 members"));

        // Recording wins over typing and lasts 6 s; a flag of the wrong kind is one log line.
        f.control(QStringLiteral("type-group %1 2").arg(chat.id));
        f.control(QStringLiteral("record-group %1 3").arg(chat.id));
        QTRY_COMPARE(view.groupActivityLine(), QStringLiteral("Chidi Test is recording audio…"));
        LogCapture log;
        f.pushToGroup(chat.id, QStringLiteral("UserRecording"), {{"user_id", 2}, {"is_recording", 1}});
        QTRY_VERIFY(log.anyStartsWith(QStringLiteral("GroupChatView: error handling activity: ")));
        QCOMPARE(view.state().recordingMembers.size(), std::size_t(1));
        f.sandbox.clock().advance(6000);
        QCOMPARE(view.groupActivityLine(), QString());
    }

    // What stands at the foot follows the user's role, asked again at each opening.
    void theFootFollowsTheRole_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("setUp"); // a stand-in command, %1 the chat
        QTest::addColumn<QString>("foot");  // "composer", "join", "notice" or "nothing"
        QTest::newRow("group member") << "group" << "" << "composer";
        QTest::newRow("locked group member") << "group" << "lock %1" << "notice";
        QTest::newRow("locked group admin") << "group" << "lock %1;promote %1 1" << "composer";
        QTest::newRow("channel follower") << "channel" << "" << "nothing";
        QTest::newRow("channel admin") << "channel" << "promote %1 1" << "composer";
        QTest::newRow("channel previewer") << "channel" << "unfollow %1 1" << "join";
    }
    void theFootFollowsTheRole()
    {
        QFETCH(QString, type);
        QFETCH(QString, setUp);
        QFETCH(QString, foot);
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2, type);
        for (const QString &command : setUp.split(u';', Qt::SkipEmptyParts))
            f.control(command.arg(chat.id));
        ChatView &view = f.openGroup(chat);
        QTRY_VERIFY(!view.state().isLoading);
        QTRY_VERIFY(!f.container.read(groupInfoProvider).isLoading(chat.id));
        QVERIFY(f.container.read(groupInfoProvider).value(chat.id).has_value());
        const QString shown = view.showsComposer() ? QStringLiteral("composer")
                              : !view.findChild<QWidget *>(QStringLiteral("GroupBottomBar"))->isVisibleTo(&view) ? QStringLiteral("nothing")
                              : f.layer().joinBar()->isVisibleTo(&view)                                     ? QStringLiteral("join")
                                                                                                             : QStringLiteral("notice");
        QCOMPARE(shown, foot);
        QCOMPARE(view.findChild<QWidget *>(QStringLiteral("ChatComposerArea"))->isVisibleTo(&view), foot == u"composer");
        QCOMPARE(f.layer().groupHeader()->showsCalls(), type == u"group");
        if (foot != u"join")
            return;
        // Joining: one request however often the button is pressed, then the composer's place
        // is decided again (a follower writes nothing in a channel).
        f.layer().joinBar()->button()->click();
        QVERIFY(f.layer().joinBar()->isFollowing());
        f.layer().joinBar()->button()->click();
        QTRY_VERIFY(!f.layer().joinBar()->isFollowing());
        QCOMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/channels/%1/follow").arg(chat.id)).size(), 1);
        QTRY_VERIFY(!view.findChild<QWidget *>(QStringLiteral("GroupBottomBar"))->isVisibleTo(&view));
        QVERIFY(!view.showsComposer());
        QCOMPARE(shownToast(), QStringLiteral("You joined the channel"));
    }

    // Until the information comes, a channel shows no composer; the earlier value stays while a
    // refresh runs, so an offline follower never gets one.
    void aChannelWritesNothingBeforeItsRoleIsKnown()
    {
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2, QStringLiteral("channel"));
        f.server.hold(QStringLiteral("GET"), QStringLiteral("/api/v1/groups/{id}"));
        ChatView &view = f.openGroup(chat);
        QTRY_VERIFY(f.container.read(groupInfoProvider).isLoading(chat.id));
        QVERIFY(!view.showsComposer());
        QVERIFY(!f.layer().groupHeader()->showsCalls());
        QCOMPARE(f.layer().groupHeader()->subtitleText(), QStringLiteral("3 followers"));
        f.server.releaseHeld(QStringLiteral("GET"), QStringLiteral("/api/v1/groups/{id}"));
    }

    // Read events in a burst give one quiet fetch, 800 ms after the last; three member messages
    // within 300 ms give one read mark, 400 ms after the third.
    void burstsAreDebounced()
    {
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2);
        groupTalk(f.server, chat, 5);
        await(f.container.read(inboxRealtimeSyncProvider).initialize());
        ChatView &view = f.openGroup(chat);
        QTRY_VERIFY(!view.state().isLoading);
        f.waitForGroupChannel(chat.id);
        const QString messages = QStringLiteral("/groups/%1/messages").arg(chat.id);
        const QString read = QStringLiteral("/groups/%1/read").arg(chat.id);
        QTRY_COMPARE(f.requests(QStringLiteral("POST"), read).size(), 1);
        const qsizetype fetched = f.requests(QStringLiteral("GET"), messages).size();
        QSignalSpy heard(const_cast<ChatLiveChannel *>(&view.liveChannel()), &ChatLiveChannel::groupRead);
        for (int i = 0; i < 10; ++i) {
            f.control(QStringLiteral("group-read-event %1").arg(chat.id));
            QTRY_COMPARE(heard.size(), i + 1);
            f.sandbox.clock().advance(500);
        }
        f.sandbox.clock().advance(299);
        f.settled();
        QCOMPARE(f.requests(QStringLiteral("GET"), messages).size(), fetched);
        f.sandbox.clock().advance(1);
        QTRY_COMPARE(f.requests(QStringLiteral("GET"), messages).size(), fetched + 1);

        for (int i = 0; i < 3; ++i) {
            f.control(QStringLiteral("say-group %1 burst %2").arg(chat.id).arg(i));
            QTRY_COMPARE(view.state().messages.last().body, QStringLiteral("burst %1").arg(i));
            if (i < 2)
                f.sandbox.clock().advance(150);
        }
        f.sandbox.clock().advance(399);
        f.settled();
        QCOMPARE(f.requests(QStringLiteral("POST"), read).size(), 1);
        f.sandbox.clock().advance(1);
        QTRY_COMPARE(f.requests(QStringLiteral("POST"), read).size(), 2);
    }

    // A group call that ends turns its cards ended (the kind of call stays).
    void anEndedGroupCallEndsItsCards()
    {
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2);
        groupTalk(f.server, chat, 3);
        groupCallMessage(f.server, chat, 42);
        groupCallMessage(f.server, chat, 43);
        ChatView &view = f.openGroup(chat);
        QTRY_VERIFY(!view.state().isLoading);
        f.waitForGroupChannel(chat.id);
        f.control(QStringLiteral("end-group-call %1 42 65").arg(chat.id));
        QTRY_COMPARE(callCardOf(view, 42).status, std::optional<QString>(QStringLiteral("ended")));
        QCOMPARE(callCardOf(view, 42).durationSeconds, std::optional<qint64>(65));
        QCOMPARE(callCardOf(view, 42).type, std::optional<QString>(QStringLiteral("video")));
        QCOMPARE(callCardOf(view, 43).status, std::optional<QString>(QStringLiteral("ongoing")));
    }

    // A group call that a member started, another answered 65 s ago and the service then ended:
    // the card it started with turns ended with its length, as a one-to-one call's card does.
    void aGroupCallEndedAtTheServiceShowsItsLength()
    {
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2);
        groupTalk(f.server, chat, 3);
        f.control(QStringLiteral("group-call %1").arg(chat.id));
        const qint64 session = f.server.world().calls.nextId - 1;
        ChatView &view = f.openGroup(chat);
        QTRY_VERIFY(!view.state().isLoading);
        f.waitForGroupChannel(chat.id);
        QCOMPARE(callCardOf(view, session).status, std::optional<QString>(QStringLiteral("calling")));
        QJsonObject &call = f.server.world().calls.sessions[session];
        StandCallWorld::join(call, 3);
        call.insert("answered_at", QDateTime::currentDateTimeUtc().addSecs(-65).toString(Qt::ISODateWithMs));
        f.control(QStringLiteral("end-call"));
        QTRY_COMPARE(callCardOf(view, session).status, std::optional<QString>(QStringLiteral("ended")));
        QCOMPARE(callCardOf(view, session).durationSeconds, std::optional<qint64>(65));
    }

    // The screens, light and dark: a group with names, a locked group, a channel's join bar,
    // three members typing, the information panel, the skeleton.
    void pictures_data() { addThemeRows(); }
    void pictures()
    {
        const ThemeRow theme = useThemeRow();
        {
            GroupViewFixture f;
            StandChatWorld::Chat &chat = f.group(2, QStringLiteral("group"), {2, 3, f.server.world().addUser(QStringLiteral("0209999999"), QStringLiteral("Esi Mensah")).id});
            groupTalk(f.server, chat, 12);
            ChatView &view = f.openGroup(chat);
            QTRY_VERIFY(!view.state().isLoading);
            f.waitForGroupChannel(chat.id);
            for (const qint64 member : {2, 3, 4})
                f.control(QStringLiteral("type-group %1 %2").arg(chat.id).arg(member));
            QTRY_COMPARE(view.groupActivityLine(), QStringLiteral("3 people are typing…"));
            f.settled();
            saveScreenshot(&f.window, theme.picture(QStringLiteral("group_typing")));
            Q_EMIT f.layer().infoPanelRequested();
            auto *panel = view.findChild<GroupInfoScreen *>();
            QVERIFY(panel);
            QTRY_COMPARE(panel->members()->rowCount(), 4);
            f.settled();
            saveScreenshot(&f.window, theme.picture(QStringLiteral("group_info_panel")));
        }
        {
            GroupViewFixture f;
            StandChatWorld::Chat &chat = f.group(2);
            groupTalk(f.server, chat, 6);
            f.control(QStringLiteral("lock %1").arg(chat.id));
            ChatView &view = f.openGroup(chat);
            QTRY_VERIFY(!view.state().isLoading);
            QTRY_VERIFY(view.findChild<AdminOnlyNotice *>()->isVisibleTo(&view));
            f.settled();
            saveScreenshot(&f.window, theme.picture(QStringLiteral("group_locked")));
        }
        {
            GroupViewFixture f;
            StandChatWorld::Chat &chat = f.group(2, QStringLiteral("channel"));
            groupTalk(f.server, chat, 6);
            f.control(QStringLiteral("unfollow %1 1").arg(chat.id));
            ChatView &view = f.openGroup(chat);
            QTRY_VERIFY(!view.state().isLoading);
            QTRY_VERIFY(f.layer().joinBar()->isVisibleTo(&view));
            f.settled();
            saveScreenshot(&f.window, theme.picture(QStringLiteral("channel_join")));
        }
        {
            GroupViewFixture f;
            StandChatWorld::Chat &chat = f.group(2);
            f.server.hold(QStringLiteral("GET"), QStringLiteral("/api/v1/groups/{id}/messages"));
            ChatView &view = f.openGroup(chat);
            QTRY_COMPARE(view.messageAreaFace(), QStringLiteral("skeleton"));
            QCoreApplication::sendPostedEvents();
            saveScreenshot(&f.window, theme.picture(QStringLiteral("group_skeleton")));
            f.server.releaseHeld(QStringLiteral("GET"), QStringLiteral("/api/v1/groups/{id}/messages"));
        }
    }
};

CORVESSA_TEST(GroupChatViewTest)

#include "tst_group_chat_view.moc"
