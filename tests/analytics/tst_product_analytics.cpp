#include "core/providers/core_providers.h"
#include "log_capture.h"
#include "services/product_analytics_service.h"
#include "stand_api_fixture.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonArray>
#include <QSysInfo>
#include <QTimeZone>
#include <QTest>

namespace {

// The full path, as overrides need it; the requests() helper adds the /api/v1 prefix itself and
// takes the rest.
const QString kEvents = QStringLiteral("/api/v1/analytics/events");

// "name feature[action]{properties}" for each event the stand-in accepted, in order.
QStringList describe(const QJsonArray &events)
{
    QStringList lines;
    for (const QJsonValue &value : events) {
        const QJsonObject e = value.toObject();
        QString line = e.value("event_name").toString() + u' ' + e.value("feature_key").toString();
        if (e.contains("action_key"))
            line += u'[' + e.value("action_key").toString() + u']';
        const QJsonObject p = e.value("properties").toObject();
        // Timed views show their values, as in "screen_view chats{5s ended=true}". Other
        // properties show only their names, as in "action wallet[gift_sent]{coins}", and an event
        // without properties gets no braces.
        if (p.contains("duration_seconds"))
            line += QStringLiteral("{%1s ended=%2}").arg(p.value("duration_seconds").toInteger()).arg(p.value("ended").toBool() ? "true" : "false");
        else if (!p.isEmpty())
            line += QStringLiteral("{%1}").arg(p.keys().join(u','));
        lines.append(line);
    }
    return lines;
}

} // namespace

class ProductAnalyticsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StandApiFixture> _f;
    // Declared after _f so that it is destroyed first: it is built on the fixture's client,
    // preferences and clock. cleanup() resets the two in the same order.
    std::unique_ptr<ProductAnalyticsService> _analytics;

    StandAnalytics &stand() { return _f->server.world().analytics; }
    qsizetype requests(const QString &path) const { return _f->server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1") + path).size(); }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so no queue, session or
    // recorded request carries over.
    void init()
    {
        _f = std::make_unique<StandApiFixture>();
        QVERIFY(_f->start());
        _analytics = std::make_unique<ProductAnalyticsService>(*_f->api, _f->sandbox.prefs(), _f->sandbox.clock());
    }

    void cleanup()
    {
        // A flush started without waiting may still be reading its answer: each request in flight
        // holds a time-out on the clock beside the session's own two timers.
        const int own = _analytics && _analytics->isSessionActive() ? 2 : 0;
        QTRY_COMPARE(_f->sandbox.clock().pendingTimers(), own);
        _analytics.reset();
        _f.reset();
    }

    void sessionStartNamesTheOperatingSystem()
    {
        await(_analytics->startSession());
        QVERIFY(_analytics->isSessionActive());
        const QString uuid = _analytics->sessionUuid().value_or(QString());
        // The id is also written to the preferences, which is what lets a later run reuse it.
        QCOMPARE(_f->sandbox.prefs().getString(QStringLiteral("product_analytics_session_uuid")), std::optional<QString>(uuid));
        const StandAnalytics::Session session = stand().sessions.value(uuid);
        QCOMPARE(session.platform, QStringLiteral("linux"));
        QCOMPARE(session.deviceType, QStringLiteral("linux"));
        QCOMPARE(session.osVersion, QSysInfo::prettyProductName());
        await(_analytics->startSession()); // already running: no second start
        QCOMPARE(stand().sessions.value(uuid).starts, 1);
    }

    // Both spellings normalise to "chats", so the second call counts as staying in the section and
    // queues nothing. No test line starts a session here: trackFeature does that itself, and only
    // once.
    void sameSectionTwiceQueuesOneView()
    {
        await(_analytics->trackFeature(QStringLiteral("/chats")));
        await(_analytics->trackFeature(QStringLiteral(" /Chats ")));
        QCOMPARE(_analytics->queuedEvents().size(), 1);
        QCOMPARE(_analytics->queuedEvents().first().featureKey, std::optional<QString>(QStringLiteral("chats")));
        QCOMPARE(requests(QStringLiteral("/analytics/session/start")), 1);
    }

    void movingOnClosesFlushesThenOpens_data()
    {
        QTest::addColumn<qint64>("stayMs");
        QTest::addColumn<QStringList>("sent");
        // 5,400 ms is cut to 5 whole seconds. In the next row 999 ms gives 0 seconds, and then no
        // closing view is sent at all, only the opening one.
        QTest::newRow("after 5 s") << qint64(5'400) << QStringList{"screen_view chats", "screen_view chats{5s ended=true}"};
        QTest::newRow("within the same second") << qint64(999) << QStringList{"screen_view chats"};
    }

    void movingOnClosesFlushesThenOpens()
    {
        QFETCH(qint64, stayMs);
        QFETCH(QStringList, sent);
        await(_analytics->trackFeature(QStringLiteral("/chats")));
        _f->sandbox.clock().advance(stayMs);
        // Moving on queues the closing view of chats, sends it together with the opening one, and
        // only then queues the view of world. That last event therefore stays behind in the queue.
        // The stay is far below 30 seconds, so the flush timer has no part in it.
        await(_analytics->trackFeature(QStringLiteral("/world")));
        QCOMPARE(describe(stand().events), sent);
        QCOMPARE(_analytics->queuedEvents().size(), 1);
        QCOMPARE(_analytics->queuedEvents().first().featureKey, std::optional<QString>(QStringLiteral("world")));
    }

    // Keys are trimmed, lower-cased and freed of one leading slash, then a few names are mapped:
    // "Chat" becomes "chats" and "/veko" becomes "wallet". "//status" keeps its second slash, so
    // it does not turn into "status".
    void featureKeys_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<QString>("key");
        QTest::newRow("route") << "/live-broadcast" << "live";
        QTest::newRow("singular chat") << "Chat" << "chats";
        QTest::newRow("wallet") << "/veko" << "wallet";
        QTest::newRow("only one slash removed") << "//status" << "/status";
        QTest::newRow("others unchanged") << " /Settings " << "settings";
    }

    void featureKeys()
    {
        QFETCH(QString, feature);
        QFETCH(QString, key);
        QCOMPARE(ProductAnalyticsService::normalizeFeature(feature), key);
    }

    void twentiethEventFlushesAtOnce()
    {
        await(_analytics->startSession());
        for (int i = 1; i <= 19; ++i)
            _analytics->trackAction(QStringLiteral("message_sent"), QStringLiteral("chats"), {{"conversation_id", i}});
        // One below the limit: nothing may have left the queue yet.
        QCOMPARE(_analytics->queuedEvents().size(), 19);
        _analytics->trackAction(QStringLiteral("gift_sent"), QStringLiteral("veko"), {{"coins", 5}});
        // The queue is emptied as the flush starts, before the server has answered, so this needs
        // no waiting; the arrival of the 20 events does.
        QCOMPARE(_analytics->queuedEvents().size(), 0);
        QTRY_COMPARE(stand().events.size(), 20);
        // The feature was given as "veko", so actions pass through the same key mapping as
        // sections.
        QCOMPARE(describe(stand().events).last(), QStringLiteral("action wallet[gift_sent]{coins}"));
        QCOMPARE(requests(QStringLiteral("/analytics/events")), 1);
    }

    void failedBatchGoesBackToTheFrontInOrder()
    {
        await(_analytics->startSession());
        _f->server.failWith(QStringLiteral("POST"), kEvents, 500, QJsonObject{{"message", "down"}});
        for (const char *action : {"a1", "a2", "a3"})
            _analytics->trackAction(QString::fromLatin1(action), QStringLiteral("chats"));
        LogCapture log;
        // The awaited flush ends normally although the server answers 500; the failure shows only
        // in the log and in the queue.
        await(_analytics->flush());
        QVERIFY(log.anyStartsWith(QStringLiteral("ProductAnalytics flush: ")));
        _analytics->trackAction(QStringLiteral("a4"), QStringLiteral("chats"));
        // The three events of the failed batch are back, plus a4. The flush after it must deliver
        // a1 to a4 in that order, so the returned batch has to stand before newer events.
        QCOMPARE(_analytics->queuedEvents().size(), 4);
        _f->server.clearOverrides();
        await(_analytics->flush());
        QCOMPARE(describe(stand().events), (QStringList{"action chats[a1]", "action chats[a2]", "action chats[a3]", "action chats[a4]"}));
        QVERIFY(_analytics->queuedEvents().isEmpty());
    }

    void timersRunOnlyWhileTheSessionIs()
    {
        await(_analytics->startSession());
        const QString uuid = *_analytics->sessionUuid();
        _analytics->trackAction(QStringLiteral("status_posted"), QStringLiteral("status"));
        // Timeline: the flush timer fires at 30 s, the heartbeat at 60 s and again at 120 s. Each
        // advance is followed by polling, so the request it started has arrived before the clock
        // moves on.
        _f->sandbox.clock().advance(30'000);
        QTRY_COMPARE(stand().events.size(), 1);
        _f->sandbox.clock().advance(30'000);
        QTRY_COMPARE(stand().sessions.value(uuid).heartbeats, 1);
        _f->sandbox.clock().advance(60'000);
        QTRY_COMPARE(stand().sessions.value(uuid).heartbeats, 2);
        // The heartbeat and the flush; a request's own time-out counts until its answer is read.
        QTRY_COMPARE(_f->sandbox.clock().pendingTimers(), 2);

        await(_analytics->endSession());
        QVERIFY(!_analytics->isSessionActive());
        QVERIFY(!stand().sessions.value(uuid).open);
        QTRY_COMPARE(_f->sandbox.clock().pendingTimers(), 0);
        // Two more heartbeat periods pass after the end, so a timer left running would raise the
        // count above 2.
        _f->sandbox.clock().advance(120'000);
        await(_f->api->getBots()); // anything started by the advance would have arrived first
        QCOMPARE(requests(QStringLiteral("/analytics/session/heartbeat")), 2);
    }

    void endWithoutASessionSendsNothing()
    {
        // Unlike trackFeature, trackAction starts no session. Without one, neither ending nor
        // flushing sends a request, and the event stays queued.
        _analytics->trackAction(QStringLiteral("call_started"), QStringLiteral("calls"), {{"type", "voice"}});
        await(_analytics->endSession());
        await(_analytics->flush());
        QVERIFY(_f->server.requests().isEmpty());
        QCOMPARE(_analytics->queuedEvents().size(), 1);
    }

    void failedStartKeepsTheIdForFlushes()
    {
        _f->server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1/analytics/session/start"), 503);
        LogCapture log;
        // A refused start does not throw but is logged. The session counts as inactive and no
        // timer runs, yet the id is kept.
        await(_analytics->startSession());
        QVERIFY(log.anyStartsWith(QStringLiteral("ProductAnalytics startSession: ")));
        QVERIFY(!_analytics->isSessionActive());
        QVERIFY(_analytics->sessionUuid().has_value());
        QCOMPARE(_f->sandbox.clock().pendingTimers(), 0);
    }

    void eventMapFieldsAndTime()
    {
        // The clock stands at 05:06:07.089 with an offset of 3,600 seconds from UTC, so the event
        // must be sent as 04:06:07.089Z, with the milliseconds kept.
        _f->sandbox.clock().setNow(QDateTime(QDate(2027, 3, 4), QTime(5, 6, 7, 89), QTimeZone(3600)));
        await(_analytics->startSession());
        _analytics->trackAction(QStringLiteral("call_started"), QStringLiteral("/calls"), {{"type", "video"}, {"session_id", 12}});
        // There is no earlier section to close, so this causes no flush and both events are still
        // queued for the inspection below.
        await(_analytics->trackFeature(QStringLiteral("/chats")));
        QList<QStringList> keys;
        for (const AnalyticsEvent &event : _analytics->queuedEvents()) {
            QStringList names;
            for (const auto &field : event.fields())
                names.append(field.first);
            keys.append(names);
        }
        // The order of the fields is compared too. A field without a value is left out entirely:
        // the view has neither action_key nor properties.
        QCOMPARE(keys, (QList<QStringList>{{"event_name", "feature_key", "action_key", "properties", "occurred_at"},
                                           {"event_name", "feature_key", "occurred_at"}}));
        await(_analytics->flush());
        const QJsonObject sent = stand().events.first().toObject();
        QCOMPARE(sent.value("occurred_at").toString(), QStringLiteral("2027-03-04T04:06:07.089Z"));
        QCOMPARE(sent.value("properties").toObject(), (QJsonObject{{"type", "video"}, {"session_id", 12}}));
        QVERIFY(!stand().events.at(1).toObject().contains("properties"));
    }

    // Each round builds and destroys its own container, like two runs of the program, while the
    // sandbox with its preferences stays. The second service must pick up the stored id, and the
    // server then counts two starts for one session.
    void sameSessionIdInANewContainer()
    {
        QString first;
        for (int run = 0; run < 2; ++run) {
            ProviderContainer container;
            _f->sandbox.install(container);
            // The client is built by hand so that it uses the fixture's environment and secrets,
            // and so talks to this test's server.
            container.overrideWith(apiServiceProvider, [this](ProviderContainer &c) {
                return std::make_unique<ApiService>(_f->env, c.read(clockProvider), _f->sandbox.secrets());
            });
            ProductAnalyticsService &analytics = container.read(productAnalyticsProvider);
            await(analytics.startSession());
            if (run == 0)
                first = analytics.sessionUuid().value_or(QString());
            else
                QCOMPARE(analytics.sessionUuid(), std::optional<QString>(first));
        }
        const auto starts = _f->server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/analytics/session/start"));
        QCOMPARE(starts.size(), 2);
        QCOMPARE(starts.at(1).json().value("session_uuid").toString(), first);
        QCOMPARE(stand().sessions.value(first).starts, 2);
    }

    void actionsReachOnlyAServiceThatExists()
    {
        ProviderContainer container;
        _f->sandbox.install(container);
        container.overrideWith(apiServiceProvider, [this](ProviderContainer &c) {
            return std::make_unique<ApiService>(_f->env, c.read(clockProvider), _f->sandbox.secrets());
        });
        // Reporting an action must not create the service as a side effect. This first one is
        // dropped, which is why the queue holds one event and not two after the second call.
        ProductAnalytics::action(container, QStringLiteral("message_sent"), QStringLiteral("chats"));
        QVERIFY(!container.exists(productAnalyticsProvider));
        ProductAnalyticsService &analytics = container.read(productAnalyticsProvider);
        ProductAnalytics::action(container, QStringLiteral("message_sent"), QStringLiteral("chats"), {{"conversation_id", 3}});
        QCOMPARE(analytics.queuedEvents().size(), 1);
        QCOMPARE(analytics.queuedEvents().first().actionKey, std::optional<QString>(QStringLiteral("message_sent")));
    }

    void disposeClosesTheSessionWithoutWaiting()
    {
        await(_analytics->trackFeature(QStringLiteral("/status")));
        const QString uuid = *_analytics->sessionUuid();
        _f->sandbox.clock().advance(7'000);
        // Not awaited: dispose only starts the requests. It closes the 7-second view, sends it
        // with the opening one still in the queue, and ends the session.
        _analytics->dispose();
        QTRY_VERIFY(!stand().sessions.value(uuid).open);
        QTRY_COMPARE(_f->sandbox.clock().pendingTimers(), 0); // the requests' own time-outs end too
        QCOMPARE(describe(stand().events), (QStringList{"screen_view status", "screen_view status{7s ended=true}"}));
    }

    // The REST client goes down in the same teardown: nothing may be started into it.
    void destroyingSendsNothing()
    {
        await(_analytics->trackFeature(QStringLiteral("/status")));
        // Removes the session start from the record, so that only requests made after this point
        // are counted.
        _f->server.clearRequests();
        // Destroyed without dispose(), with a view still queued and the session still open. Both
        // timers must be gone at once, and neither the view nor a session end may be sent.
        _analytics.reset();
        QCOMPARE(_f->sandbox.clock().pendingTimers(), 0);
        // Serves as a marker: anything the destructor had started would be recorded beside this
        // request and make the count exceed 1.
        await(_f->api->getBots()); // a later request arrives alone
        QCOMPARE(_f->server.requests().size(), 1);
    }
};

CORVESSA_TEST(ProductAnalyticsTest)
#include "tst_product_analytics.moc"
