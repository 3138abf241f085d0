#include "calls_fixture.h"
#include "core/analytics/usage_actions.h"
#include "services/product_analytics_service.h"
#include "test_registry.h"

#include <QJsonArray>

namespace {

// The "call_started" actions the stand-in's analytics route has taken, in order.
QList<QJsonObject> callStartedEvents(StandServer &server)
{
    QList<QJsonObject> found;
    for (const QJsonValue &event : server.world().analytics.events)
        if (event.toObject().value("action_key").toString() == u"call_started")
            found.append(event.toObject());
    return found;
}

} // namespace

// A placed call is counted by product analytics: the action reaches the service's analytics
// route in the next batch, only for a start the service called a success, and only while
// analytics runs.
class CallAnalyticsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startedCallsAreCounted_data()
    {
        QTest::addColumn<bool>("analyticsRunning");
        QTest::addColumn<QByteArray>("answer"); // of a replaced start answer; empty: the stand-in answers
        QTest::addColumn<QJsonObject>("properties"); // of the action sent; empty: none is sent
        QTest::newRow("the stand-in's call") << true << QByteArray() << QJsonObject{{"type", "video"}, {"session_id", "$"}};
        QTest::newRow("success without a session id on top") << true << QByteArray(R"({"status":"success","data":{"call_session_id":77}})")
                                                             << QJsonObject{{"type", "video"}};
        QTest::newRow("not a success") << true << QByteArray(R"({"status":"queued","session_id":77})") << QJsonObject();
        QTest::newRow("analytics off") << false << QByteArray() << QJsonObject();
    }
    void startedCallsAreCounted()
    {
        QFETCH(bool, analyticsRunning);
        QFETCH(QByteArray, answer);
        QFETCH(QJsonObject, properties);
        CallsFixture f;
        // As the program wires it: key actions go to the analytics service when there is one.
        f.container.read(usageActionsProvider).install([&f](const QString &action, const QString &feature, const QJsonObject &props) {
            ProductAnalytics::action(f.container, action, feature, props);
        });
        if (analyticsRunning)
            await(f.container.read(productAnalyticsProvider).startSession());
        if (!answer.isEmpty())
            f.server.overrideRoute("POST", "/api/v1/calls/start", [answer](const StandRequest &) {
                return StandResponse::json(QJsonDocument::fromJson(answer).object(), 201);
            });

        await(f.manager().startCall(QStringLiteral("video"), CallsFixture::kPeer));
        QCOMPARE(f.states.last(), QStringLiteral("CallState.calling"));
        // Where analytics was off, starting it now finds nothing of the call to send.
        ProductAnalyticsService &analytics = f.container.read(productAnalyticsProvider);
        await(analytics.startSession());
        await(analytics.flush());

        const QList<QJsonObject> sent = callStartedEvents(f.server);
        if (properties.isEmpty()) {
            QVERIFY(sent.isEmpty());
            return;
        }
        if (properties.value("session_id").toString() == u"$")
            properties.insert("session_id", f.manager().currentSession()->id);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value("event_name").toString(), QStringLiteral("action"));
        QCOMPARE(sent.first().value("feature_key").toString(), QStringLiteral("calls"));
        QCOMPARE(sent.first().value("properties").toObject(), properties);
    }
};

CORVESSA_TEST(CallAnalyticsTest)
#include "tst_call_analytics.moc"
