/*
 * Follows a user from the phone number through the code to the chats, and by the QR dialog as the
 * other way in. One test builds the screens itself and reads the locations collected by the
 * fixture's navigator; another lets the real router build each page from its current location. The
 * last test runs once per theme row and saves pictures of the screens in chosen states. Every test
 * gets its own fixture, but the theme and the clipboard lie outside it.
 */
#include "app/router/app_routes.h"
#include "core/theme/theme_service.h"
#include "features/auth/ui/country_picker_dialog.h"
#include "features/auth/ui/otp_code_box.h"
#include "features/auth/ui/otp_verify_screen.h"
#include "features/auth/ui/phone_login_screen.h"
#include "features/auth/ui/qr_login_panel.h"
#include "sign_in_fixture.h"
#include "shell/account_switch.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

// The whole sign-in road against the stand-in service, and pictures of the three screens.
class SignInFlowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<SignInFixture> _f;

private Q_SLOTS:
    void init() { _f = std::make_unique<SignInFixture>(); }
    void cleanup()
    {
        _f.reset();
        // The theme switch is not part of the fixture, so it is put back by hand; otherwise a
        // screenshot row could leave its theme to the next test.
        useClassicTheme(false);
    }

    void phoneThenDemoCodeOpensChats()
    {
        PhoneLoginScreen phone(phoneLoginDeps(_f->container, _f->navigator));
        phone.show();
        // Typed without the leading zero: 241234567 must come out as 0241234567 in the location.
        QTest::keyClicks(phone.phoneField(), "241234567");
        QTest::keyClick(phone.phoneField(), Qt::Key_Return);
        QTRY_COMPARE(_f->navigator.locations, QStringList{"/verify?phone=0241234567"});

        OtpVerifyScreen verify(otpVerifyDeps(_f->container, _f->navigator), QStringLiteral("0241234567"));
        verify.show();
        QGuiApplication::clipboard()->setText(_f->server.world().demoCode());
        // Pasting into the first box has to fill the whole row, since no other box is touched
        // before confirming.
        QTest::keyClick(verify.box(0), Qt::Key_V, Qt::ControlModifier);
        QTest::mouseClick(verify.confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(_f->navigator.locations.size(), 2);
        QCOMPARE(_f->navigator.locations.last(), QStringLiteral("/chats"));
        QVERIFY(_f->auth().value().isSignedIn());
        QCOMPARE(_f->bootstrapRuns, 1);
        const auto sent = _f->requests("POST", "/auth/verify");
        // Paste and click together must send the code only once.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json().value("phone").toString(), QStringLiteral("0241234567"));
        QCOMPARE(sent.first().json().value("code").toString(), QStringLiteral("123456"));
    }

    // The program's own routes: the pages the router builds carry the user from "/login" to "/chats".
    void theRouterCarriesTheSignInRoad()
    {
        AppRouter &router = _f->container.read(routerProvider);
        QCOMPARE(router.path(), QStringLiteral("/login"));
        // The caller owns the page that buildPage() returns.
        std::unique_ptr<QWidget> page(router.buildPage());
        auto *phone = qobject_cast<PhoneLoginScreen *>(page.get());
        QVERIFY(phone);
        phone->show();
        QTest::keyClicks(phone->phoneField(), "0241234567");
        QTest::keyClick(phone->phoneField(), Qt::Key_Return);
        QTRY_COMPARE(router.location().toString(), QStringLiteral("/verify?phone=0241234567"));

        // The new page is built first, then reset() deletes the old one. From here on phone points
        // to a destroyed screen and must not be used.
        page.reset(router.buildPage());
        auto *verify = qobject_cast<OtpVerifyScreen *>(page.get());
        QVERIFY(verify);
        QCOMPARE(verify->phone(), QStringLiteral("0241234567"));
        verify->show();
        verify->handlePaste(_f->server.world().demoCode());
        verify->verify();
        QTRY_COMPARE(router.path(), QStringLiteral("/chats"));
        QVERIFY(_f->auth().value().isSignedIn());
        QCOMPARE(_f->bootstrapRuns, 1);
        page.reset(router.buildPage());
        QCOMPARE(page->objectName(), QStringLiteral("DesktopChatScreen"));
    }

    void qrDialogSignsInAndCloses()
    {
        PhoneLoginScreen phone(phoneLoginDeps(_f->container, _f->navigator));
        phone.resize(900, 700);
        phone.show();
        QTest::mouseClick(phone.qrButton(), Qt::LeftButton);
        // A QPointer turns null when the dialog is deleted, which the test relies on below to see
        // that it is really gone and not just hidden.
        QPointer<CentredModal> dialog = phone.qrDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->parentWidget(), &phone); // inside the window, not a window of its own
        QCOMPARE(dialog->content()->width(), 380);
        auto *panel = dialog->findChild<QrLoginPanel *>();
        // Waiting for the code guarantees that a session exists, which last() needs on the next
        // line.
        QTRY_COMPARE(panel->currentView(), QStringLiteral("code"));
        _f->server.world().approveQrSession(_f->server.world().qrSessions().last().token, 1);
        // One poll interval, so the panel asks once and finds the approval.
        _f->sandbox.clock().advance(2000);
        QTRY_COMPARE(_f->navigator.locations, QStringList{"/chats"});
        QTRY_VERIFY(!dialog);
        QCOMPARE(_f->bootstrapRuns, 1);
    }

    void screenshots_data()
    {
        addThemeRows();
    }

    void screenshots()
    {
        // Applied before any screen is built, so that all of them are created under this row's
        // theme.
        const ThemeRow theme = useThemeRow(_f->container.read(desktopThemeProvider));

        // The smallest window: nothing may touch or overflow.
        PhoneLoginScreen phone(phoneLoginDeps(_f->container, _f->navigator));
        phone.resize(800, 600);
        phone.show();
        // One digit short: with its leading zero the number needs ten digits, as in 0241234567, so
        // submit() reports an error and does not move on.
        QTest::keyClicks(phone.phoneField(), "024123456");
        phone.submit(); // shows the field's message
        QVERIFY(QTest::qWaitForWindowExposed(&phone));
        saveScreenshot(&phone, theme.picture(QStringLiteral("signin_phone")));

        phone.showCountryPicker();
        QVERIFY(phone.countryPicker());
        saveScreenshot(&phone, theme.picture(QStringLiteral("signin_country_picker")));
        // Dismissed and awaited, so the picker is gone before the QR dialog opens over the same
        // screen.
        CentredModal::enclosing(phone.countryPicker())->dismiss();
        QTRY_VERIFY(!phone.countryPicker());

        OtpVerifyScreen verify(otpVerifyDeps(_f->container, _f->navigator), QStringLiteral("0241234567"));
        verify.resize(900, 780);
        verify.show();
        verify.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&verify));
        // Four of the six digits, so the picture shows a partly filled row and nothing complete to
        // submit.
        verify.handlePaste("1234");
        _f->sandbox.clock().advance(3000);
        saveScreenshot(&verify, theme.picture(QStringLiteral("signin_code")));

        phone.showQrLogin();
        auto *panel = phone.qrDialog()->findChild<QrLoginPanel *>();
        QTRY_COMPARE(panel->currentView(), QStringLiteral("code"));
        const QImage qr = saveScreenshot(&phone, theme.picture(QStringLiteral("signin_qr")));
        QVERIFY(!qr.isNull());
        // Expires the session on the server only; advancing one poll interval lets the open panel
        // find out and switch its view.
        _f->server.world().expireQrSession(_f->server.world().qrSessions().last().token);
        _f->sandbox.clock().advance(2000);
        QTRY_COMPARE(panel->currentView(), QStringLiteral("expired"));
        saveScreenshot(&phone, theme.picture(QStringLiteral("signin_qr_expired")));
        phone.qrDialog()->dismiss();
    }
};

CORVESSA_TEST(SignInFlowTest)
#include "tst_sign_in_flow.moc"
