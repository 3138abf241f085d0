#include "features/auth/ui/otp_code_box.h"
#include "features/auth/ui/otp_verify_screen.h"
#include "features/auth/ui/sign_in_parts.h"
#include "sign_in_fixture.h"
#include "shell/account_switch.h"
#include "test_registry.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>

#include <memory>

class OtpVerifyTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<SignInFixture> _f;
    // Built from the fixture's container and navigator, so it is declared after _f and reset
    // before it.
    std::unique_ptr<OtpVerifyScreen> _screen;

    void open(const QString &phone = QStringLiteral("0241234567"))
    {
        _screen = std::make_unique<OtpVerifyScreen>(otpVerifyDeps(_f->container, _f->navigator), phone);
        _screen->resize(900, 760);
        _screen->show();
        _screen->activateWindow();
        // Boxes take the keyboard focus only in an active window; without this wait the first keys
        // could go nowhere.
        QVERIFY(QTest::qWaitForWindowActive(_screen.get()));
        // With no phone the screen leaves for the login, so there is no focus to wait for.
        if (!phone.isEmpty())
            QTRY_VERIFY(_screen->box(0)->hasFocus());
    }

    int focusedBox() const
    {
        for (int i = 0; i < 6; ++i)
            if (_screen->box(i)->hasFocus())
                return i;
        return -1;
    }

    void typeDigits(const QString &digits)
    {
        // The focused widget is asked for again at each character, because the screen moves the
        // focus after a digit. The text thus lands wherever the screen leads it, as with a real
        // keyboard.
        for (const QChar c : digits)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<SignInFixture>();
        // The clipboard is shared by all tests in the process, and a tap on a box reads it: a
        // six-digit code left by an earlier test would be filled in.
        QGuiApplication::clipboard()->clear();
    }

    void cleanup()
    {
        _screen.reset();
        _f.reset();
    }

    void withoutPhoneGoesToLogin()
    {
        open(QString());
        QTRY_COMPARE(_f->navigator.locations, QStringList{"/login"});
        // No countdown starts when there is no number to send a code to.
        QCOMPARE(_screen->cooldown(), 0);
    }

    void typingMovesAlongAndBack()
    {
        open();
        // The x is dropped without using up a box: 1, 2 and 3 fill boxes 0 to 2 and the focus
        // waits in box 3.
        typeDigits("12x3");
        QCOMPARE(_screen->code(), QStringLiteral("123"));
        QCOMPARE(focusedBox(), 3);
        // Sent straight to box 2, which holds the 3. The digit goes and the focus steps back to
        // box 1, not just to the emptied box.
        QTest::keyClick(_screen->box(2), Qt::Key_Backspace);
        QCOMPARE(_screen->code(), QStringLiteral("12"));
        QCOMPARE(focusedBox(), 1);
    }

    // Ctrl+V (or Meta+V) in any box: the boxes take the clipboard's digits from box 0 on.
    void clipboardPaste_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<int>("modifier");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("focus");
        // A full code leaves the focus in box 2, where the paste happened; a shorter one moves it
        // to the first empty box, so four digits give 4 and none gives 0.
        QTest::newRow("dashes and spaces") << "12-34 56" << int(Qt::ControlModifier) << "123456" << 2;
        QTest::newRow("four digits") << "1234" << int(Qt::ControlModifier) << "1234" << 4;
        QTest::newRow("extra digits dropped") << "12345678" << int(Qt::MetaModifier) << "123456" << 2;
        QTest::newRow("no digits empties") << "abc" << int(Qt::ControlModifier) << "" << 0;
    }

    void clipboardPaste()
    {
        QFETCH(QString, clipboard);
        QFETCH(int, modifier);
        QFETCH(QString, code);
        QFETCH(int, focus);
        open();
        // Two digits are there beforehand, so the rows also show that a paste replaces what was
        // typed: "1234" gives 1234, and "abc" leaves nothing.
        typeDigits("99");
        QCOMPARE(focusedBox(), 2);
        QGuiApplication::clipboard()->setText(clipboard);
        QTest::keyClick(_screen->box(2), Qt::Key_V, Qt::KeyboardModifiers(modifier));
        QCOMPARE(_screen->code(), code);
        QCOMPARE(focusedBox(), focus);
        QVERIFY(_f->requests("POST", "/auth/verify").isEmpty()); // pasting never verifies by itself
    }

    void secondDigitInFilledBoxCountsAsPaste()
    {
        open();
        typeDigits("7");
        _screen->box(0)->setFocus();
        // With the cursor behind the 7, the 8 makes the box hold "78". The digits are spread from
        // there: 7 stays in box 0, 8 goes to box 1 and the focus moves to box 2.
        _screen->box(0)->setCursorPosition(1);
        QTest::keyClick(_screen->box(0), '8');
        QCOMPARE(_screen->code(), QStringLiteral("78"));
        QCOMPARE(focusedBox(), 2);
    }

    // A tap keeps what was typed unless the clipboard holds exactly a six-digit code.
    void tapOnBox_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("code");
        QTest::newRow("empty clipboard") << "" << "123";
        QTest::newRow("other text") << "see you at 5" << "123";
        QTest::newRow("too few digits") << "98765" << "123";
        // Ctrl+V would pick the six digits out of this text; a tap must not, as the user may only
        // have wanted to place the cursor.
        QTest::newRow("digits among text") << "code 654321 expires" << "123";
        QTest::newRow("six digits") << " 654321\n" << "654321";
    }

    void tapOnBox()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, code);
        open();
        typeDigits("123");
        QGuiApplication::clipboard()->setText(clipboard);
        QTest::mouseClick(_screen->box(1), Qt::LeftButton);
        QCOMPARE(_screen->code(), code);
    }

    void confirmNeedsSixDigits()
    {
        open();
        typeDigits("12345");
        QTest::mouseClick(_screen->confirmButton(), Qt::LeftButton);
        QCOMPARE(_screen->errorBox()->text(), QStringLiteral("Please enter the 6-digit code"));
        QVERIFY(_screen->errorBox()->isVisibleTo(_screen.get()));
        // That nothing was sent cannot be polled for, so a wrongly sent request gets a moment to
        // arrive.
        QTest::qWait(50);
        QVERIFY(_f->requests("POST", "/auth/verify").isEmpty());
    }

    void cooldownCountsDown()
    {
        open();
        QPushButton *resend = _screen->resendButton();
        QCOMPARE(resend->text(), QStringLiteral("Resend code in 30 seconds"));
        QVERIFY(!resend->isEnabled());
        _f->sandbox.clock().advance(1000);
        QCOMPARE(resend->text(), QStringLiteral("Resend code in 29 seconds"));
        // 1 s and 28 s make 29 of the 30 seconds, so the button must still be disabled; the next
        // second enables it.
        _f->sandbox.clock().advance(28'000);
        QCOMPARE(resend->text(), QStringLiteral("Resend code in 1 seconds"));
        QVERIFY(!resend->isEnabled());
        _f->sandbox.clock().advance(1000);
        QCOMPARE(resend->text(), QStringLiteral("Resend code"));
        QVERIFY(resend->isEnabled());
        // Time past the end must not take the count below 0.
        _f->sandbox.clock().advance(5000);
        QCOMPARE(_screen->cooldown(), 0);
    }

    void resendOutcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("label");
        QTest::newRow("sent again") << 200 << "" << "Resend code in 30 seconds";
        QTest::newRow("refused") << 429 << "Could not resend code. Please try again." << "Resend code";
        QTest::newRow("server error") << 500 << "Could not resend code. Please try again." << "Resend code";
    }

    void resendOutcome()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, label);
        open();
        // Runs the first countdown out, since the button takes no click before that.
        _f->sandbox.clock().advance(30'000);
        if (status != 200)
            _f->server.failWith("POST", "/api/v1/auth/phone", status, QJsonObject{{"message", "no"}});
        QTest::mouseClick(_screen->resendButton(), Qt::LeftButton);
        QVERIFY(!_screen->resendButton()->isEnabled());
        QTRY_COMPARE(_f->requests("POST", "/auth/phone").size(), 1);
        QTRY_COMPARE(_screen->resendButton()->text(), label);
        QCOMPARE(_f->requests("POST", "/auth/phone").first().json().value("phone").toString(), QStringLiteral("0241234567"));
        // The refused row's label is the one shown while waiting, so the error is what tells the answer arrived.
        QTRY_COMPARE(_screen->errorBox()->text(), error);
        // After a success the box must be hidden, not merely empty.
        QCOMPARE(_screen->errorBox()->isVisibleTo(_screen.get()), !error.isEmpty());
    }

    void wrongCodeShowsServiceMessage()
    {
        open();
        // Pasting fills all six boxes without verifying, so the Return below is what starts the
        // request.
        QGuiApplication::clipboard()->setText("000000");
        QTest::keyClick(_screen->box(0), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(_screen->box(5), Qt::Key_Return);
        QVERIFY(_screen->isVerifying());
        QTRY_VERIFY(!_screen->isVerifying());
        QCOMPARE(_screen->errorBox()->text(), QStringLiteral("Invalid verification code"));
        // The user must be able to try another code without leaving the screen.
        QVERIFY(_screen->confirmButton()->isEnabled());
        QVERIFY(_f->navigator.locations.isEmpty());
        QVERIFY(!_f->auth().value().isSignedIn());
    }
};

CORVESSA_TEST(OtpVerifyTest)
#include "tst_otp_verify.moc"
