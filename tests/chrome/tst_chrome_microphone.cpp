/*
 * Drives the microphone permission dialogs of calls and voice notes from the first question to the
 * final yes or no, with a scripted permission source in place of the system. The central helper
 * starts the coroutine under test, plays the user by pressing OK on each dialog, and records
 * titles and the answer for the table-driven test to compare. The remaining tests look at single
 * pieces: dialog texts, the recognition of "no device" error messages, closing by a click on the
 * barrier, the real sound-system source on a machine without input, and screenshots in both
 * themes.
 */
#include "platform/microphone/fake_microphone_permission.h"
#include "platform/microphone/sound_system_microphone_permission.h"
#include "platform/multimedia/multimedia.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_microphone_permission.h"
#include "widgets/desktop_typography.h"

#include <QAbstractButton>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

using Status = MicrophonePermissionStatus;

// Runs a flow to its end, answering every dialog with "OK, got it" and noting its title. When
// `closeViewAt` names a dialog (1 for the first), the view is closed while that dialog is open.
struct FlowRun {
    // Titles in the order the dialogs appeared, so a repeated dialog shows up twice.
    QStringList titles;
    // Stays empty until the coroutine returns, which is how the loop in runFlow tells "still
    // asking" from "answered no".
    std::optional<bool> answer;
};

// Returns void and fills `run` by reference because the QTRY macros leave the function with a bare
// return on failure. That return ends only this helper, so the caller must check for a failed test
// before using the result.
void runFlow(DesktopMicrophonePurpose purpose, FakeMicrophonePermission &permission, int closeViewAt, FlowRun &run)
{
    QWidget window;
    window.resize(1280, 720);
    // A child of the window, so it is freed with the window unless the run deletes it earlier.
    auto *view = new QWidget(&window);
    view->resize(400, 400);
    window.show();
    // The coroutine reaches its captures through the closure object, so the lambda is kept in a
    // named variable that outlives the suspended task. Calling a temporary lambda here would leave
    // the captures dangling after the first suspension.
    auto flow = [&]() -> QCoro::Task<> {
        // A QPointer turns null when the view is deleted, which lets the flow see that its view
        // has gone instead of using a dead pointer.
        QPointer<QWidget> context(view);
        // One co_await per statement: GCC 12 runs both arms of a conditional that holds two.
        QCoro::Task<bool> ensure = purpose == DesktopMicrophonePurpose::call ? ensureDesktopMicrophoneForCall(context, &permission)
                                                                             : ensureDesktopMicrophoneForRecording(context, &permission);
        run.answer = co_await std::move(ensure);
    };
    auto task = flow();
    // With permission already granted the answer is there before the first pass and the loop is
    // skipped. The longest expected flow has two dialogs; the limit of four lets surplus ones be
    // recorded while keeping a flow that asks forever from hanging the test.
    for (int shown = 1; !run.answer && shown <= 4; ++shown) {
        QTRY_VERIFY_WITH_TIMEOUT(run.answer || CentredModal::topOf(&window), 2000);
        CentredModal *modal = CentredModal::topOf(&window);
        // The wait above also ends when the flow has answered, and then there may be no dialog
        // left to press.
        if (!modal)
            break;
        auto *dialog = qobject_cast<DesktopMicrophoneDialog *>(modal->content());
        run.titles << DesktopMicrophoneDialog::title(dialog->kind());
        // The view goes before OK is pressed, so the flow resumes with its context already gone.
        // The dialog is looked up on the window, not on the view, and must survive this for the
        // click below.
        if (shown == closeViewAt)
            delete view;
        dialog->okButton()->click();
        // Gives what the click queued a turn before the next pass looks for the top dialog.
        QCoreApplication::processEvents();
    }
    // Covers flows that finish after the last dialog closes, and fails one that still has no
    // answer after the loop.
    QTRY_VERIFY_WITH_TIMEOUT(run.answer.has_value(), 2000);
}

} // namespace

// Most tests here build real widgets and rely on a running event loop, which the waiting macros
// and await provide.
class ChromeMicrophoneTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this once before the first test, so the typography is loaded before a dialog is
    // laid out or photographed.
    void initTestCase() { DesktopTypography::preloadNow(); }

    // `current` is the status before the flow starts, `answers` what the fake replies when asked,
    // and `requests` how often it must have been asked. Enums stored as int are cast back in
    // flows().
    void flows_data()
    {
        QTest::addColumn<int>("purpose");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<Status>>("answers");
        QTest::addColumn<int>("closeViewAt");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("requests");
        const int call = int(DesktopMicrophonePurpose::call);
        const int note = int(DesktopMicrophonePurpose::voiceNote);
        QTest::newRow("granted call") << call << int(Status::granted) << QList<Status>() << 0 << QStringList() << true << 0;
        QTest::newRow("granted note") << note << int(Status::granted) << QList<Status>() << 0 << QStringList() << true << 0;
        QTest::newRow("granted at the prompt") << call << int(Status::denied) << QList<Status>{Status::granted} << 0
                                               << QStringList{"Allow microphone"} << true << 1;
        QTest::newRow("refused for good") << note << int(Status::denied) << QList<Status>{Status::permanentlyDenied} << 0
                                          << QStringList{"Allow microphone", "Microphone access needed"} << false << 1;
        // The dialog to allow access comes up again after a plain refusal, but the system is not
        // asked a second time: two titles, one request.
        QTest::newRow("refused, not for good") << call << int(Status::denied) << QList<Status>{Status::denied} << 0
                                               << QStringList{"Allow microphone", "Allow microphone"} << false << 1;
        // A refusal already on record does not shorten the flow: the first dialog is shown and one
        // request made before the "access needed" dialog.
        QTest::newRow("refused already") << call << int(Status::permanentlyDenied) << QList<Status>{Status::permanentlyDenied} << 0
                                         << QStringList{"Allow microphone", "Microphone access needed"} << false << 1;
        // Without a device there is nothing to allow, so the flow shows one dialog and makes no
        // request.
        QTest::newRow("no device") << note << int(Status::noDevice) << QList<Status>() << 0 << QStringList{"Microphone not found"} << false << 0;
        QTest::newRow("device gone at the request") << call << int(Status::denied) << QList<Status>{Status::noDevice} << 0
                                                    << QStringList{"Allow microphone", "Microphone not found"} << false << 1;
        // The fake would grant access, yet the answer is false with no request: once the view is
        // gone the flow stops before asking.
        QTest::newRow("view closed in first dialog") << call << int(Status::denied) << QList<Status>{Status::granted} << 1
                                                     << QStringList{"Allow microphone"} << false << 0;
        // The request was already refused when the view closes, so this row checks that the flow
        // still finishes with false.
        QTest::newRow("view closed in second dialog") << note << int(Status::denied) << QList<Status>{Status::permanentlyDenied} << 2
                                                      << QStringList{"Allow microphone", "Microphone access needed"} << false << 1;
    }

    void flows()
    {
        QFETCH(int, purpose);
        QFETCH(int, current);
        QFETCH(QList<Status>, answers);
        QFETCH(int, closeViewAt);
        QFETCH(QStringList, titles);
        QFETCH(bool, answer);
        QFETCH(int, requests);
        // Lives in this function rather than in the helper, so its request count can be read after
        // the run.
        FakeMicrophonePermission permission(Status(current), answers);
        FlowRun run;
        runFlow(DesktopMicrophonePurpose(purpose), permission, closeViewAt, run);
        // Besides avoiding follow-up errors, this protects the dereference of `run.answer` below,
        // which may be empty if the helper gave up early.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(run.titles, titles);
        QCOMPARE(*run.answer, answer);
        QCOMPARE(permission.requests(), requests);
    }

    // Whole sentences are compared, so a wording change must be made here too. The two "allow"
    // rows differ in purpose alone and show that the text depends on it.
    void texts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("purpose");
        QTest::addColumn<QString>("text");
        QTest::newRow("allow call") << int(DesktopMicrophoneDialogKind::allowAccess) << int(DesktopMicrophonePurpose::call)
                                    << "To join calls, allow Corvessa access to your microphone when your system asks.";
        QTest::newRow("allow note") << int(DesktopMicrophoneDialogKind::allowAccess) << int(DesktopMicrophonePurpose::voiceNote)
                                    << "To record voice messages, allow Corvessa access to your microphone when your system asks.";
        QTest::newRow("not found call") << int(DesktopMicrophoneDialogKind::notFound) << int(DesktopMicrophonePurpose::call)
                                        << "You can't join this call because it looks like your computer doesn't have a microphone. Try "
                                           "connecting one, or restart the app after plugging it in.";
        QTest::newRow("denied note") << int(DesktopMicrophoneDialogKind::denied) << int(DesktopMicrophonePurpose::voiceNote)
                                     << "Microphone access is turned off for Corvessa. Allow microphone access for this app in your "
                                        "system's sound or privacy settings.";
    }

    void texts()
    {
        QFETCH(int, kind);
        QFETCH(int, purpose);
        QFETCH(QString, text);
        QCOMPARE(DesktopMicrophoneDialog::text(DesktopMicrophoneDialogKind(kind), DesktopMicrophonePurpose(purpose)), text);
    }

    // The error is recognised by its wording, whatever the case: "INPUT Device" counts. A
    // permission error and an empty message must not be taken for a missing microphone.
    void notFoundErrors_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("missing");
        QTest::newRow("input device any case") << "Could not open INPUT Device" << true;
        QTest::newRow("not found") << "Audio source not found" << true;
        QTest::newRow("no device") << "no device available" << true;
        QTest::newRow("no microphone") << "No microphone attached" << true;
        QTest::newRow("permission") << "Permission denied by the system" << false;
        QTest::newRow("empty") << "" << false;
    }

    void notFoundErrors()
    {
        QFETCH(QString, error);
        QFETCH(bool, missing);
        QCOMPARE(desktopMicrophoneNotFoundError(error), missing);
    }

    void barrierClosesTheDialog()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        // The task is kept rather than awaited at once, because it ends when the dialog closes and
        // the click that closes it comes later in this same function.
        auto task = showDesktopMicrophoneNotFoundDialog(&window);
        CentredModal *modal = CentredModal::topOf(&window);
        QVERIFY(modal);
        QCOMPARE(qobject_cast<DesktopMicrophoneDialog *>(modal->content())->kind(), DesktopMicrophoneDialogKind::notFound);
        QVERIFY(modal->content()->width() <= 420);
        // A card at most 420 px wide, centred in 800 px, leaves at least 190 px on either side, so
        // (5, 5) hits the barrier and not the card.
        QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(5, 5));
        // Returns once the dialog's coroutine has finished, so the check below does not race with
        // the closing.
        await(std::move(task));
        QVERIFY(!CentredModal::topOf(&window));
    }

    void soundSystemWithoutInput()
    {
        // The expected result holds just for a machine with no input. A missing multimedia backend
        // counts as that, so the test goes on when multimedia() is null.
        if (multimedia() && multimedia()->hasAudioInputs())
            QSKIP("this machine has a sound input");
        SoundSystemMicrophonePermission permission;
        QCOMPARE(await(permission.status()), Status::noDevice);
        // Asking must not turn a missing device into a refusal: request() reports the same status
        // as status().
        QCOMPARE(await(permission.request()), Status::noDevice);
    }

    void dialogScreenshots_data()
    {
        addThemeRows();
    }

    void dialogScreenshots()
    {
        // The `dark` column comes from the shared theme rows.
        QFETCH(bool, dark);
        QWidget window;
        window.resize(800, 600);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, QColor::fromRgba(dark ? 0xFF0B141A : 0xFFF0F2F5));
        window.setPalette(pal);
        window.setAutoFillBackground(true);
        window.show();
        const std::pair<DesktopMicrophoneDialogKind, const char *> kinds[] = {{DesktopMicrophoneDialogKind::allowAccess, "allow"},
                                                                              {DesktopMicrophoneDialogKind::notFound, "not_found"},
                                                                              {DesktopMicrophoneDialogKind::denied, "denied"}};
        for (const auto &[kind, name] : kinds) {
            auto task = showDesktopMicrophonePermissionDialog(&window, kind, DesktopMicrophonePurpose::call);
            CentredModal *modal = CentredModal::topOf(&window);
            const QImage shot = saveScreenshot(&window, QStringLiteral("chrome_microphone_%1_%2").arg(QLatin1String(name), QTest::currentDataTag()));
            // The sample point is 4 px inside the card's left edge at half its height, away from
            // the corners, where the card's own background is expected: white in light, 0xFF233138
            // in dark.
            const QRect card = modal->content()->geometry();
            QCOMPARE(shot.pixel(card.left() + 4, card.center().y()), dark ? 0xFF233138u : 0xFFFFFFFFu);
            // Each dialog is closed and its task finished before the next is opened, so topOf()
            // finds the new one on the following pass.
            modal->dismiss();
            await(std::move(task));
        }
    }
};

CORVESSA_TEST(ChromeMicrophoneTest)
#include "tst_chrome_microphone.moc"
