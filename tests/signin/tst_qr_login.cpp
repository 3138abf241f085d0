/*
 * Drives the QR sign-in panel against a test server and a clock that moves only when a test
 * advances it. Nearly every test starts with open(), which ends with a code on screen, then
 * changes the server's sessions or routes, steps time with tick() and waits for the view, the poll
 * count or the signedIn signal to follow. Server answers still arrive through the real event loop,
 * so expected changes are awaited with QTRY macros, while the absence of a change is checked after
 * a short real wait.
 */
#include "features/auth/qr_login_controller.h"
#include "features/auth/ui/qr_login_panel.h"
#include "log_capture.h"
#include "sign_in_fixture.h"
#include "shell/account_switch.h"
#include "test_registry.h"
#include "widgets/qr_code_view.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
// Matches the polls of whatever session is current. The request that creates a session has no
// token segment, so overrides on this route leave it alone.
const QString kPoll = QStringLiteral("/api/v1/auth/qr-session/{token}");
}

class QrLoginTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<SignInFixture> _f;
    // Built on the container in _f, so it has to be destroyed before the fixture.
    std::unique_ptr<QrLoginPanel> _panel;

    // "loading" is checked without waiting, so the panel must be in that view before the event
    // loop can deliver the new session.
    void open()
    {
        _panel = std::make_unique<QrLoginPanel>(qrLoginDeps(_f->container));
        _panel->resize(380, 520);
        _panel->show();
        QCOMPARE(_panel->currentView(), QStringLiteral("loading"));
        QTRY_COMPARE(_panel->currentView(), QStringLiteral("code"));
    }

    // Needs a session to exist, so call it after open(). After a refresh it gives the token of the
    // newest session.
    QString sessionToken() const { return _f->server.world().qrSessions().last().token; }
    int polls() const
    {
        int n = 0;
        // The trailing slash keeps the creation request out of the count, which is why polls() is
        // still 0 right after open(). Polls answered with an error count too.
        for (const StandRequest &r : _f->server.requests())
            if (r.method == "GET" && r.path.startsWith("/api/v1/auth/qr-session/"))
                ++n;
        return n;
    }
    // One step of exactly one interval brings one poll while the panel is waiting, and none once
    // it has stopped.
    void tick() { _f->sandbox.clock().advance(QrLoginController::kPollIntervalMs); }

private Q_SLOTS:
    void init() { _f = std::make_unique<SignInFixture>(); }

    void cleanup()
    {
        _panel.reset();
        _f.reset();
    }

    void showsCodeAndKeepsPollingWhilePending()
    {
        open();
        const auto &session = _f->server.world().qrSessions().last();
        QCOMPARE(_panel->codeView()->text(), session.url);
        // The smallest QR symbol is 21 modules wide, so a lower count means no real code was made.
        QVERIFY(_panel->codeView()->moduleCount() >= 21);
        QVERIFY(_panel->waitingLabel()->isVisibleTo(_panel.get()));
        QCOMPARE(_panel->waitingLabel()->text(), QStringLiteral("Waiting for scan…"));
        // Showing the code sends no poll by itself; the first goes out one full interval later.
        QCOMPARE(polls(), 0);
        for (int n = 1; n <= 3; ++n) {
            tick();
            QTRY_COMPARE(polls(), n);
        }
        const StandRequest poll = _f->server.requests().last();
        QCOMPARE(poll.path, "/api/v1/auth/qr-session/" + session.token);
        QCOMPARE(poll.query.queryItemValue("device_type"), QStringLiteral("desktop"));
        QVERIFY(poll.query.queryItemValue("device_id").startsWith("desktop_"));
        QCOMPARE(_panel->currentView(), QStringLiteral("code"));
        // One millisecond short of the 2000 ms interval, so the fourth poll must not go out yet.
        _f->sandbox.clock().advance(1999);
        QTest::qWait(50);
        QCOMPARE(polls(), 3);
    }

    void serviceExpiryStopsPolling()
    {
        open();
        // Changes only the server's side; the panel learns of it from the poll that tick()
        // triggers.
        _f->server.world().expireQrSession(sessionToken());
        tick();
        QTRY_COMPARE(_panel->currentView(), QStringLiteral("expired"));
        // Baseline taken after expiry. Two further intervals would raise it by two if the timer
        // were still running.
        const int seen = polls();
        tick();
        tick();
        QTest::qWait(50);
        QCOMPARE(polls(), seen);
    }

    void notFoundIsExpired()
    {
        open();
        // A 404 on a poll leads to the "expired" view, the same end as an expiry reported by the
        // service, and not to "error".
        _f->server.failWith("GET", kPoll, 404, QJsonObject{{"message", "gone"}});
        tick();
        QTRY_COMPARE(_panel->currentView(), QStringLiteral("expired"));
    }

    void otherPollFailuresKeepPolling()
    {
        open();
        _f->server.failWith("GET", kPoll, 500);
        tick();
        // The failed poll must have reached the server before the override is cleared, or the 500
        // might never be served.
        QTRY_COMPARE(polls(), 1);
        _f->server.clearOverrides();
        tick();
        QTRY_COMPARE(polls(), 2);
        QCOMPARE(_panel->currentView(), QStringLiteral("code"));
    }

    void localExpiryAfterFiveMinutesAndRefresh()
    {
        open();
        _f->sandbox.clock().advance(QrLoginController::kExpiryMs - 1);
        QCOMPARE(_panel->currentView(), QStringLiteral("code"));
        _f->sandbox.clock().advance(1);
        // Compared without waiting: this expiry comes from the panel's own clock and needs no
        // answer from the server.
        QCOMPARE(_panel->currentView(), QStringLiteral("expired"));
        const QString oldUrl = _panel->codeView()->text();

        QTest::mouseClick(_panel->refreshButton(), Qt::LeftButton);
        QCOMPARE(_panel->currentView(), QStringLiteral("loading"));
        // The old URL is dropped as soon as the refresh starts, before the new session arrives.
        QVERIFY(!_panel->controller().state().qrUrl);
        QTRY_COMPARE(_panel->currentView(), QStringLiteral("code"));
        QVERIFY(_panel->codeView()->text() != oldUrl);
        // A fresh five-minute window.
        _f->sandbox.clock().advance(QrLoginController::kExpiryMs - 1);
        QCOMPARE(_panel->currentView(), QStringLiteral("code"));
        _f->sandbox.clock().advance(1);
        QCOMPARE(_panel->currentView(), QStringLiteral("expired"));
    }

    void approvedSessionSignsIn()
    {
        open();
        QSignalSpy signedIn(_panel.get(), &QrLoginPanel::signedIn);
        _f->server.world().approveQrSession(sessionToken(), 2);
        tick();
        QTRY_COMPARE(signedIn.size(), 1);
        // These checks do not wait, so sign-in, bootstrap and the stored user id must all be
        // complete by the time signedIn has been seen.
        QVERIFY(_f->auth().value().isSignedIn());
        QCOMPARE(_f->bootstrapRuns, 1);
        QCOMPARE(_f->sandbox.prefs().getInt("user_id"), std::optional<qint64>(2));
    }

    // Whoever holds the session token may complete the sign-in: it never reaches the log, not on
    // the polls that go out before there is a bearer token, not on the 404 of a spent session.
    // Nor does the bearer token the approval hands over.
    void wholeSignInLogsNoToken()
    {
        // Starts before open() so that the session's creation and the first poll are captured as
        // well.
        LogCapture log;
        open();
        const QString spent = sessionToken();
        tick();
        QTRY_COMPARE(polls(), 1);
        // With the session gone, the next poll gets a 404, whose log line must carry the route
        // pattern in place of the token.
        _f->server.world().removeQrSession(spent);
        tick();
        QTRY_COMPARE(_panel->currentView(), QStringLiteral("expired"));

        QTest::mouseClick(_panel->refreshButton(), Qt::LeftButton);
        QTRY_COMPARE(_panel->currentView(), QStringLiteral("code"));
        const QString approved = sessionToken();
        QSignalSpy signedIn(_panel.get(), &QrLoginPanel::signedIn);
        _f->server.world().approveQrSession(approved, 2);
        tick();
        QTRY_COMPARE(signedIn.size(), 1);

        const QString bearer = _f->sandbox.secrets().values().value(QStringLiteral("auth_token"));
        // Without a stored bearer token, the search for it in the log would prove nothing.
        QVERIFY(!bearer.isEmpty());
        QVERIFY(log.has(QStringLiteral("❌ API Error 404: /auth/qr-session/{token}")));
        // Signed out is the normal state of these requests: no warning per poll. The waiting is
        // logged where it starts and where it ends, never per poll.
        QVERIFY(!log.anyStartsWith(QStringLiteral("⚠️ Warning: No auth token found")));
        // Two waits start, one for the first code and one after the refresh; the first ends as
        // expired, the second as approved.
        QCOMPARE(log.count(QStringLiteral("🔳 QR login: waiting for a phone to approve the code")), 2);
        QCOMPARE(log.count(QStringLiteral("🔳 QR login: stopped waiting (expired)")), 1);
        QCOMPARE(log.count(QStringLiteral("🔳 QR login: stopped waiting (approved)")), 1);
        for (const QString &secret : {spent, approved, bearer})
            QVERIFY2(!log.mentions(secret), qPrintable(log.lines().join(u'\n')));
    }

    // Polls overlap when the service is slow; only the first approval completes the sign-in.
    void overlappingApprovalsCompleteOnce()
    {
        open();
        _f->server.overrideRoute("GET", kPoll, [this](const StandRequest &) {
            return StandResponse::json(QJsonObject{{"status", "authenticated"},
                                                   {"token", _f->server.world().issueToken(1)},
                                                   {"user", StandWorld::toJson(*_f->server.world().userById(1))}});
        });
        // Holds the first answer back for 300 ms, so the second tick sends its poll while the
        // first is still unanswered.
        _f->server.delay("GET", kPoll, 300);
        QSignalSpy signedIn(_panel.get(), &QrLoginPanel::signedIn);
        tick();
        tick();
        QTRY_COMPARE(polls(), 2);
        QTRY_COMPARE(signedIn.size(), 1);
        // Longer than the 300 ms delay, so the second approval has had time to arrive and be
        // ignored.
        QTest::qWait(400);
        QCOMPARE(signedIn.size(), 1);
        QCOMPARE(_f->bootstrapRuns, 1);
    }

    // A completion that fails shows why, and "Try again" starts a new session.
    void failedCompletionOffersTryAgain()
    {
        open();
        // Approved, but with neither token nor user, so the completion itself has to fail.
        _f->server.overrideRoute("GET", kPoll, [](const StandRequest &) { return StandResponse::json(QJsonObject{{"status", "authenticated"}}); });
        QSignalSpy signedIn(_panel.get(), &QrLoginPanel::signedIn);
        tick();
        QTRY_COMPARE(_panel->currentView(), QStringLiteral("error"));
        QCOMPARE(_panel->errorLabel()->text(), QStringLiteral("No token received"));
        QCOMPARE(signedIn.size(), 0);
        // The failure ends polling: the count stays at 1, the poll that brought the bad answer.
        tick();
        QTest::qWait(50);
        QCOMPARE(polls(), 1);

        _f->server.clearOverrides();
        const auto sessionsBefore = _f->server.world().qrSessions().size();
        QTest::mouseClick(_panel->tryAgainButton(), Qt::LeftButton);
        QTRY_COMPARE(_panel->currentView(), QStringLiteral("code"));
        QCOMPARE(_f->server.world().qrSessions().size(), sessionsBefore + 1);
    }

    void creationFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("service message") << 503 << QJsonObject{{"message", "QR login is resting"}} << "QR login is resting";
        QTest::newRow("no message") << 500 << QJsonObject{} << "Could not generate QR code. Please try again.";
        // A 200 answer without a token counts as a failure too, and shows the same fallback text
        // as a 500 without a message.
        QTest::newRow("no session token") << 200 << QJsonObject{{"qr_url", "corvessa://x"}} << "Could not generate QR code. Please try again.";
    }

    void creationFailure()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(QString, shown);
        // Must be in place before the panel is constructed, because construction already requests
        // the session. open() cannot be used here, since it waits for "code".
        _f->server.failWith("GET", "/api/v1/auth/qr-session", status, body);
        _panel = std::make_unique<QrLoginPanel>(qrLoginDeps(_f->container));
        QTRY_COMPARE(_panel->currentView(), QStringLiteral("error"));
        QCOMPARE(_panel->errorLabel()->text(), shown);
        QVERIFY(!_panel->controller().state().hasSession);
    }

    void closingStopsPolling()
    {
        open();
        tick();
        QTRY_COMPARE(polls(), 1);
        // Registered before the reset because the panel logs this while being destroyed. Qt Test
        // fails the test if the message never comes.
        QTest::ignoreMessage(QtDebugMsg, "🔳 QR login: stopped waiting (closed)");
        _panel.reset();
        tick();
        tick();
        QTest::qWait(50);
        QCOMPARE(polls(), 1);
    }
};

CORVESSA_TEST(QrLoginTest)
#include "tst_qr_login.moc"
