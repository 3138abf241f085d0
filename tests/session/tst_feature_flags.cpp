/*
 * Tests feature flags from the parsing of a response body, through requests to a local stand
 * server, up to the per-key answer that a provider container gives. Tests that talk to the server
 * load its env text into their sandbox before they build the API service or read the provider, so
 * that requests go there; one test points at a dead local port instead. What the server answers is
 * changed between calls to step the service through success, failure and a cleared cache.
 */
#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "core/feature_flags/feature_flag_service.h"
#include "core/providers/core_providers.h"
#include "stand_server.h"
#include "test_registry.h"
#include "session_test_helpers.h"

#include <QJsonArray>
#include <QTest>

using OptFlags = std::optional<FeatureFlags>;

namespace {

const QString kFlagsPath = QStringLiteral("/api/v1/feature-flags");

// Replaces the server's answer for the flags route. The body is captured by value because the
// handler runs later, when a request comes in. A later call, or failWith() on the same route,
// takes over from this one.
void answerFlags(StandServer &server, const QJsonValue &body)
{
    server.overrideRoute(QStringLiteral("GET"), kFlagsPath, [body](const StandRequest &) { return StandResponse::json(body); });
}

} // namespace

class FeatureFlagsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so route overrides and
    // recorded requests do not carry over.
    void init()
    {
        _server = std::make_unique<StandServer>();
        QVERIFY(_server->start() > 0);
    }
    void cleanup() { _server.reset(); }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<OptFlags>("flags");
        // A listed key counts as on unless it says otherwise; a missing and a null enabled are
        // treated alike.
        QTest::newRow("missing enabled means on") << QByteArray(R"({"data":[{"key":"advanced_ai"}]})") << OptFlags(FeatureFlags{{"advanced_ai", true}});
        QTest::newRow("null enabled means on") << QByteArray(R"({"data":[{"key":"email_chat","enabled":null}]})") << OptFlags(FeatureFlags{{"email_chat", true}});
        QTest::newRow("later duplicate wins")
            << QByteArray(R"({"data":[{"key":"veko_wallet","enabled":true},{"key":"veko_wallet","enabled":false}]})") << OptFlags(FeatureFlags{{"veko_wallet", false}});
        QTest::newRow("keyless, empty key, non-map skipped")
            << QByteArray(R"({"data":[{"enabled":true},{"key":"","enabled":true},7,{"key":"live_broadcast","enabled":true}]})")
            << OptFlags(FeatureFlags{{"live_broadcast", true}});
        QTest::newRow("numeric key as text") << QByteArray(R"({"data":[{"key":5,"enabled":false}]})") << OptFlags(FeatureFlags{{"5", false}});
        QTest::newRow("unknown keys kept") << QByteArray(R"({"data":[{"key":"beta_x","enabled":true}]})") << OptFlags(FeatureFlags{{"beta_x", true}});
        // Without a data list the top-level object itself is read as key to bool: the text "true"
        // and the number 1 are dropped, not converted.
        QTest::newRow("plain map keeps only bools")
            << QByteArray(R"({"channels_enabled":true,"world_feed":"true","advanced_ai":false,"n":1})")
            << OptFlags(FeatureFlags{{"channels_enabled", true}, {"advanced_ai", false}});
        QTest::newRow("null data reads the plain map") << QByteArray(R"({"data":null,"email_chat":true})") << OptFlags(FeatureFlags{{"email_chat", true}});
        // Gives no value at all, which differs from an empty set of flags: for such a body the
        // service answers its last known flags.
        QTest::newRow("not a map") << QByteArray(R"([{"key":"x"}])") << OptFlags();
    }
    void parse()
    {
        QFETCH(QByteArray, body);
        QFETCH(OptFlags, flags);
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        QCOMPARE(FeatureFlagService::parse(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array())), flags);
    }

    // Unlike a list entry such as 7, which is skipped, these shapes make the whole parse throw.
    void badShapesFail_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("data is a map") << QByteArray(R"({"data":{"key":"x"}})");
        QTest::newRow("enabled is text") << QByteArray(R"({"data":[{"key":"x","enabled":"yes"}]})");
    }
    void badShapesFail()
    {
        QFETCH(QByteArray, body);
        QVERIFY_THROWS_EXCEPTION(CorvessaException, FeatureFlagService::parse(QJsonDocument::fromJson(body).object()));
    }

    void asksForTheDesktopPlatform()
    {
        TestSandbox sandbox;
        sandbox.env().loadFromText(_server->envFileText());
        ApiService api(sandbox.env(), sandbox.clock(), sandbox.secrets());
        FeatureFlagService service(api);
        const FeatureFlags flags = await(service.getFeatureFlags());
        // The default is the opposite of the expected value, so a key missing from the answer
        // would fail the check; the next line gets the same effect from the implied false.
        QCOMPARE(flags.value(QStringLiteral("advanced_ai"), true), false);
        QCOMPARE(flags.value(QStringLiteral("email_chat")), true);
        const auto requests = _server->requestsTo(QStringLiteral("GET"), kFlagsPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().query.queryItemValue(QStringLiteral("platform")), QStringLiteral("desktop"));
    }

    void lastKnownFlagsCoverFailuresUntilCleared()
    {
        TestSandbox sandbox;
        sandbox.env().loadFromText(_server->envFileText());
        ApiService api(sandbox.env(), sandbox.clock(), sandbox.secrets());
        FeatureFlagService service(api);
        answerFlags(*_server, QJsonObject{{"data", QJsonArray{QJsonObject{{"key", "live_broadcast"}, {"enabled", true}}}}});
        const FeatureFlags good = await(service.getFeatureFlags());
        QCOMPARE(good, (FeatureFlags{{"live_broadcast", true}}));

        // A body that is not a map answers the last known flags.
        answerFlags(*_server, QJsonArray{1, 2});
        QCOMPARE(await(service.getFeatureFlags()), good);

        // A failure after a success answers the last known flags too, with one log line.
        _server->failWith(QStringLiteral("GET"), kFlagsPath, 500);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^⚠️ Feature flags error \\(this is normal if not authenticated\\): ")));
        QCOMPARE(await(service.getFeatureFlags()), good);

        // A bad shape counts as a failure as well.
        answerFlags(*_server, QJsonObject{{"data", "nope"}});
        QCOMPARE(await(service.getFeatureFlags()), good);

        // With nothing remembered, the same 500 that was covered above now reaches the caller as
        // an ApiException.
        service.clearCache();
        QVERIFY(!service.lastKnownFlags());
        _server->failWith(QStringLiteral("GET"), kFlagsPath, 500);
        QVERIFY(failsWith<ApiException>(awaitFailure(service.getFeatureFlags())));
        answerFlags(*_server, QJsonArray{});
        QCOMPARE(await(service.getFeatureFlags()), FeatureFlags());
    }

    void featureEnabledFollowsTheProvider()
    {
        TestSandbox sandbox;
        sandbox.env().loadFromText(_server->envFileText());
        ProviderContainer c;
        sandbox.install(c);
        answerFlags(*_server, QJsonObject{{"data", QJsonArray{QJsonObject{{"key", "world_feed"}, {"enabled", false}},
                                                                QJsonObject{{"key", "advanced_ai"}, {"enabled", true}}}}});
        // While loading: only the world feed.
        QVERIFY(featureEnabled(c, QStringLiteral("world_feed")));
        QVERIFY(!featureEnabled(c, QStringLiteral("advanced_ai")));
        // The answer can only be taken in once the event loop runs, which this wait does, so the
        // loading checks must stay above it.
        QTRY_VERIFY(!c.read(featureFlagsProvider).value().isLoading());
        QVERIFY(featureEnabled(c, QStringLiteral("advanced_ai")));
        QVERIFY(featureEnabled(c, QStringLiteral("world_feed"))); // even when the service disabled it
        QVERIFY(!featureEnabled(c, QStringLiteral("email_chat"))); // absent
    }

    void noNetworkAtFirstUseDisablesAllButTheWorldFeed()
    {
        TestSandbox sandbox;
        // No server is expected on this port, so the first load ends in an error with no earlier
        // flags to fall back on.
        sandbox.env().loadFromText(QStringLiteral("API_BASE_URL=http://127.0.0.1:1/api/v1"));
        ProviderContainer c;
        sandbox.install(c);
        c.read(featureFlagsProvider);
        QTRY_VERIFY(c.read(featureFlagsProvider).value().hasError());
        for (const char *key : {"live_broadcast", "veko_wallet", "advanced_ai", "email_chat", "channels_enabled"})
            QVERIFY2(!featureEnabled(c, QString::fromLatin1(key)), key);
        QVERIFY(featureEnabled(c, QStringLiteral("world_feed")));
    }

    void bypass_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<bool>("bypassed");
        QTest::newRow("TRUE in capitals") << "FEATURE_FLAGS_BYPASS=TRUE" << true;
        QTest::newRow("second key, 1") << "CORVESSA_BYPASS_FEATURE_FLAGS=1" << true;
        QTest::newRow("yes is not true") << "FEATURE_FLAGS_BYPASS=yes" << false;
        QTest::newRow("absent") << "" << false;
    }
    void bypass()
    {
        QFETCH(QString, env);
        QFETCH(bool, bypassed);
        TestSandbox sandbox;
        // The row's setting is appended directly, so it only forms a line of its own if the
        // server's text ends with a line break.
        sandbox.env().loadFromText(_server->envFileText() + env);
        QCOMPARE(featureFlagsClientBypassAll(sandbox.env()), bypassed);
        ProviderContainer c;
        sandbox.install(c);
        // The delay keeps the provider loading, so the result comes from the bypass alone: true
        // with it, and false for veko_wallet without it.
        _server->delay(QStringLiteral("GET"), kFlagsPath, 5000);
        // Before the first answer has arrived.
        QCOMPARE(featureEnabled(c, QStringLiteral("veko_wallet")), bypassed);
    }

    void refreshReloadsTheProvider()
    {
        TestSandbox sandbox;
        sandbox.env().loadFromText(_server->envFileText());
        ProviderContainer c;
        sandbox.install(c);
        c.read(featureFlagsProvider);
        QTRY_VERIFY(!c.read(featureFlagsProvider).value().isLoading());
        // The server's stock answer has advanced_ai off, so the later true can only come from the
        // refresh.
        QVERIFY(!featureEnabled(c, QStringLiteral("advanced_ai")));
        answerFlags(*_server, QJsonObject{{"advanced_ai", true}});
        const FeatureFlags fresh = await(refreshFeatureFlags(c));
        QCOMPARE(fresh, (FeatureFlags{{"advanced_ai", true}}));
        // Shows that the refresh also replaced the provider's value and did not just return the
        // new flags.
        QVERIFY(featureEnabled(c, QStringLiteral("advanced_ai")));
    }

    void closedWhileAsking()
    {
        TestSandbox sandbox;
        sandbox.env().loadFromText(_server->envFileText());
        ApiService api(sandbox.env(), sandbox.clock(), sandbox.secrets());
        // Held by pointer so that it can be destroyed in mid-request, while the ApiService it was
        // built on lives on.
        auto service = std::make_unique<FeatureFlagService>(api);
        _server->delay(QStringLiteral("GET"), kFlagsPath, 200);
        const auto pending = startPending(service->getFeatureFlags());
        // Waiting until the server has seen the request puts the reset inside the 200 ms delay.
        // The pending call must then still finish, and without an exception.
        QTRY_COMPARE(_server->requestsTo(QStringLiteral("GET"), kFlagsPath).size(), 1);
        service.reset();
        QTRY_VERIFY(pending->done);
        QVERIFY(!pending->failure);
    }

private:
    std::unique_ptr<StandServer> _server;
};

CORVESSA_TEST(FeatureFlagsTest)
#include "tst_feature_flags.moc"
