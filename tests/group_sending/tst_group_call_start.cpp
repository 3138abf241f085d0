// A call started from a group's header: placed with the group through the call manager, and
// ended at once when its screen cannot open, so the members are not rung for a call nobody here
// can end.
#include "group_send_fixture.h"

#include "features/calls/chat_call_gateway.h"
#include "features/calls/fake_chat_call_gateway.h"
#include "features/chats/ui/chat_view/chat_call_starter.h"
#include "stand_calls.h"
#include "test_registry.h"

#include <QTest>
#include <QToolButton>

namespace {

// The header's button with that tooltip ("Voice call", "Video call").
QToolButton *headerButton(ChatView &view, const QString &tip)
{
    for (QToolButton *button : view.findChildren<QToolButton *>())
        if (button->toolTip() == tip && button->isVisible())
            return button;
    return nullptr;
}

} // namespace

class GroupCallStartTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { SnackbarHelper::removeCurrent(); }

    // The service places the group's call, then the screen cannot open: no credentials, or the
    // chat closed while they were on their way. The call is ended at the service at once.
    void callWithoutItsScreenIsEnded_data()
    {
        QTest::addColumn<bool>("tokenFails");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no credentials") << true << QStringLiteral("Failed to start call: ");
        QTest::newRow("chat closed meanwhile") << false << QString();
    }
    void callWithoutItsScreenIsEnded()
    {
        QFETCH(bool, tokenFails);
        QFETCH(QString, toast);
        GroupSendFixture g;
        if (tokenFails)
            g.f.server.failWith(QStringLiteral("GET"), QStringLiteral("/api/v1/calls/livekit-token"), 500, QJsonObject{{"message", "Rooms are down"}});
        else
            g.f.server.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/calls/livekit-token"), 400);
        QToolButton *voice = headerButton(g.view, QStringLiteral("Voice call"));
        QVERIFY(voice);
        voice->click();
        QTRY_COMPARE(g.f.requests(QStringLiteral("POST"), QStringLiteral("/calls/start")).size(), 1);
        QCOMPARE(g.f.requests(QStringLiteral("POST"), QStringLiteral("/calls/start")).first().json().value("group_id").toInteger(), g.chat.id);
        QTRY_VERIFY(!g.f.server.world().calls.sessions.isEmpty());
        const QList<qint64> sessions = g.f.server.world().calls.sessions.keys();
        const qint64 session = *std::max_element(sessions.cbegin(), sessions.cend());
        if (!tokenFails) {
            QTRY_COMPARE(g.f.server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/calls/livekit-token")).size(), 1);
            delete g.f.view;
            g.f.view = nullptr;
        }
        QTRY_COMPARE(g.f.requests(QStringLiteral("POST"), QStringLiteral("/calls/%1/end").arg(session)).size(), 1);
        QTRY_VERIFY(!StandCalls::isOpen(g.f.server.world().calls.sessions.value(session)));
        ChatCallGateway &calls = g.f.container.read(chatCallGatewayProvider);
        QVERIFY(!calls.userIsBusyInCall());
        QVERIFY(!calls.currentSession());
        if (toast.isEmpty())
            QCOMPARE(g.toast(), QString());
        else
            QTRY_VERIFY2(g.toast().startsWith(toast) && g.toast().contains(u"Rooms are down"), qPrintable(g.toast()));
    }

    // A screen that fails to open ends the call it was for, and says so; one that opens keeps it.
    void screenFailureEndsTheCall_data()
    {
        QTest::addColumn<QString>("screenFailure");
        QTest::addColumn<int>("ends");
        QTest::newRow("screen fails") << QStringLiteral("No window for the call") << 1;
        QTest::newRow("screen opens") << QString() << 0;
    }
    void screenFailureEndsTheCall()
    {
        QFETCH(QString, screenFailure);
        QFETCH(int, ends);
        FakeChatCallGateway calls;
        if (!screenFailure.isEmpty())
            calls.screenFailure = screenFailure;
        GroupSendFixture g([&calls](ChatViewDeps &deps) { deps.calls = [&calls] { return &calls; }; });
        headerButton(g.view, QStringLiteral("Video call"))->click();
        QTRY_COMPARE(calls.screens.size(), 1);
        QTest::qWait(20);
        QCOMPARE(calls.screens.first().groupId, std::optional<qint64>(g.chat.id));
        QVERIFY(calls.screens.first().isVideo);
        QCOMPARE(calls.ends, ends);
        QCOMPARE(g.toast(), ends ? QStringLiteral("Failed to start call: ") + screenFailure : QString());
    }
};

CORVESSA_TEST(GroupCallStartTest)
#include "tst_group_call_start.moc"
