// A new user's first minutes, on the built programs as scripts/run.sh starts them: corvessa-stand
// and corvessa on an X server, with no tray, a session bus of their own and a keyring that never
// answers (so no prompt can stop the sign-in), driven only by synthetic key and mouse events.
#include "acceptance_machine.h"
#include "test_registry.h"

using namespace Acceptance;

class FirstSignInTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first printed demo number and the code, typed; the session outlives a quit; the
    // window's close button quits when there is no tray to hide in.
    void phoneSignInIsKeptAcrossARestart()
    {
        Machine machine;
        QVERIFY(machine.ready());
        // The number as the stand-in prints it is the number the sign-in screen takes.
        static const QRegularExpression firstDemo(QStringLiteral("^  (0\\d{9})  (.+) \\(user 1\\)$"), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch demo = firstDemo.match(machine.standWelcome());
        QVERIFY2(demo.hasMatch(), qPrintable(machine.standWelcome()));
        const QString name = demo.captured(2);

        auto first = machine.startProgram();
        QVERIFY(!focusedWindowOf(*first).isEmpty());
        type(demo.captured(1));
        press({QStringLiteral("Return")});
        QTRY_VERIFY2_WITH_TIMEOUT(first->logs(QStringLiteral("navigating to /verify")), first->log().constData(), kStepMs);
        shootScreen(QStringLiteral("acceptance_code_screen"));
        type(QStringLiteral("123456"));
        press({QStringLiteral("Return")});
        QTRY_VERIFY2_WITH_TIMEOUT(first->logs(kChatScreen), first->log().constData(), kStepMs);
        QTRY_VERIFY_WITH_TIMEOUT(machine.meAnswers(name) > 0, kStepMs);
        shootScreen(QStringLiteral("acceptance_signed_in"));

        press({QStringLiteral("ctrl+q")});
        QTRY_VERIFY_WITH_TIMEOUT(!first->running(), kStepMs);
        QVERIFY2(first->quitCleanly(), first->log().constData());
        const int answeredBefore = machine.meAnswers(name);

        auto second = machine.startProgram();
        const QString window = focusedWindowOf(*second);
        QVERIFY(!window.isEmpty());
        QTRY_VERIFY2_WITH_TIMEOUT(second->logs(kChatScreen), second->log().constData(), kStepMs);
        QTRY_VERIFY_WITH_TIMEOUT(machine.meAnswers(name) > answeredBefore, kStepMs);
        QVERIFY2(!second->logs(QStringLiteral("No auth token found")), second->log().constData());

        // The close button is the last 46 px of the title bar, at the window's top right.
        const QRect frame = frameOf(window);
        QVERIFY(!frame.isEmpty());
        xdotool({QStringLiteral("mousemove"), QString::number(frame.x() + frame.width() - 23), QString::number(frame.y() + 10),
                 QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY2_WITH_TIMEOUT(!second->running(), second->log().constData(), kStepMs);
        QVERIFY2(second->quitCleanly(), second->log().constData());
    }

    // At scale factor 2 the window still fits the screen, and the sign-in card and the QR dialog
    // in it scroll instead of drawing their rows over each other (shown in the screenshots).
    void windowFitsTheScreenAtScaleTwo()
    {
        Machine machine;
        QVERIFY(machine.ready());
        QProcessEnvironment scaled;
        scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        auto run = machine.startProgram(scaled);
        const QString window = focusedWindowOf(*run);
        QVERIFY(!window.isEmpty());
        const QRect frame = frameOf(window);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY2(!frame.isEmpty() && screen.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
        shootScreen(QStringLiteral("acceptance_scale2_sign_in"));
        press({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
        QTRY_VERIFY2_WITH_TIMEOUT(run->logs(QStringLiteral("QR login: waiting for a phone")), run->log().constData(), kStepMs);
        shootScreen(QStringLiteral("acceptance_scale2_qr_dialog"));
        press({QStringLiteral("ctrl+q")});
        QTRY_VERIFY_WITH_TIMEOUT(!run->running(), kStepMs);
    }

    // "Log in with QR code" reached by keyboard; the stand-in, playing the phone, approves it
    // for another demo user through its control route.
    void qrSignInApprovedThroughTheControlRoute()
    {
        Machine machine;
        QVERIFY(machine.ready());
        auto run = machine.startProgram();
        QVERIFY(!focusedWindowOf(*run).isEmpty());
        // From the phone field: "Continue", then "Log in with QR code".
        press({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
        QTRY_VERIFY2_WITH_TIMEOUT(run->logs(QStringLiteral("QR login: waiting for a phone")), run->log().constData(), kStepMs);
        shootScreen(QStringLiteral("acceptance_qr_dialog"));

        QCOMPARE(machine.control({QStringLiteral("approve-qr"), QStringLiteral("2")}), QStringLiteral("QR sign-in approved for user 2"));
        QTRY_VERIFY2_WITH_TIMEOUT(run->logs(kChatScreen), run->log().constData(), kStepMs);
        QTRY_VERIFY_WITH_TIMEOUT(machine.meAnswers(QStringLiteral("Ben Sample")) > 0, kStepMs);
        QCOMPARE(machine.meAnswers(QStringLiteral("Ada Demo")), 0);
        shootScreen(QStringLiteral("acceptance_qr_signed_in"));

        press({QStringLiteral("ctrl+q")});
        QTRY_VERIFY_WITH_TIMEOUT(!run->running(), kStepMs);
        QVERIFY2(run->quitCleanly(), run->log().constData());
    }
};

CORVESSA_TEST(FirstSignInTest)
#include "tst_first_sign_in.moc"
