// Two-step verification: reading the service's answers, and the screen against the stand-in.
#include "account_fixture.h"
#include "features/two_factor/two_factor_repository.h"
#include "features/two_factor/ui/two_factor_screen.h"
#include "log_capture.h"
#include "shell/account_security_deps.h"
#include "test_registry.h"
#include "widgets/qr_code_view.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

struct TwoFactorFixture : AccountFixture {
    explicit TwoFactorFixture(bool dark = false) : AccountFixture(dark) { signIn(1); }
    TwoFactorScreen *open() { return show(new TwoFactorScreen(twoFactorDeps(container))); }
    // Looks the field up anew on each call and gives nullptr while no modal is open, so
    // QTRY_VERIFY can poll it until the setup dialog appears.
    QLineEdit *codeField() { return modal() ? modal()->findChild<QLineEdit *>(QStringLiteral("codeField")) : nullptr; }
};

} // namespace

class TwoFactorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows for the status parser. The number 1 counts as enabled but the text "1" does not, while
    // the count does accept numeric text such as "3". A missing or unreadable count becomes 0
    // instead of an error.
    void statusIsReadStrictly_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("count");
        QTest::newRow("true, 5") << QJsonObject{{"enabled", true}, {"recovery_codes_count", 5}} << true << 5;
        QTest::newRow("1, text 3") << QJsonObject{{"enabled", 1}, {"recovery_codes_count", "3"}} << true << 3;
        QTest::newRow("text 1") << QJsonObject{{"enabled", "1"}} << false << 0;
        QTest::newRow("0, unreadable") << QJsonObject{{"enabled", 0}, {"recovery_codes_count", "many"}} << false << 0;
    }
    void statusIsReadStrictly()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, enabled);
        QFETCH(int, count);
        QCOMPARE(TwoFactorStatus::fromJson(json), (TwoFactorStatus{enabled, count}));
    }

    void enablingShowsTheCodesOnceAndNeverLogsThem()
    {
        TwoFactorFixture f;
        // Capturing starts before the screen opens, so the setup request, the dialog and the
        // enabling all fall within the log that is searched at the end.
        LogCapture log;
        TwoFactorScreen *screen = f.open();
        QTRY_VERIFY(buttonIn(screen, "Enable Two-Step Verification"));
        QVERIFY(textsOf(screen).contains("Two-step verification is disabled"));
        saveScreenshot(&f.window, "two_factor_disabled_light");

        buttonIn(screen, "Enable Two-Step Verification")->click();
        QTRY_VERIFY(f.codeField());
        const QString secret = f.modal()->findChild<QLabel *>("secret")->text();
        QVERIFY(!secret.isEmpty());
        // The QR code must carry the same secret as the label, or scanning and typing would set up
        // different keys.
        QVERIFY(f.modal()->findChild<QrCodeView *>()->text().contains("secret=" + secret));
        saveScreenshot(&f.window, "two_factor_setup_light");

        // Five characters do nothing; six letters would be sent as they are.
        f.codeField()->setText("13579");
        f.pressInModal("Verify");
        QVERIFY(f.modal());
        // The open modal alone would not prove that nothing was sent, so the server's request log
        // is checked as well.
        QVERIFY(f.server.requestsTo("POST", "/api/v1/two-factor/enable").isEmpty());
        f.codeField()->setText(f.server.options().twoFactorCode);
        f.pressInModal("Verify");
        QTRY_COMPARE(f.toast(), QStringLiteral("Two-step verification enabled!"));
        QTRY_VERIFY(textsOf(screen).contains("Recovery Codes"));
        // The codes are taken from the server's state, not from the screen, so each one shown is
        // compared with what the account really holds.
        const QStringList codes = f.server.world().twoFactor.state(1).recoveryCodes;
        QCOMPARE(codes.size(), 8);
        for (const QString &code : codes)
            QVERIFY(textsOf(screen).contains(code));
        // While the codes card is up, the row for regenerating is absent or hidden;
        // findChildByName treats both alike.
        QVERIFY(!findChildByName(screen, "Regenerate Recovery Codes"));
        saveScreenshot(&f.window, "two_factor_enabled_codes_light");

        // The setup secret is searched for together with the eight recovery codes, as either would
        // let a reader of the log pass the second step.
        QStringList secrets = codes;
        secrets << secret;
        for (const QString &text : secrets)
            QVERIFY2(!log.mentions(text), qPrintable(text));
    }

    void anEnabledAccountOffersRegenerateAndDisable()
    {
        TwoFactorFixture f;
        // Setup and enable go through the repository before the screen is opened, so its first
        // status answer already says enabled and no dialog is needed to get there.
        await(f.container.read(twoFactorRepositoryProvider).setup());
        await(f.container.read(twoFactorRepositoryProvider).enable(f.server.options().twoFactorCode));
        TwoFactorScreen *screen = f.open();
        QTRY_VERIFY(textsOf(screen).contains("Recovery codes: 8 remaining"));
        QVERIFY(findChildByName(screen, "Disable Two-Step Verification"));

        // A rejected password: the service's own words after "Failed: ".
        clickRow(screen, "Disable Two-Step Verification");
        QTRY_VERIFY(f.modal());
        f.modal()->findChild<QLineEdit *>("passwordField")->setText("nope");
        f.pressInModal("Disable");
        QTRY_COMPARE(f.toast(), QStringLiteral("Failed: The password is incorrect."));

        clickRow(screen, "Regenerate Recovery Codes");
        QTRY_VERIFY(f.modal());
        // The correct password this time; the earlier refusal must have left two-step verification
        // on, or there would be no codes to regenerate.
        f.modal()->findChild<QLineEdit *>("passwordField")->setText(f.server.options().demoPassword);
        f.pressInModal("Regenerate");
        QTRY_COMPARE(f.toast(), QStringLiteral("Recovery codes regenerated"));
        QTRY_VERIFY(textsOf(screen).contains("Recovery Codes"));
        // The count is not fetched again.
        QVERIFY(textsOf(screen).contains("Recovery codes: 8 remaining"));
    }

    void disablingReturnsToTheDisabledView()
    {
        // The dark variant of the fixture; this test also takes the dark screenshots, which is why
        // it opens the setup dialog once more after disabling.
        TwoFactorFixture f(true);
        await(f.container.read(twoFactorRepositoryProvider).setup());
        await(f.container.read(twoFactorRepositoryProvider).enable(f.server.options().twoFactorCode));
        TwoFactorScreen *screen = f.open();
        QTRY_VERIFY(findChildByName(screen, "Disable Two-Step Verification"));
        saveScreenshot(&f.window, "two_factor_enabled_dark");
        clickRow(screen, "Disable Two-Step Verification");
        QTRY_VERIFY(f.modal());
        saveScreenshot(&f.window, "two_factor_disable_dialog_dark");
        f.modal()->findChild<QLineEdit *>("passwordField")->setText(f.server.options().demoPassword);
        f.pressInModal("Disable");
        QTRY_COMPARE(f.toast(), QStringLiteral("Two-step verification disabled"));
        // The toast alone does not show that the view changed, so the test also waits for the
        // button that belongs to the disabled state.
        QTRY_VERIFY(buttonIn(screen, "Enable Two-Step Verification"));
        saveScreenshot(&f.window, "two_factor_disabled_dark");
        buttonIn(screen, "Enable Two-Step Verification")->click();
        QTRY_VERIFY(f.codeField());
        saveScreenshot(&f.window, "two_factor_setup_dark");
    }

    void incompleteAnswersFailAsTheUserSeesThem()
    {
        TwoFactorFixture f;
        f.server.overrideRoute("GET", "/api/v1/two-factor/setup", [](const StandRequest &) {
            return StandResponse::json(QJsonObject{{"secret", "ABC"}, {"qr_code_url", "otpauth://x"}});
        });
        TwoFactorScreen *screen = f.open();
        QTRY_VERIFY(buttonIn(screen, "Enable Two-Step Verification"));
        buttonIn(screen, "Enable Two-Step Verification")->click();
        QTRY_VERIFY(f.toast().startsWith("Failed to setup: Failed to setup 2FA: "));
        QVERIFY(!f.modal());

        // An enable answer without codes shows an empty codes card and no actions.
        f.server.clearOverrides();
        f.server.overrideRoute("POST", "/api/v1/two-factor/enable", [&f](const StandRequest &r) {
            // The override enables the account itself, with the fixed code, so the server's state
            // is truly on while the answer lacks the codes. What the user typed plays no part in
            // it and is checked separately from the recorded request.
            f.server.world().twoFactor.enable(1, f.server.options().twoFactorCode, QDateTime::currentDateTimeUtc());
            Q_UNUSED(r);
            return StandResponse::json(QJsonObject{{"message", "ok"}});
        });
        buttonIn(screen, "Enable Two-Step Verification")->click();
        QTRY_VERIFY(f.codeField());
        // Six letters satisfy the length check, which does not ask for digits, so they must reach
        // the server unchanged.
        f.codeField()->setText("abcdef");
        f.pressInModal("Verify");
        QTRY_VERIFY(textsOf(screen).contains("Recovery Codes"));
        QCOMPARE(f.server.requestsTo("POST", "/api/v1/two-factor/enable").first().json().value("code").toString(), QStringLiteral("abcdef"));
        QVERIFY(!findChildByName(screen, "Disable Two-Step Verification"));
    }

    // In the settings modal the back button closes the modal; as a page it asks its host to leave.
    void backClosesTheModalOrAsksTheHost()
    {
        TwoFactorFixture f;
        f.window.show();
        auto *screen = new TwoFactorScreen(twoFactorDeps(f.container));
        // Both spies are connected before the click, since a QSignalSpy records only what is
        // emitted after its creation.
        QSignalSpy leave(screen, &AccountPage::backRequested);
        CentredModal *modal = openDesktopCenterModal(&f.window, "Two-step verification", screen, 600, 0.88);
        QTRY_VERIFY(buttonIn(screen, "Enable Two-Step Verification"));
        QSignalSpy closed(modal, &NavigatorSurface::closed);
        screen->findChild<QAbstractButton *>("backButton")->click();
        // Compared at once and without polling: the click has to close the modal synchronously,
        // and the host must not be asked to leave as well.
        QCOMPARE(closed.count(), 1);
        QCOMPARE(leave.count(), 0);

        // The same screen class, now shown as a page without a modal around it, so the back button
        // has to emit backRequested.
        TwoFactorScreen *page = f.open();
        QSignalSpy leavePage(page, &AccountPage::backRequested);
        page->findChild<QAbstractButton *>("backButton")->click();
        QCOMPARE(leavePage.count(), 1);
    }

    void aFailedStatusShowsTheError()
    {
        TwoFactorFixture f;
        // The override is set before the screen opens, because the screen requests the status on
        // its own. Only the start of the message is matched, which leaves the wording after the
        // prefix free.
        f.server.failWith("GET", "/api/v1/two-factor/status", 500, QJsonObject{{"message", "down"}});
        TwoFactorScreen *screen = f.open();
        QTRY_VERIFY(!textsOf(screen).filter("Error: Failed to get 2FA status: ").isEmpty());
    }

private:
    // Finds a descendant by object name and treats one hidden within root as absent. isVisibleTo
    // judges visibility relative to root, so the answer does not depend on the window itself being
    // on screen.
    static QWidget *findChildByName(QWidget *root, const QString &name)
    {
        QWidget *found = root->findChild<QWidget *>(name);
        return found && found->isVisibleTo(root) ? found : nullptr;
    }
    // Sends a real mouse click to the centre of the row, because the row is looked up as a plain
    // QWidget, which has no click() method. The null check has to come before rect() is used.
    static void clickRow(QWidget *screen, const QString &name)
    {
        QWidget *row = findChildByName(screen, name);
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    }
};

CORVESSA_TEST(TwoFactorTest)
#include "tst_two_factor.moc"
