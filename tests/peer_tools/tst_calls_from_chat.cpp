#include "chat_view_fixture.h"
#include "core/prefs/preferences.h"
#include "features/calls/api_chat_call_gateway.h"
#include "features/calls/dismissed_dead_calls.h"
#include "features/calls/fake_chat_call_gateway.h"
#include "features/calls/ui/chat_joinable_call_banner.h"
#include "features/calls/ui/started_call_bar.h"
#include "features/chats/ui/chat_view/chat_call_starter.h"
#include "features/chats/ui/chat_view/chat_peer_header.h"
#include "services/bot_contact_registry.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/snackbar_helper.h"

#include <QToolButton>

namespace {


// A call message of the chat announcing session `sessionId`.
Message callMessage(qint64 id, QJsonObject callData)
{
    Message m;
    m.id = id;
    m.clientId = QStringLiteral("srv_%1").arg(id);
    m.messageType = QStringLiteral("call");
    m.senderId = ChatViewFixture::kPeer;
    // A higher id gives a later time: message 1 is 59 seconds old and message 2 is 58, so id order
    // and time order agree for the small ids used here.
    m.createdAt = ChatDateTime(QDateTime::currentDateTime().addSecs(-60 + id));
    m.parts.set(CallCard::fromJson(callData));
    return m;
}

QJsonObject ongoing(qint64 sessionId, const QString &status = QStringLiteral("ongoing"))
{
    // The link is derived from the session, so session 41 ends in "code41" and a join can be
    // traced back to its message. Rows that need a key missing or added change the returned
    // object.
    return {{"session_id", sessionId}, {"status", status}, {"type", "video"}, {"call_link", QStringLiteral("https://corvessa.test/calls/join/code%1").arg(sessionId)}};
}

} // namespace

class CallsFromChatTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test row, so that shownToast() in the next one cannot pick up a message left
    // from this one.
    void cleanup() { SnackbarHelper::removeCurrent(); }

    void startCall_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("busyEnds");
        QTest::addColumn<QString>("startFailure");
        QTest::addColumn<QString>("tokenFailure");
        QTest::addColumn<bool>("noSession");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("screens");
        // The user stays busy even after reconciling, so the start is refused with a message and
        // the gateway gets no start request.
        QTest::newRow("busy") << true << false << "" << "" << false << "You're already in a call. End it before starting another." << 0;
        // The local state was stale: reconciling clears it and the call goes ahead. This fixes the
        // order, reconcile first and test for busy afterwards.
        QTest::newRow("busy until reconciled") << true << true << "" << "" << false << "" << 1;
        // The text of a CallStartException is shown unchanged, whereas the token failure in the
        // next row gets "Failed to start call: " in front.
        QTest::newRow("refused with its own words") << false << false << "The user is busy on another call" << "" << false
                                                    << "The user is busy on another call" << 0;
        QTest::newRow("token fails") << false << false << "" << "no room" << false << "Failed to start call: no room" << 0;
        // The start succeeds but returns no session id, so there is no room to enter; the attempt
        // ends with neither a screen nor a message.
        QTest::newRow("no session") << false << false << "" << "" << true << "" << 0;
        QTest::newRow("opens the screen") << false << false << "" << "" << false << "" << 1;
    }
    void startCall()
    {
        QFETCH(bool, busy);
        QFETCH(bool, busyEnds);
        QFETCH(QString, startFailure);
        QFETCH(QString, tokenFailure);
        QFETCH(bool, noSession);
        QFETCH(QString, shown);
        QFETCH(int, screens);
        ChatViewFixture f;
        FakeChatCallGateway calls;
        calls.busy = busy;
        calls.busyEndsOnReconcile = busyEnds;
        // Kept as an exception pointer so that the gateway can raise this exact exception type,
        // which decides how the text is worded.
        if (!startFailure.isEmpty())
            calls.startFailure = std::make_exception_ptr(CallStartException(startFailure));
        if (!tokenFailure.isEmpty())
            calls.tokenFailure = tokenFailure;
        if (noSession)
            calls.startedSessionId.reset();
        // Has to be in place before the view is opened, or the view could pick up the real
        // gateway. The cast gives the provider its interface type.
        f.container.overrideWithValue(chatCallGatewayProvider, static_cast<ChatCallGateway &>(calls));
        ChatView &view = f.open(f.emptyConversation(ChatViewFixture::kPeer), ChatViewFixture::kPeer);
        QTRY_VERIFY(!view.state().isLoading);
        Q_EMIT view.header()->callRequested(QStringLiteral("video"));
        // Holds for the rows that fail as well, since the reconcile comes before any decision
        // about starting.
        QTRY_COMPARE(calls.reconciles, 1);
        f.settled();
        QCOMPARE(shownToast(), shown);
        QCOMPARE(calls.screens.size(), screens);
        // A refused start and a failed token both count as one start. Zero is expected only where
        // busy is set and does not end.
        QCOMPARE(calls.starts.size(), busy && !busyEnds ? 0 : 1);
        if (screens) {
            QCOMPARE(calls.starts.first(), (std::pair<QString, std::optional<qint64>>(QStringLiteral("video"), view.inputs().chat.id)));
            // The room name is built from the session id the fake returned: 701 gives "call_701",
            // for which the fake hands out "token-call_701". The screen must carry all three
            // unchanged.
            QCOMPARE(calls.tokenRooms, QStringList{QStringLiteral("call_701")});
            const OutgoingCallScreen &screen = calls.screens.first();
            QCOMPARE(screen.roomName, QStringLiteral("call_701"));
            QCOMPARE(screen.sessionId, 701);
            QCOMPARE(screen.token, QStringLiteral("token-call_701"));
            QVERIFY(screen.isVideo);
            QCOMPARE(screen.peerName, QStringLiteral("Chidi Test"));
            QCOMPARE(screen.conversationId, view.inputs().chat.id);
        }
    }

    void botHasNoCalls()
    {
        ChatViewFixture f;
        FakeChatCallGateway calls;
        f.container.overrideWithValue(chatCallGatewayProvider, static_cast<ChatCallGateway &>(calls));
        ChatViewInputs inputs;
        inputs.chat = ChatRef::conversation(f.emptyConversation(ChatViewFixture::kPeer).id);
        User bot;
        bot.id = ChatViewFixture::kPeer;
        bot.name = QStringLiteral("Helper");
        // The id is the ordinary peer's; the phone number is the one value here that comes from
        // the bot registry.
        bot.phone = BotContactRegistry::builtIns().first().botNumber;
        inputs.title = bot.name;
        inputs.otherUser = bot;
        f.view = new ChatView(f.deps(), inputs, &f.window);
        f.window.show();
        QTRY_VERIFY(f.view->state().isBotPeer);
        QVERIFY(!f.view->header()->showsCalls());
        // Called directly because the header offers no call button for a bot, so the starter has
        // to refuse by itself.
        await(f.view->callStarter()->startCall(QStringLiteral("voice")));
        QCOMPARE(shownToast(), QStringLiteral("Calls are not available for this contact"));
        // The refusal comes before the gateway is touched, not even to reconcile.
        QCOMPARE(calls.reconciles, 0);
    }

    // What the banner decides before and after the service was asked, with a scripted gateway.
    void banner_data()
    {
        QTest::addColumn<QJsonObject>("callData");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("serverStatus"); // empty: the request fails
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("joinable") << ongoing(41) << false << "active" << true << true << false;
        // The status is compared without regard to case, so "Calling" in the message is still
        // worth asking about.
        QTest::newRow("capitalised Calling counts") << ongoing(42, "Calling") << false << "calling" << true << true << false;
        QTest::newRow("busy in a call") << ongoing(43) << true << "active" << false << false << false;
        // Either group mark, the flag here or a group id below, rules the call out before the
        // service is asked.
        QJsonObject group = ongoing(44);
        group.insert("is_group", true);
        QTest::newRow("is_group") << group << false << "active" << false << false << false;
        QJsonObject groupId = ongoing(45);
        groupId.insert("group_id", 9);
        QTest::newRow("group_id") << groupId << false << "active" << false << false << false;
        QJsonObject noSession = ongoing(46);
        noSession.remove("session_id");
        QTest::newRow("no session id") << noSession << false << "active" << false << false << false;
        // Session 0 counts as no session, just like the missing key in the row above.
        QTest::newRow("session 0") << ongoing(0) << false << "active" << false << false << false;
        // A definite "ended" from the service hides the call and is remembered, so the card can
        // stay hidden later.
        QTest::newRow("ended on the service") << ongoing(47) << false << "ended" << true << false << true;
        // A failed check also shows nothing, but it is not remembered: the failure says nothing
        // about whether the call is over.
        QTest::newRow("check fails") << ongoing(48) << false << "" << true << false << false;
        // The message's own status settles it, so the "active" the service would have given is
        // never requested.
        QTest::newRow("ended message") << ongoing(49, "ended") << false << "active" << false << false << false;
    }
    void banner()
    {
        QFETCH(QJsonObject, callData);
        QFETCH(bool, busy);
        QFETCH(QString, serverStatus);
        QFETCH(bool, asked);
        QFETCH(bool, shown);
        QFETCH(bool, remembered);
        TestSandbox sandbox;
        FakeChatCallGateway calls;
        calls.busy = busy;
        // Gives 0 when the key is missing; that row then expects no "s:0" among the saved entries.
        const qint64 session = callData.value("session_id").toInteger();
        if (!serverStatus.isEmpty())
            calls.statuses.insert(session, serverStatus);
        DismissedDeadCalls dismissed(sandbox.prefs(), QStringLiteral("https://corvessa.com"));
        ChatJoinableCallBanner banner({.gateway = &calls, .dismissed = &dismissed}, std::nullopt, false);
        banner.resize(600, 56);
        // The older message is an ended call of session 5. It must not cause a request of its own
        // nor hide the newer one, as the count below is at most one.
        banner.setMessages({callMessage(1, ongoing(5, "ended")), callMessage(2, callData)});
        // Already true where no question was asked; otherwise this waits for the gateway's answer
        // or failure.
        QTRY_VERIFY(!banner.isVerifying());
        QCOMPARE(calls.statusRequests.size(), asked ? 1 : 0);
        QCOMPARE(banner.showsStrip(), shown);
        // The preference may never have been written, in which case an empty list stands in for
        // it. Entries have the form "s:47" for session 47.
        const QStringList saved = sandbox.prefs().getStringList(DismissedDeadCalls::kPreferenceKey).value_or(QStringList());
        QCOMPARE(saved.contains(QStringLiteral("s:%1").arg(session)), remembered);
        if (shown) {
            QCOMPARE(banner.bannerKey(), QStringLiteral("join-banner-%1").arg(session));
            QCOMPARE(banner.strip()->title(), QStringLiteral("Ongoing video call"));
            // The same list again asks nothing more; a tap joins through the gateway.
            banner.setMessages({callMessage(2, callData)});
            QCOMPARE(calls.statusRequests.size(), 1);
            QTest::mouseClick(banner.strip(), Qt::LeftButton, {}, banner.strip()->joinButtonRect().center());
            QTRY_COMPARE(calls.joins.size(), 1);
            QCOMPARE(calls.joins.first().callLink, callData.value("call_link").toString());
        }
    }

    // Against the stand-in: a session it reports ended is remembered, and a container made later
    // (a restart) still hides it; starting, the status and the token are the service's.
    void standSpeaksCalls()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        ChatCallGateway &calls = f.container.read(chatCallGatewayProvider);
        await(calls.startCall(QStringLiteral("voice"), std::nullopt, chat.id, std::nullopt));
        QVERIFY(calls.userIsBusyInCall());
        const CallSession session = *calls.currentSession();
        QCOMPARE(await(calls.fetchCallSessionStatus(session.id)), QStringLiteral("pending"));
        // The first call is still open, so a second start has to throw instead of replacing it.
        QVERIFY_THROWS_EXCEPTION(CallStartException, await(calls.startCall(QStringLiteral("voice"), std::nullopt, chat.id, std::nullopt)));
        const LiveKitTokenResult token = await(calls.fetchRoomToken(QStringLiteral("call_%1").arg(session.id)));
        // The stand-in's rooms are fake ones: the token names the caller and the name asked for.
        QCOMPARE(token.token, QStringLiteral("fake:%1:Ada Demo").arg(ChatViewFixture::kMe));
        QVERIFY(token.url.endsWith(QStringLiteral("/call_%1").arg(session.id)));
        await(calls.reconcileLocalCallStateWithServer());
        QVERIFY(calls.userIsBusyInCall()); // still pending on the service
        // Ends the call on the service only. The gateway still believes it is in the call until
        // the reconcile below learns otherwise.
        f.server.world().calls.sessions[session.id].insert("status", "ended");
        await(calls.reconcileLocalCallStateWithServer());
        QVERIFY(!calls.userIsBusyInCall());

        // The message goes on saying "ongoing" for a session that has ended, so only the service's
        // answer can keep the banner hidden.
        const QJsonObject data{{"session_id", session.id}, {"status", "ongoing"}, {"type", "voice"}, {"call_link", session.callLink}};
        // Slows the status answer down so that the checks straight after setMessages() run while
        // the banner is still verifying.
        f.server.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/calls/{id}/status"), 200);
        ChatJoinableCallBanner banner(f.container, std::nullopt, false);
        banner.setMessages({callMessage(3, data)});
        QVERIFY(banner.isVerifying()); // nothing shows before the service answered
        QVERIFY(!banner.showsStrip());
        QTRY_VERIFY(!banner.isVerifying());
        QVERIFY(!banner.showsStrip());
        // One request from the direct status query, one from each of the two reconciles and one
        // from the banner make four.
        QCOMPARE(f.requests(QStringLiteral("GET"), QStringLiteral("/calls/%1/status").arg(session.id)).size(), 4);
        // Built afresh from the saved preferences, so it can know about the dead call only through
        // what the banner stored there. It is given the same service origin.
        DismissedDeadCalls later(f.sandbox.prefs(), f.server.origin());
        QVERIFY(later.suppresses(CallCard::fromJson(data)));
    }

    // Against the stand-in: a call started from the header shows the call bar with the peer and
    // End; End ends it on the service and takes the bar away, and both call buttons start calls
    // again instead of answering that the user is already in one. Each call's room is asked for
    // under the user's own name, the one the other side shows for them.
    void startedCallCanBeEndedFromItsBar()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view.state().isLoading && !view.state().peerProfileLoading);
        auto *bar = qobject_cast<StartedCallBar *>(view.startedCallBar());
        QVERIFY(!bar->isVisible());
        // Finds a button by its exact accessible name. Both returns of the lambda must have the
        // same type, which is why the null pointer is cast.
        const auto headerButton = [&view](const QString &name) {
            for (QToolButton *button : view.header()->findChildren<QToolButton *>())
                if (button->accessibleName() == name)
                    return button;
            return static_cast<QToolButton *>(nullptr);
        };
        StandCalls &calls = f.server.world().calls;
        // The third round repeats the voice call after a video call, and rounds two and three can
        // succeed only if the End click before them really freed the user.
        for (const auto &[button, subtitle] : {std::pair{"Voice call", "Voice call"}, std::pair{"Video call", "Video call"}, std::pair{"Voice call", "Voice call"}}) {
            QTest::mouseClick(headerButton(QString::fromLatin1(button)), Qt::LeftButton);
            QTRY_VERIFY(bar->isVisible());
            QCOMPARE(bar->peerName(), QStringLiteral("Chidi Test"));
            QCOMPARE(bar->subtitle(), QString::fromLatin1(subtitle));
            QCOMPARE(shownToast(), QString());
            // nextId is the number the next session will get, so the call just started has the one
            // below it: with nextId at 8, this is session 7.
            const qint64 session = calls.nextId - 1;
            QCOMPARE(calls.sessions.value(session).value("status").toString(), QStringLiteral("pending"));
            // The log keeps growing over the rounds, so the last entry belongs to this round's
            // call.
            const QList<StandRequest> tokens = f.requests(QStringLiteral("GET"), QStringLiteral("/calls/livekit-token"));
            QCOMPARE(tokens.last().query.queryItemValue(QStringLiteral("room"), QUrl::FullyDecoded), QStringLiteral("call_%1").arg(session));
            QCOMPARE(tokens.last().query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded), QStringLiteral("Ada Demo"));

            QTest::mouseClick(bar->endButton(), Qt::LeftButton);
            // Checked without waiting: the bar disappears on the click itself, while the service
            // learns of the end a little later and is polled for it.
            QVERIFY(!bar->isVisible());
            QTRY_COMPARE(calls.sessions.value(session).value("status").toString(), QStringLiteral("ended"));
            // One click sends exactly one end request; the path holds the session id, so earlier
            // rounds do not count here.
            QCOMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/calls/%1/end").arg(session)).size(), 1);
        }
        QCOMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/calls/start")).size(), 3);
    }

    void pictures_data()
    {
        addThemeRows();
    }
    void pictures()
    {
        // The theme is applied before either window is built. Each picture has its own block, so
        // the first fixture is gone before the second begins.
        const ThemeRow theme = useThemeRow();
        {
            ChatViewFixture f;
            FakeChatCallGateway calls;
            // Without a status for session 61 the banner's check would fail and there would be no
            // strip to picture.
            calls.statuses.insert(61, QStringLiteral("active"));
            f.container.overrideWithValue(chatCallGatewayProvider, static_cast<ChatCallGateway &>(calls));
            StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
            f.server.world().chats().addMessage(chat, ChatViewFixture::kPeer, QStringLiteral("Joining?"), QDateTime::currentDateTime().addSecs(-120));
            ChatView &view = f.open(chat, ChatViewFixture::kPeer);
            QTRY_VERIFY(!view.state().isLoading);
            qobject_cast<ChatJoinableCallBanner *>(view.callBanner())->setMessages({callMessage(9, ongoing(61))});
            QTRY_VERIFY(qobject_cast<ChatJoinableCallBanner *>(view.callBanner())->showsStrip());
            f.settled();
            saveScreenshot(&f.window, theme.picture(QStringLiteral("call_banner")));
        }
        {
            ChatViewFixture f;
            StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
            f.server.world().chats().addMessage(chat, ChatViewFixture::kPeer, QStringLiteral("Call me when you can"), QDateTime::currentDateTime().addSecs(-120));
            ChatView &view = f.open(chat, ChatViewFixture::kPeer);
            QTRY_VERIFY(!view.state().isLoading && !view.state().peerProfileLoading);
            Q_EMIT view.header()->callRequested(QStringLiteral("video"));
            QTRY_VERIFY(view.startedCallBar()->isVisible());
            f.settled();
            saveScreenshot(&f.window, theme.picture(QStringLiteral("started_call_bar")));
            QTest::mouseClick(qobject_cast<StartedCallBar *>(view.startedCallBar())->endButton(), Qt::LeftButton);
            // Waits for the end request to arrive before the fixture, and the service with it, is
            // torn down.
            QTRY_COMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/calls/%1/end").arg(f.server.world().calls.nextId - 1)).size(), 1);
        }
    }
};

CORVESSA_TEST(CallsFromChatTest)
#include "tst_calls_from_chat.moc"
