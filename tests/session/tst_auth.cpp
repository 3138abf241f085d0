#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "core/feature_flags/feature_flag_service.h"
#include "core/providers/core_providers.h"
#include "core/session/account_scope.h"
#include "core/session/current_user_provider.h"
#include "core/session/session_hook.h"
#include "core/session/session_keys.h"
#include "features/auth/auth_notifier.h"
#include "log_capture.h"
#include "stand_server.h"
#include "test_registry.h"
#include "session_test_helpers.h"

#include <QTest>

using OptId = std::optional<qint64>;
using OptText = std::optional<QString>;

namespace {

const QString kMe = QStringLiteral("/api/v1/me");
const QString kDemoCode = QStringLiteral("739215");

// A stand-in service, isolated stores and a container whose bootstrap and account closers only
// record what they saw.
struct AuthFixture {
    // Members are destroyed in reverse order, so the container and the notifier in it are gone
    // before the stores and the server they use.
    StandServer server{StandOptions{.demoCode = kDemoCode}};
    TestSandbox sandbox;
    ProviderContainer container;
    QObject closerOwner;
    QList<OptId> bootstrapUserIds;      // "user_id" when each bootstrap ran
    QList<OptText> bootstrapPendingTokens; // the client's one-shot token at that moment
    QList<OptText> tokensAtClose;         // the stored token when each account close ran

    AuthFixture()
    {
        // All of this happens before a test reads the notifier, so that what it takes from the
        // environment and the stores when it is built already belongs to the test.
        server.start();
        sandbox.env().loadFromText(server.envFileText());
        sandbox.install(container);
        // Takes the place of the real start-up work after a sign-in. It records the user id and
        // the client's token at that moment, so a bootstrap that ran before either was set shows
        // up as an empty or wrong entry.
        container.read(bootstrapAfterAuthProvider).install([this]() -> QCoro::Task<> {
            bootstrapUserIds << sandbox.prefs().getInt(SessionKeys::userId);
            bootstrapPendingTokens << api().pendingAuthToken;
            co_return;
        });
        // Records the token that is in the store while the old account is being closed. Comparing
        // it with the new token shows which of the two steps came first.
        container.read(accountScopeProvider).addCloser(&closerOwner, [this]() -> QCoro::Task<> {
            tokensAtClose << sandbox.secrets().values().value(SessionKeys::authToken);
            co_return;
        });
    }

    ApiService &api() { return container.read(apiServiceProvider); }
    // The first call builds the notifier, which starts checking the stored token by itself. Token,
    // preferences and server routes that this check should meet must be set before it.
    AuthNotifier &auth() { return container.read(authProvider); }
    // Gives a copy, and expects the id to exist in the server's world.
    StandWorld::User user(qint64 id) { return *server.world().userById(id); }
    // Changes the store alone. A notifier that already exists learns of it through
    // refreshTokenFromStorage().
    void storeToken(const QString &token) { await(sandbox.secrets().write(SessionKeys::authToken, token)); }
    // Keeps a missing key (nullopt) apart from a stored empty text, which value() alone could not
    // do.
    [[nodiscard]] OptText secret(const QString &key) { return sandbox.secrets().values().contains(key) ? OptText(sandbox.secrets().values().value(key)) : std::nullopt; }
    int meRequests() const { return static_cast<int>(server.requestsTo(QStringLiteral("GET"), kMe).size()); }
};

} // namespace

// Tests that talk to the server build their own AuthFixture, so they start with empty stores and
// an empty request list.
class AuthTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noStoredTokenIsSignedOutWithoutARequest()
    {
        AuthFixture f;
        AuthNotifier &auth = f.auth();
        await(auth.checkAuthStatus());
        QCOMPARE(auth.value(), AuthState{});
        // Without a token there is nothing to ask, so a signed-out start sends no request at all.
        QCOMPARE(f.server.requests().size(), 0);
        QVERIFY(f.bootstrapUserIds.isEmpty());
    }

    // An answer of 401, 204 or an empty 200 ends the session and removes both token and user id.
    // Any other trouble in these rows, from 403 to a dropped connection, says nothing certain
    // about the token, so the user stays signed in. The bootstrap needs a user id, either from the
    // answer or stored earlier: "500 with user id" runs it once with 9, "500 without user id" not
    // at all.
    void storedLoginCheck_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("userIdStored");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<OptId>("userId");
        QTest::addColumn<int>("bootstraps");
        QTest::newRow("200 with id 42") << "id42" << false << true << OptId(42) << 1;
        // The answer's id wins over the stored one: 9 is replaced by 42 before the bootstrap runs.
        QTest::newRow("200 with id 42 over an old id") << "id42" << true << true << OptId(42) << 1;
        QTest::newRow("204") << "204" << true << false << OptId() << 0;
        QTest::newRow("200 with empty body") << "empty" << true << false << OptId() << 0;
        QTest::newRow("401") << "401" << true << false << OptId() << 0;
        QTest::newRow("403 with user id") << "403" << true << true << OptId(9) << 1;
        QTest::newRow("403 without user id") << "403" << false << true << OptId() << 0;
        QTest::newRow("404 with user id") << "404" << true << true << OptId(9) << 1;
        QTest::newRow("500 with user id") << "500" << true << true << OptId(9) << 1;
        QTest::newRow("500 without user id") << "500" << false << true << OptId() << 0;
        QTest::newRow("no connection with user id") << "drop" << true << true << OptId(9) << 1;
        QTest::newRow("no connection without user id") << "drop" << false << true << OptId() << 0;
        // An id sent as the text "42" is not read as a number. The check then counts as failed but
        // not as a refusal, so the token and the stored 9 remain.
        QTest::newRow("id as text with user id") << "id-text" << true << true << OptId(9) << 1;
        QTest::newRow("id as text without user id") << "id-text" << false << true << OptId() << 0;
    }
    void storedLoginCheck()
    {
        QFETCH(QString, answer);
        QFETCH(bool, userIdStored);
        QFETCH(bool, signedIn);
        QFETCH(OptId, userId);
        QFETCH(int, bootstraps);
        AuthFixture f;
        f.storeToken(QStringLiteral("stored-token"));
        if (userIdStored)
            f.sandbox.prefs().setInt(SessionKeys::userId, 9);
        const QString get = QStringLiteral("GET");
        if (answer == QLatin1String("id42"))
            f.server.overrideRoute(get, kMe, [](const StandRequest &) { return StandResponse::json(QJsonObject{{"id", 42}, {"name", "Ann"}}); });
        else if (answer == QLatin1String("id-text"))
            f.server.overrideRoute(get, kMe, [](const StandRequest &) { return StandResponse::json(QJsonObject{{"id", "42"}}); });
        else if (answer == QLatin1String("204"))
            f.server.overrideRoute(get, kMe, [](const StandRequest &) { return StandResponse::empty(204); });
        else if (answer == QLatin1String("empty"))
            f.server.overrideRoute(get, kMe, [](const StandRequest &) { return StandResponse::empty(200); });
        else if (answer == QLatin1String("drop"))
            f.server.dropConnection(get, kMe);
        else
            f.server.failWith(get, kMe, answer.toInt(), QJsonObject{{"message", "nope"}});

        // Comes after the routes are set, because building the notifier already sends the request.
        AuthNotifier &auth = f.auth();
        await(auth.checkAuthStatus());
        QCOMPARE(auth.value().isSignedIn(), signedIn);
        if (signedIn)
            QCOMPARE(auth.value().token, OptText(QStringLiteral("stored-token")));
        // Token and state have to agree: a refused token is deleted, and a kept one is still there
        // for the next start.
        QCOMPARE(f.secret(SessionKeys::authToken).has_value(), signedIn);
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::userId), userId);
        QCOMPARE(f.bootstrapUserIds.size(), bootstraps);
        QVERIFY(!auth.value().isLoading);
        // A GET whose connection drops is sent once more by the network stack itself.
        QCOMPARE(f.meRequests(), answer == QLatin1String("drop") ? 2 : 1);
    }

    void checkLogLines_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("401") << 401 << "⚠️ Token is invalid (401): ";
        QTest::newRow("500") << 500 << "⚠️ Token validation failed (network error, keeping token): ";
    }
    void checkLogLines()
    {
        QFETCH(int, status);
        QFETCH(QString, prefix);
        AuthFixture f;
        f.storeToken(QStringLiteral("stored-token"));
        f.server.failWith(QStringLiteral("GET"), kMe, status);
        // ignoreMessage() is the real check here, since Qt Test fails when the announced message
        // does not arrive. It has to be set before the call. The prefix is escaped for its
        // parentheses and tied to the start of the line; the error text after it is left open.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(prefix)));
        await(f.auth().checkAuthStatus());
    }

    void storedTokenCountsAsSignedInBeforeTheCheckAnswers()
    {
        AuthFixture f;
        const QString token = f.server.world().issueToken(1);
        f.storeToken(token);
        // Holds the answer back for 300 ms, so there is a time in which the token is known but not
        // yet confirmed.
        f.server.delay(QStringLiteral("GET"), kMe, 300);
        AuthNotifier &auth = f.auth();
        QTRY_VERIFY(auth.value().isSignedIn());
        // The state may already say signed in, but the bootstrap has to wait until the answer
        // tells which user this is.
        QVERIFY(f.bootstrapUserIds.isEmpty());
        await(auth.checkAuthStatus());
        QCOMPARE(f.bootstrapUserIds, (QList<OptId>{OptId(1)}));
        QCOMPARE(f.sandbox.prefs().getString(SessionKeys::userPhone), OptText(f.user(1).phone));
    }

    void twoCallersAtStartShareOneCheck()
    {
        AuthFixture f;
        f.storeToken(f.server.world().issueToken(2));
        // Keeps the first check running while the other callers arrive; with an instant answer
        // they might not overlap.
        f.server.delay(QStringLiteral("GET"), kMe, 100);
        AuthNotifier &auth = f.auth(); // starts the check by itself
        // Both calls are made before either is awaited, and QCoro tasks start running when called,
        // so they overlap. The lambda is a named local because a coroutine reads its captures from
        // the lambda object, which has to live until the task has ended.
        auto rootView = [&]() -> QCoro::Task<> {
            auto a = auth.checkAuthStatus();
            auto b = auth.checkAuthStatus();
            co_await std::move(a);
            co_await std::move(b);
        };
        await(rootView());
        await(auth.checkAuthStatus()); // a late caller of the same start joins the finished check
        // One request for four interested parties: the notifier's own start, the two overlapping
        // callers and the late one.
        QCOMPARE(f.meRequests(), 1);
        QCOMPARE(f.bootstrapUserIds, (QList<OptId>{OptId(2)}));
    }

    void phoneThenCodeSignsIn()
    {
        AuthFixture f;
        // The test begins with the remains of another account, which the sign-in has to replace
        // completely.
        f.storeToken(QStringLiteral("old-token"));
        f.sandbox.prefs().setInt(SessionKeys::userId, 77);
        f.sandbox.prefs().setString(SessionKeys::userPhone, QStringLiteral("+15559999999"));
        f.server.failWith(QStringLiteral("GET"), kMe, 401);
        AuthNotifier &auth = f.auth();
        await(auth.checkAuthStatus()); // the old token is turned down: signed out
        // Removes the 401 so that the profile request at the end is answered normally, and empties
        // the request list so that the count of verify calls starts at zero.
        f.server.clearOverrides();
        f.server.clearRequests();

        const QString phone = QStringLiteral("0201234567");
        // Filled inside the server's handler, at the moment the phone request arrives. Looking
        // after the call would not show whether the old token was removed before or after the
        // request went out.
        OptText tokenWhenAsked;
        OptId userIdWhenAsked;
        f.server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/v1/auth/phone"), [&](const StandRequest &r) {
            tokenWhenAsked = f.secret(SessionKeys::authToken);
            userIdWhenAsked = f.sandbox.prefs().getInt(SessionKeys::userId);
            return StandResponse::json(QJsonObject{{"message", "sent"}, {"phone", r.json().value("phone")}});
        });
        // The refused check has already emptied the stores, so stale values are put back. Only
        // then does the test show that loginWithPhone() clears them itself.
        f.storeToken(QStringLiteral("stale"));
        f.sandbox.prefs().setInt(SessionKeys::userId, 5);
        await(auth.loginWithPhone(phone));
        QVERIFY(!tokenWhenAsked);
        QVERIFY(!userIdWhenAsked);
        QCOMPARE(auth.value(), AuthState{});
        // A start from here shows the sign-in screen first.
        QCOMPARE(f.sandbox.prefs().getBool(SessionKeys::hasSavedSession), std::optional<bool>(false));

        await(auth.verifyOtp(phone, kDemoCode));
        const auto verify = f.server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/auth/verify"));
        QCOMPARE(verify.size(), 1);
        const QJsonObject sent = verify.first().json();
        QCOMPARE(sent.value("phone").toString(), phone);
        QCOMPARE(sent.value("code").toString(), kDemoCode);
        QCOMPARE(sent.value("device_type").toString(), QStringLiteral("desktop"));
        // The id sent to the server has to be the one kept in the preferences, so that later
        // sign-ins come from the same device.
        QCOMPARE(sent.value("device_id").toString(), *f.sandbox.prefs().getString(SessionKeys::deviceId));

        const OptText token = f.secret(SessionKeys::authToken);
        QVERIFY(token && !token->isEmpty());
        QCOMPARE(auth.value(), (AuthState{false, token, std::nullopt}));
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::userId), OptId(3));
        QCOMPARE(f.sandbox.prefs().getString(SessionKeys::userPhone), OptText(phone));
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::currentAccountId), OptId(3));
        QCOMPARE(f.sandbox.prefs().getBool(SessionKeys::hasSavedSession), std::optional<bool>(true)); // the chats first
        // The bootstrap saw id 3, so the user was stored before it ran.
        QCOMPARE(f.bootstrapUserIds, (QList<OptId>{OptId(3)}));
        // The client already held the new token when the bootstrap began, so requests made there
        // can be signed with it.
        QCOMPARE(f.bootstrapPendingTokens, (QList<OptText>{token}));
        // The old account was closed before the new token was stored.
        QVERIFY(!f.tokensAtClose.isEmpty());
        // If the new token had been stored first, the closer would have recorded it here and the
        // old account would have been closed with the new account's token.
        QVERIFY(f.tokensAtClose.last() != token);

        // The next request is signed with the new session.
        f.container.read(currentUserProvider);
        QTRY_VERIFY(!f.container.read(currentUserProvider).value().isLoading());
        QCOMPARE(f.container.read(currentUserProvider).value().data->id, qint64(3));
    }

    void failedRequestsBecomeErrorTexts_data()
    {
        // The step selects which of the two calls is made and which route is overridden. A status
        // of 0 leaves the route alone, so the server itself turns down the wrong code.
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("429 with message") << "phone" << 429 << QByteArray(R"({"message":"Slow down"})") << "Slow down";
        // With an empty body there is no message to show, so a fixed text for too many attempts is
        // used.
        QTest::newRow("429 empty body") << "phone" << 429 << QByteArray() << "Too many OTP requests. Please wait a few minutes before trying again.";
        QTest::newRow("422 message") << "phone" << 422 << QByteArray(R"({"message":"The phone field is required."})") << "The phone field is required.";
        QTest::newRow("wrong code") << "verify" << 0 << QByteArray() << "Invalid verification code";
        // The body's "x" does not appear: for a 500 the fixed text wins, while 429 and 422 show
        // the server's own message.
        QTest::newRow("verify 500") << "verify" << 500 << QByteArray(R"({"message":"x"})") << "Server error. Please try again later.";
    }
    void failedRequestsBecomeErrorTexts()
    {
        QFETCH(QString, step);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        AuthFixture f;
        AuthNotifier &auth = f.auth();
        // Lets the check begun by the notifier finish first, so that it cannot overwrite the error
        // state expected below.
        await(auth.checkAuthStatus());
        const QString path = step == QLatin1String("phone") ? QStringLiteral("/api/v1/auth/phone") : QStringLiteral("/api/v1/auth/verify");
        // The body is set by hand because the rows need raw bytes, including none at all.
        if (status != 0)
            f.server.overrideRoute(QStringLiteral("POST"), path, [status, body](const StandRequest &) {
                StandResponse r = StandResponse::empty(status);
                r.body = body;
                return r;
            });
        if (step == QLatin1String("phone"))
            await(auth.loginWithPhone(QStringLiteral("0241234567")));
        else
            await(auth.verifyOtp(QStringLiteral("0241234567"), QStringLiteral("000000")));
        // Both calls return normally after a failure and leave the text in the state: not loading,
        // no token, an error. A caller therefore has to read the state and not wait for an
        // exception.
        QCOMPARE(auth.value(), (AuthState{false, std::nullopt, error}));
        QVERIFY(f.bootstrapUserIds.isEmpty());
    }

    // The columns after the body hold what has to be stored afterwards. An empty optional means
    // the key is gone, and a value from the earlier account means it was left untouched.
    void completion_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<OptText>("token");
        QTest::addColumn<OptId>("userId");
        QTest::addColumn<OptText>("phone");
        QTest::addColumn<OptId>("accountId");
        QTest::addColumn<OptText>("error");
        // In the first row the token lies under "data", the phone loses the spaces around it, and
        // the account id "3" is accepted although it is text.
        QTest::addColumn<bool>("throws");
        // Before each row: user_id 99, user_phone "+1000", current_account_id 5 from an earlier account.
        QTest::newRow("token, user and account in data")
            << QByteArray(R"({"data":{"token":"T1","user":{"id":7,"phone":" +15550000007 "},"account_id":"3"}})") << OptText("T1") << OptId(7)
            << OptText("+15550000007") << OptId(3) << OptText() << false;
        // A "token" that is present but empty settles the matter: "access_token" is not tried, and
        // the earlier account's values stay.
        QTest::newRow("empty token ends the chain") << QByteArray(R"({"token":"","access_token":"T2"})") << OptText() << OptId(99)
                                                    << OptText("+1000") << OptId(5) << OptText("No token received") << false;
        // 8.9 is cut to 8. The answer has no phone, so the old one is removed and not left beside
        // the new user, while the account id stays 5 because none was sent.
        QTest::newRow("access token, fractional id truncated") << QByteArray(R"({"access_token":"T3","user":{"id":8.9}})") << OptText("T3") << OptId(8)
                                                               << OptText() << OptId(5) << OptText() << false;
        // The sign-in succeeds without a user, but id 99 and its phone are removed, as they belong
        // to the earlier account.
        QTest::newRow("token without user") << QByteArray(R"({"token":"T4"})") << OptText("T4") << OptId() << OptText() << OptId(5) << OptText() << false;
        // Without a user id neither the phone "+1" nor account 4 is stored; the account stays 5.
        QTest::newRow("user without id stores no account")
            << QByteArray(R"({"token":"T5","user":{"phone":"+1"},"account_id":4})") << OptText("T5") << OptId() << OptText() << OptId(5) << OptText() << false;
        // "x" cannot be read as a number. This does not spoil the sign-in, and the account keeps
        // its 5.
        QTest::newRow("account id not a number") << QByteArray(R"({"token":"T6","user":{"id":6},"account_id":"x"})") << OptText("T6") << OptId(6)
                                                 << OptText() << OptId(5) << OptText() << false;
        QTest::newRow("body not a map") << QByteArray(R"([1])") << OptText() << OptId(99) << OptText("+1000") << OptId(5)
                                        << OptText("No token received") << false;
        // A number as token is an error and not a missing token: the call throws and the state
        // also carries the text, with nothing in the stores changed.
        QTest::newRow("token not text") << QByteArray(R"({"token":12})") << OptText() << OptId(99) << OptText("+1000") << OptId(5)
                                        << OptText("The sign-in answer's token is not text") << true;
    }
    void completion()
    {
        QFETCH(QByteArray, body);
        QFETCH(OptText, token);
        QFETCH(OptId, userId);
        QFETCH(OptText, phone);
        QFETCH(OptId, accountId);
        QFETCH(OptText, error);
        QFETCH(bool, throws);
        AuthFixture f;
        AuthNotifier &auth = f.auth();
        await(auth.checkAuthStatus());
        // Written after the check has finished, so the expected remains come from
        // completeAuthFromResponse() alone.
        f.sandbox.prefs().setInt(SessionKeys::userId, 99);
        f.sandbox.prefs().setString(SessionKeys::userPhone, QStringLiteral("+1000"));
        f.sandbox.prefs().setInt(SessionKeys::currentAccountId, 5);
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        const QJsonValue json = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        // Goes through awaitFailure() because a plain await() does not return when the task
        // throws. For a row that succeeds the failure is null, which failsWith() reports as false.
        QCOMPARE(failsWith<CorvessaException>(awaitFailure(auth.completeAuthFromResponse(json))), throws);
        QCOMPARE(auth.value(), (AuthState{false, token, error}));
        QCOMPARE(f.secret(SessionKeys::authToken), token);
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::userId), userId);
        QCOMPARE(f.sandbox.prefs().getString(SessionKeys::userPhone), phone);
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::currentAccountId), accountId);
        // The bootstrap runs once when a token was accepted and not at all otherwise, even if that
        // token came without a user.
        QCOMPARE(f.bootstrapUserIds.size(), token ? 1 : 0);
    }

    void failedCompletionKeepsTheStoredToken()
    {
        AuthFixture f;
        AuthNotifier &auth = f.auth();
        await(auth.checkAuthStatus());
        // The token is valid but the user's id is text, so completion fails halfway, after the
        // token has been written.
        QVERIFY(failsWith<CorvessaException>(awaitFailure(auth.completeAuthFromResponse(QJsonObject{{"token", "T7"}, {"user", QJsonObject{{"id", "7"}}}}))));
        // The token is not rolled back: it stays in the store while the state shows an error and
        // nobody signed in.
        QCOMPARE(f.secret(SessionKeys::authToken), OptText("T7"));
        QVERIFY(!auth.value().isSignedIn());
        QVERIFY(auth.value().error);
        QVERIFY(f.bootstrapUserIds.isEmpty());
    }

    void logoutRemovesExactlyTheSessionKeysAndTheLegacyTerms()
    {
        AuthFixture f;
        f.storeToken(f.server.world().issueToken(1));
        // Belongs to the installation and not to the account, so it has to survive the sign-out
        // along with the device id and the theme.
        await(f.sandbox.secrets().write(SessionKeys::installationId, QStringLiteral("install-1")));
        Preferences &prefs = f.sandbox.prefs();
        prefs.setString(SessionKeys::deviceId, QStringLiteral("desktop_box"));
        prefs.setString(QStringLiteral("theme_mode"), QStringLiteral("dark"));
        // An acceptance of the wallet terms for the whole device, from an older version.
        prefs.setBool(QStringLiteral("veko_wallet_terms_accepted_v1"), true);
        AuthNotifier &auth = f.auth();
        await(auth.checkAuthStatus());
        prefs.setInt(SessionKeys::currentAccountId, 1);
        // Makes sure that both keys exist beforehand; otherwise their absence later would prove
        // nothing.
        QVERIFY(prefs.getInt(SessionKeys::userId) && prefs.getString(SessionKeys::userPhone));
        auto &flags = f.container.read(featureFlagServiceProvider);
        await(flags.getFeatureFlags());
        // The flags have to be cached first, so that the empty value at the end shows that the
        // sign-out dropped them.
        QVERIFY(flags.lastKnownFlags());
        // Realtime already gone: its closer fails; the sign-out still completes.
        f.container.read(accountScopeProvider).addCloser(&f.closerOwner, []() -> QCoro::Task<> {
            throw CorvessaException(QStringLiteral("not connected"));
            // Not reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the call itself instead of travelling inside the returned task.
            co_return;
        });
        // The list may already hold entries from the sign-in, so the sign-out is measured as one
        // more than before.
        const int closesBefore = static_cast<int>(f.tokensAtClose.size());
        QTest::ignoreMessage(QtDebugMsg, "⚠️ Logout realtime cleanup: not connected");
        await(auth.logout());
        QCOMPARE(auth.value(), AuthState{});
        // The fixture's closer ran once in spite of the failing one beside it.
        QCOMPARE(f.tokensAtClose.size(), closesBefore + 1);
        QVERIFY(!f.secret(SessionKeys::authToken));
        QCOMPARE(f.secret(SessionKeys::installationId), OptText("install-1"));
        // The three that remain are the saved-session mark, the device id and the theme. Counting
        // them also proves that the user keys, the account id and the old terms entry are gone.
        QCOMPARE(prefs.keys().size(), 3);
        QCOMPARE(prefs.getBool(SessionKeys::hasSavedSession), std::optional<bool>(false)); // the sign-in screen first
        QCOMPARE(prefs.getString(SessionKeys::deviceId), OptText("desktop_box"));
        QCOMPARE(prefs.getString(QStringLiteral("theme_mode")), OptText("dark"));
        QVERIFY(!flags.lastKnownFlags());
    }

    void switchClosesTheOldAccountAndWaitsForMe()
    {
        AuthFixture f;
        f.storeToken(f.server.world().issueToken(1));
        AuthNotifier &auth = f.auth();
        await(auth.checkAuthStatus());
        QCOMPARE(f.bootstrapUserIds, (QList<OptId>{OptId(1)}));
        const QString userOneToken = *f.secret(SessionKeys::authToken);
        auto &user = f.container.read(currentUserProvider);
        QTRY_VERIFY(!user.value().isLoading());
        // Turns null when the container destroys the cached profile, which shows that it was
        // dropped and not merely refreshed.
        QPointer<FutureCell<UserProfile>> cachedUser(&user);

        // The switcher stored user 2's token; the service cannot be reached.
        const QString userTwoToken = f.server.world().issueToken(2);
        f.storeToken(userTwoToken);
        f.sandbox.prefs().setInt(SessionKeys::currentAccountId, 2);
        // With the service out of reach the switch cannot learn who the new user is. This is the
        // moment when data of both accounts could mix.
        f.server.dropConnection(QStringLiteral("GET"), kMe);
        await(auth.refreshTokenFromStorage());
        QCOMPARE(f.tokensAtClose.last(), OptText(userTwoToken)); // closed before anything used it
        QVERIFY(cachedUser.isNull());                            // the old profile is gone
        // A failed connection is no refusal, so the new token stays in force.
        QCOMPARE(auth.value().token, OptText(userTwoToken));
        // User 1's id and phone are removed even though no replacement is known yet, so nothing
        // pairs them with user 2's token.
        QVERIFY(!f.sandbox.prefs().getInt(SessionKeys::userId));
        QVERIFY(!f.sandbox.prefs().getString(SessionKeys::userPhone));
        QCOMPARE(f.bootstrapUserIds.size(), 1); // never for user 1 with user 2's token

        f.server.clearOverrides();
        // A second refresh with the service back finishes the switch: id and phone are stored and
        // the bootstrap runs for user 2.
        await(auth.refreshTokenFromStorage());
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::userId), OptId(2));
        QCOMPARE(f.sandbox.prefs().getString(SessionKeys::userPhone), OptText(f.user(2).phone));
        QCOMPARE(f.bootstrapUserIds, (QList<OptId>{OptId(1), OptId(2)}));
        // Guards the checks above: with equal tokens they could not tell one account from the
        // other.
        QVERIFY(userOneToken != userTwoToken);
    }

    void aCheckOvertakenByASwitchChangesNothing()
    {
        AuthFixture f;
        f.storeToken(f.server.world().issueToken(1));
        // Slows both checks by 200 ms, so the one for user 1 is still open when the switch begins.
        f.server.delay(QStringLiteral("GET"), kMe, 200);
        AuthNotifier &auth = f.auth(); // user 1's check is under way
        f.storeToken(f.server.world().issueToken(2));
        await(auth.refreshTokenFromStorage());
        // Both requests have to reach the server; if the first had not been sent, there would be
        // no late answer to ignore.
        QTRY_COMPARE(f.meRequests(), 2);
        QTest::qWait(300); // let the overtaken answer for user 1 arrive too
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::userId), OptId(2));
        // The answer for user 1 arrives after the switch and must neither run the bootstrap nor
        // overwrite the stored id.
        QCOMPARE(f.bootstrapUserIds, (QList<OptId>{OptId(2)}));
        QCOMPARE(auth.value().token, f.secret(SessionKeys::authToken));
    }

    void noSecretReachesTheLog()
    {
        // Created before the fixture, so messages from its setup are captured too.
        LogCapture log;
        AuthFixture f;
        AuthNotifier &auth = f.auth();
        await(auth.checkAuthStatus());
        await(auth.loginWithPhone(QStringLiteral("0241234567")));
        await(auth.verifyOtp(QStringLiteral("0241234567"), QStringLiteral("111111"))); // wrong code
        await(auth.verifyOtp(QStringLiteral("0241234567"), kDemoCode));
        const QString token = *f.secret(SessionKeys::authToken);
        await(auth.refreshTokenFromStorage());
        // A refused token takes its own path with its own log line, so it is part of the search.
        f.server.failWith(QStringLiteral("GET"), kMe, 401);
        await(auth.refreshTokenFromStorage());
        QVERIFY(!auth.value().isSignedIn());
        // An empty capture would make the searches below pass without proving anything.
        QVERIFY(!log.lines().isEmpty());
        QVERIFY(!log.mentions(token));
        QVERIFY(!log.mentions(kDemoCode) && !log.mentions(QStringLiteral("111111")));
    }

    void formatError_data()
    {
        using K = ApiException::Kind;
        const QString base = QStringLiteral("http://h/api/v1");
        // An exception_ptr can hold any exception type, so client errors and others share one
        // table.
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("text");
        // The request path is the same for each error built here, which is why the redirect and
        // 404 texts end in /auth/phone.
        auto api = [](K kind, QString message, std::optional<int> status = std::nullopt, QJsonValue body = {}, QHash<QByteArray, QByteArray> headers = {}) {
            return std::make_exception_ptr(ApiException(kind, std::move(message), QStringLiteral("/auth/phone"), status, std::move(body), std::move(headers)));
        };
        QTest::newRow("not from the client") << std::make_exception_ptr(CorvessaException(QStringLiteral("disk full"))) << "disk full";
        QTest::newRow("connect timeout") << api(K::ConnectionTimeout, "t") << "Connection timeout. The server at " + base + " is not responding.";
        QTest::newRow("receive timeout") << api(K::ReceiveTimeout, "t") << "Connection timeout. The server at " + base + " is not responding.";
        // The text names the server address and leaves out the client's own "refused".
        QTest::newRow("connection error") << api(K::ConnectionError, "refused") << "Cannot connect to server at " + base;
        QTest::newRow("send timeout") << api(K::SendTimeout, "slow upload") << "Network error: slow upload";
        // An empty message would leave the sentence unfinished, so "Unknown error" takes its
        // place.
        QTest::newRow("cancelled, no message") << api(K::Cancelled, "") << "Network error: Unknown error";
        QTest::newRow("bad certificate") << api(K::BadCertificate, "self-signed") << "Network error: self-signed";
        QTest::newRow("302") << api(K::BadResponse, "r", 302, {}, {{"location", "https://elsewhere/x"}})
                             << "Redirect error (302). The server redirected to: https://elsewhere/x\nCurrent API URL: " + base
                                    + "/auth/phone\nPlease check API_BASE_URL in .env file.";
        // The target comes from the location header, and without one the text says "unknown".
        QTest::newRow("301 without location") << api(K::BadResponse, "r", 301)
                                              << "Redirect error (301). The server redirected to: unknown\nCurrent API URL: " + base
                                                     + "/auth/phone\nPlease check API_BASE_URL in .env file.";
        // The body's message is ignored for a 404; the full address is shown instead, as it tells
        // which endpoint is absent.
        QTest::newRow("404") << api(K::BadResponse, "nf", 404, QJsonObject{{"message", "x"}}) << "Endpoint not found at " + base + "/auth/phone";
        QTest::newRow("429 message") << api(K::BadResponse, "m", 429, QJsonObject{{"message", "Wait"}}) << "Wait";
        // A body that is plain text serves as the message itself, without a "message" field.
        QTest::newRow("429 text body") << api(K::BadResponse, "m", 429, QStringLiteral("Too fast")) << "Too fast";
        QTest::newRow("429 no body") << api(K::BadResponse, "m", 429) << "Too many OTP requests. Please wait a few minutes before trying again.";
        // The body's message is hidden for a 500. This does not hold for all server errors: the
        // 503 row below shows its text.
        QTest::newRow("500") << api(K::BadResponse, "m", 500, QJsonObject{{"message", "x"}}) << "Server error. Please try again later.";
        QTest::newRow("422 message") << api(K::BadResponse, "m", 422, QJsonObject{{"message", "Bad phone"}}) << "Bad phone";
        // A map without "message" offers nothing to show, even though it has an "error" field, so
        // the text falls back to the status.
        QTest::newRow("418 map without message") << api(K::BadResponse, "m", 418, QJsonObject{{"error", "x"}}) << "Server returned error 418";
        QTest::newRow("503 text") << api(K::BadResponse, "m", 503, QStringLiteral("Maintenance")) << "Maintenance";
        QTest::newRow("no status") << api(K::BadResponse, "m") << "Server returned error unknown";
    }
    void formatError()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, text);
        // formatError() is called on the class with the base address passed in, so these rows need
        // neither a server nor a container.
        QCOMPARE(AuthNotifier::formatError(error, QStringLiteral("http://h/api/v1")), text);
    }

    // The container may drop the sign-in state while a code it sent is still being checked; the
    // answer then signs nobody in and touches nothing.
    void droppedWhileVerifying()
    {
        AuthFixture f;
        const QString verify = QStringLiteral("/api/v1/auth/verify");
        // Leaves 200 ms in which the notifier can be dropped while its request is open.
        f.server.delay(QStringLiteral("POST"), verify, 200);
        // Starts the call without waiting for it, so the test can act in the meantime and read its
        // end from pending.
        const auto pending = startPending(f.auth().verifyOtp(f.user(1).phone, kDemoCode));
        // The request has to be at the server before the notifier is dropped; dropped earlier, the
        // test would not cover an answer that comes too late.
        QTRY_COMPARE(f.server.requestsTo(QStringLiteral("POST"), verify).size(), 1);
        // The notifier goes away here. The lines below do not call auth() again, since that would
        // build a new one and start another check.
        f.container.invalidate(authProvider);
        QTRY_VERIFY(pending->done);
        // The call has to end quietly, without an exception. The code was right and the server
        // would sign the user in, so the absent token below shows that the answer was set aside.
        QVERIFY(!pending->failure);
        QVERIFY(!f.secret(SessionKeys::authToken));
        QVERIFY(f.bootstrapUserIds.isEmpty());
    }
};

CORVESSA_TEST(AuthTest)
#include "tst_auth.moc"
