// The stand-in's accounts per device, linked devices and two-step verification, as the REST
// client sees them.
#include "stand_api_fixture.h"
#include "stand_sign_in.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

namespace {

const QString kDevice = QStringLiteral("desktop_ada-pc");

// Awaits a request and turns its outcome into a value QCOMPARE can check: nullopt when it
// succeeds, otherwise the status carried by the ApiException. A test that expects a refusal
// compares with a concrete code such as 403.
std::optional<int> statusOf(QCoro::Task<ApiResponse> task)
{
    try {
        await(std::move(task));
        return std::nullopt;
    } catch (const ApiException &e) {
        return e.status();
    }
}

// Pulls account_id out of each entry of the answer's "data" array and keeps the order of the
// answer, so comparisons with a list check order too. A missing or non-array "data" gives an empty
// list, the same as an account-free device.
QList<qint64> accountIds(const ApiResponse &response)
{
    QList<qint64> ids;
    for (const QJsonValue &entry : response.data.toObject().value("data").toArray())
        ids << entry.toObject().value("account_id").toInteger();
    return ids;
}

struct Fixture : StandApiFixture {
    Fixture() { QVERIFY(start()); }
    StandWorld &world() { return server.world(); }
    // Signs `userId` in on `device` and makes the client use that session.
    QString signIn(qint64 userId, const QString &device = kDevice)
    {
        const QString token = signInOnDevice(world(), userId, device, QStringLiteral("desktop"));
        await(api->saveToken(token));
        return token;
    }
};

} // namespace

class StandAccountsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void accountsAreKeptPerDevice()
    {
        Fixture f;
        // User 2 is put on a second device first, so a list that ignored the device id would show
        // up in either of the two comparisons below.
        f.signIn(2, QStringLiteral("desktop_other"));
        f.signIn(1);
        f.signIn(2);
        QCOMPARE(accountIds(await(f.api->getAccounts(kDevice))), (QList<qint64>{1, 2}));
        QCOMPARE(accountIds(await(f.api->getAccounts(QStringLiteral("desktop_other")))), QList<qint64>{2});
        // Signing in again adds nothing.
        f.signIn(1);
        QCOMPARE(accountIds(await(f.api->getAccounts(kDevice))).size(), 2);
    }

    void switchIssuesATokenOnlyForAnAccountOnTheDevice()
    {
        Fixture f;
        // Account 3 exists only on the other device, while 2 and 1 share kDevice; the client ends
        // up acting as 1.
        f.signIn(3, QStringLiteral("desktop_other"));
        f.signIn(2);
        f.signIn(1);
        const ApiResponse switched = await(f.api->switchAccount(2, kDevice));
        const QString token = switched.data.toObject().value("token").toString();
        // The token is resolved through the world, which proves that it opens a session of account
        // 2 and not just that some text came back.
        QCOMPARE(f.world().userForToken(token)->id, qint64(2));
        QCOMPARE(statusOf(f.api->switchAccount(3, kDevice)), std::optional<int>(403));
        // Account 2 may be switched to on kDevice, yet the same account is refused here: the pair
        // of account and device decides, not the account alone.
        QCOMPARE(statusOf(f.api->switchAccount(2, QStringLiteral("desktop_other"))), std::optional<int>(403));
    }

    void removalDropsTheRightAccountWhateverTheDeviceIdHolds()
    {
        Fixture f;
        // In an unescaped query string the & would end the value at "desktop_a" and the # would
        // start a fragment. User 2 is also signed in on a device called exactly "desktop_a", so a
        // cut-off id would remove that entry and fail the check on it below.
        const QString odd = QStringLiteral("desktop_a&b #c d");
        f.signIn(2, QStringLiteral("desktop_a"));
        // Signed in without signIn so that the token can be kept for the revocation check while
        // account 1 becomes the caller.
        const QString removedToken = signInOnDevice(f.world(), 2, odd, QStringLiteral("desktop"));
        f.signIn(1, odd);
        await(f.api->removeAccount(2, odd));
        QCOMPARE(accountIds(await(f.api->getAccounts(odd))), QList<qint64>{1});
        QCOMPARE(accountIds(await(f.api->getAccounts(QStringLiteral("desktop_a")))), QList<qint64>{2});
        QVERIFY(!f.world().userForToken(removedToken));
        QCOMPARE(statusOf(f.api->removeAccount(2, odd)), std::optional<int>(404));
    }

    void linkedDevicesMarkTheCallerAndDeletionRevokes()
    {
        Fixture f;
        const QString mine = f.signIn(1);
        // A second session of the same account that the client does not use; its token shows later
        // whether deleting the device really ends the session.
        const QString elsewhere = signInOnDevice(f.world(), 1, QStringLiteral("desktop_laptop"), QStringLiteral("desktop"));
        const QJsonArray devices = await(f.api->getLinkedDevices()).data.toObject().value("data").toArray();
        QCOMPARE(devices.size(), 4); // the phone and browser of the account, and both desktops
        // Marks are counted instead of stopping at the first one, so two devices both claiming to
        // be the current one fail as well as none.
        int current = 0;
        qint64 laptopId = 0;
        for (const QJsonValue &v : devices) {
            const QJsonObject d = v.toObject();
            for (const char *key : {"id", "name", "device_type", "created_at", "last_used_at", "is_current_device"})
                QVERIFY2(d.contains(QLatin1String(key)), key);
            QVERIFY(QDateTime::fromString(d.value("created_at").toString(), Qt::ISODate).isValid());
            current += d.value("is_current_device").toBool() ? 1 : 0;
            if (d.value("name").toString().contains(QStringLiteral("laptop")))
                laptopId = d.value("id").toInteger();
        }
        QCOMPARE(current, 1);
        QVERIFY(laptopId > 0);

        // Deleting the device has three effects checked here: its token stops resolving, its
        // account list becomes empty, and a second deletion of the same id answers 404.
        await(f.api->deleteLinkedDevice(QString::number(laptopId)));
        QVERIFY(!f.world().userForToken(elsewhere));
        QCOMPARE(accountIds(await(f.api->getAccounts(QStringLiteral("desktop_laptop")))), QList<qint64>{});
        QCOMPARE(statusOf(f.api->deleteLinkedDevice(QString::number(laptopId))), std::optional<int>(404));

        await(f.api->deleteOtherLinkedDevices());
        // Of the four devices the laptop is already gone, so this call drops the phone and the
        // browser and leaves the caller's own, whose token must still work.
        QCOMPARE(f.world().devices.devicesOf(1).size(), 1);
        QVERIFY(f.world().userForToken(mine));
    }

    void twoFactorFollowsTheSecretAndThePassword()
    {
        Fixture f;
        f.signIn(1);
        // Asks the service anew on each call, so it shows the state after the preceding step. The
        // status fields sit under "data", whereas setup and enable answer with their fields at the
        // top level.
        const auto status = [&f] { return await(f.api->get("/two-factor/status")).data.toObject().value("data").toObject(); };
        QCOMPARE(status().value("enabled").toBool(), false);

        const QJsonObject setup = await(f.api->get("/two-factor/setup")).data.toObject();
        const QString secret = setup.value("secret").toString();
        // 32 Base32 characters of 5 bits each make 160 bits, a 20-byte key.
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Z2-7]{32}$")).match(secret).hasMatch());
        QVERIFY(setup.value("qr_code_url").toString().startsWith(QStringLiteral("otpauth://totp/")));
        QVERIFY(setup.value("qr_code_url").toString().contains(QStringLiteral("secret=") + secret));
        QVERIFY(setup.value("recovery_codes").isArray());

        // A refused code must not discard the pending secret: the next request enables with a code
        // computed from that same secret.
        QCOMPARE(statusOf(f.api->post("/two-factor/enable", QJsonObject{{"code", "000000"}})), std::optional<int>(422));
        const QString code = StandTwoFactor::totp(secret, QDateTime::currentDateTimeUtc());
        const QJsonArray codes = await(f.api->post("/two-factor/enable", QJsonObject{{"code", code}})).data.toObject().value("recovery_codes").toArray();
        QCOMPARE(codes.size(), 8);
        QCOMPARE(status().value("enabled").toBool(), true);
        QCOMPARE(status().value("recovery_codes_count").toInt(), 8);

        // Caught by hand instead of through statusOf because the error text in the body is checked
        // along with the status.
        try {
            await(f.api->post("/two-factor/disable", QJsonObject{{"password", "wrong"}}));
            QFAIL("a wrong password was accepted");
        } catch (const ApiException &e) {
            QCOMPARE(e.status(), std::optional<int>(422));
            QCOMPARE(e.body().toObject().value("error").toString(), QStringLiteral("The password is incorrect."));
        }
        const QJsonArray renewed = await(f.api->post("/two-factor/regenerate-recovery-codes", QJsonObject{{"password", f.server.options().demoPassword}}))
                                       .data.toObject().value("recovery_codes").toArray();
        QCOMPARE(renewed.size(), 8);
        QVERIFY(renewed != codes);
        await(f.api->post("/two-factor/disable", QJsonObject{{"password", f.server.options().demoPassword}}));
        QCOMPARE(status().value("enabled").toBool(), false);
    }

    void theFixedCodeEnablesToo()
    {
        Fixture f;
        f.signIn(2);
        // Setup comes first as in the real flow, but its secret is ignored: the code from the
        // server options is accepted in place of a computed one.
        await(f.api->get("/two-factor/setup"));
        await(f.api->post("/two-factor/enable", QJsonObject{{"code", f.server.options().twoFactorCode}}));
        QVERIFY(f.world().twoFactor.state(2).enabled);
        // Account 1 never enabled anything, so its state must stay off; the state is kept per
        // user.
        QVERIFY(!f.world().twoFactor.state(1).enabled);
    }

    // RFC 6238's SHA-1 test vector (its 20-byte ASCII key), cut to six digits.
    void totpMatchesTheReferenceVector()
    {
        const QString key = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"); // "12345678901234567890"
        // Both times are the last second of a 30-second step: 59 / 30 gives step 1 and 1111111109
        // / 30 gives step 37037036, so rounding up instead of down would yield another code. The
        // second result also needs its leading zero kept.
        QCOMPARE(StandTwoFactor::totp(key, QDateTime::fromSecsSinceEpoch(59, Qt::UTC)), QStringLiteral("287082"));
        QCOMPARE(StandTwoFactor::totp(key, QDateTime::fromSecsSinceEpoch(1111111109, Qt::UTC)), QStringLiteral("081804"));
    }
};

CORVESSA_TEST(StandAccountsTest)
#include "tst_stand_accounts.moc"
