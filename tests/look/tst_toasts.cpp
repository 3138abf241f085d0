/*
 * Exercises SnackbarHelper, whose static functions share one active toast, one root window and one
 * clock, together with the ToastPill widgets it places in a window. Time comes from the sandbox's
 * clock, so lifetimes of several seconds are stepped through with advance() and not waited for. Qt
 * Test runs init and cleanup around each test and each data row, which keeps the shared state from
 * passing between them. Outcomes are read from the toast itself, from the clock's count of pending
 * timers, and from a QPointer turning null on deletion.
 */
#include "test_registry.h"
#include "test_support.h"
#include "widgets/snackbar_helper.h"

#include <QTest>

#include <memory>

namespace {
// Deferred deletes of removed toasts happen on the next event-loop turn.
void flushDeletes()
{
    // A null receiver means events for all objects. The type has to be named, because
    // processEvents() leaves deferred deletes alone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QList<ToastPill *> toastsIn(QWidget *window)
{
    // Finds pills at any depth, including one that awaits its deferred delete, so flushDeletes()
    // has to run before the result is counted.
    return window->findChildren<ToastPill *>();
}
} // namespace

class ToastTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestSandbox> _sandbox;
    std::unique_ptr<QWidget> _window;

private Q_SLOTS:
    void init()
    {
        // The sandbox comes first because it owns the clock handed to the helper on the next line.
        _sandbox = std::make_unique<TestSandbox>();
        SnackbarHelper::setClock(&_sandbox->clock());
        _window = std::make_unique<QWidget>();
        _window->resize(640, 400);
        _window->show();
    }

    void cleanup()
    {
        // The order matters. The toast goes while its window still exists, then the helper lets go
        // of the root window and the clock, and only after that are the window and the sandbox
        // that owns the clock destroyed. Reset earlier, they would leave the helper pointing at
        // objects that are gone.
        SnackbarHelper::removeCurrent();
        SnackbarHelper::setRootWindow(nullptr);
        SnackbarHelper::setClock(nullptr);
        _window.reset();
        _sandbox.reset();
    }

    void eachKindStaysItsTime_data()
    {
        // Picks the show function in the test's switch; the durations are milliseconds on the
        // sandbox's clock.
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QString>("action");
        QTest::addColumn<uint>("accent");
        QTest::newRow("success") << 0 << qint64(2000) << "" << 0xFF4CAF50u;
        QTest::newRow("info") << 1 << qint64(3000) << "" << 0xFF64B5F6u;
        QTest::newRow("warning") << 2 << qint64(3000) << "" << 0xFFFFB74Du;
        // Only the error kind brings an action without being given one, and it stays the longest.
        QTest::newRow("error") << 3 << qint64(4000) << "Dismiss" << 0xFFEF5350u;
    }

    void eachKindStaysItsTime()
    {
        QFETCH(int, kind);
        QFETCH(qint64, duration);
        QFETCH(QString, action);
        QFETCH(uint, accent);
        const QString text = QStringLiteral("Saved");
        switch (kind) {
        case 0:
            SnackbarHelper::showSuccess(_window.get(), text);
            break;
        case 1:
            SnackbarHelper::showInfo(_window.get(), text);
            break;
        case 2:
            SnackbarHelper::showWarning(_window.get(), text);
            break;
        default:
            SnackbarHelper::showError(_window.get(), text);
        }
        // Becomes null when the widget is deleted, which is how the last checks tell that the pill
        // has really gone.
        QPointer<ToastPill> toast = SnackbarHelper::activeToast();
        QVERIFY(toast);
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->message(), text);
        QCOMPARE(toast->actionLabel(), action);
        QCOMPARE(toast->accent().rgba(), accent);

        // Pins the limit to the millisecond: a success toast is untouched at 1999 and on its way
        // out at 2000.
        _sandbox->clock().advance(duration - 1);
        QVERIFY(!toast->isDismissing());
        _sandbox->clock().advance(1);
        QVERIFY(toast->isDismissing());
        // The helper gives the toast up as soon as its exit starts, although the widget itself
        // lives on until the exit ends.
        QCOMPARE(SnackbarHelper::activeToast(), nullptr);
        // The exit takes 180 ms, after which the toast is gone.
        _sandbox->clock().advance(179);
        // Flushed at 179 ms as well, so that a delete already posted too early would be carried
        // out here and show up in the next check.
        flushDeletes();
        QVERIFY(toast);
        _sandbox->clock().advance(1);
        flushDeletes();
        QVERIFY(!toast);
    }

    void aNewToastReplacesTheOldOneAtOnce()
    {
        SnackbarHelper::showError(_window.get(), QStringLiteral("first"));
        QPointer<ToastPill> first = SnackbarHelper::activeToast();
        _sandbox->clock().advance(1000);
        SnackbarHelper::showSuccess(_window.get(), QStringLiteral("second"));
        flushDeletes();
        QVERIFY(!first); // removed without the exit animation
        QCOMPARE(toastsIn(_window.get()).size(), 1);
        QCOMPARE(_sandbox->clock().pendingTimers(), 1); // only the second toast's timer runs

        QPointer<ToastPill> second = SnackbarHelper::activeToast();
        // The second toast gets its full 2000 ms from its own showing. Counted from the first
        // toast it appears at 1000, still stands at 2999 and leaves at 3000, before the first
        // one's 4000 would have run out.
        _sandbox->clock().advance(1999);
        QVERIFY(!second->isDismissing());
        _sandbox->clock().advance(1);
        QVERIFY(second->isDismissing());
    }

    void dismissClosesAnErrorToast()
    {
        SnackbarHelper::showError(_window.get(), QStringLiteral("Failed to send message: timeout"));
        QPointer<ToastPill> toast = SnackbarHelper::activeToast();
        QVERIFY(!toast->actionRect().isEmpty());
        // The click goes to the pill at the centre of actionRect(), because the action is an area
        // of the toast and is found by position.
        QTest::mouseClick(toast, Qt::LeftButton, {}, toast->actionRect().center());
        QVERIFY(toast->isDismissing());
        QCOMPARE(SnackbarHelper::activeToast(), nullptr);
        QCOMPARE(_sandbox->clock().pendingTimers(), 1); // the exit only; the 4 s timer is gone
        _sandbox->clock().advance(180);
        flushDeletes();
        QVERIFY(!toast);
    }

    void clicksOutsideTheActionDoNothing()
    {
        SnackbarHelper::showError(_window.get(), QStringLiteral("Oops"));
        ToastPill *toast = SnackbarHelper::activeToast();
        QTest::mouseClick(toast, Qt::LeftButton, {}, toast->pillRect().topLeft() + QPoint(24, 10));
        QVERIFY(!toast->isDismissing());
    }

    void callerActionRunsAfterTheDismissal()
    {
        bool ran = false;
        bool dismissingWhenRun = false;
        // Declared before the toast exists because the action captures it by reference. It is
        // filled in after showSuccess returns and before the click, so the action sees the real
        // toast when it runs.
        QPointer<ToastPill> toast;
        SnackbarHelper::showSuccess(_window.get(), QStringLiteral("Downloaded report.pdf"),
                                    ToastAction{QStringLiteral("Show in folder"), std::nullopt,
                                                [&] {
                                                    ran = true;
                                                    dismissingWhenRun = toast && toast->isDismissing();
                                                }},
                                    5000);
        toast = SnackbarHelper::activeToast();
        QTest::mouseClick(toast, Qt::LeftButton, {}, toast->actionRect().center());
        QVERIFY(ran);
        QVERIFY(dismissingWhenRun);
    }

    void aDayOrMoreHasNoTimer()
    {
        // The limit itself already counts: a duration of exactly kNoTimerFromMs starts no timer,
        // and the toast is still there after twice that time.
        SnackbarHelper::showSuccess(_window.get(), QStringLiteral("Stays"), std::nullopt, SnackbarHelper::kNoTimerFromMs);
        QCOMPARE(_sandbox->clock().pendingTimers(), 0);
        _sandbox->clock().advance(SnackbarHelper::kNoTimerFromMs * 2);
        QVERIFY(SnackbarHelper::activeToast());
    }

    void globalVariantsNeedARootWindow()
    {
        // No root window is set at this point, so there is nowhere to show the message and no
        // toast becomes active.
        SnackbarHelper::showErrorGlobal(QStringLiteral("Upload failed"));
        QCOMPARE(SnackbarHelper::activeToast(), nullptr);
        SnackbarHelper::setRootWindow(_window.get());
        SnackbarHelper::showSuccessGlobal(QStringLiteral("Uploaded"));
        QVERIFY(SnackbarHelper::activeToast());
        QCOMPARE(SnackbarHelper::activeToast()->window(), _window.get());
        // A screen that has gone away reaches the root window too.
        SnackbarHelper::showInfo(nullptr, QStringLiteral("Later"));
        // Comparing the text matters, since the earlier Uploaded toast would satisfy a check that
        // merely looked for an active one.
        QCOMPARE(SnackbarHelper::activeToast()->message(), QStringLiteral("Later"));
    }

    void aToastOfAClosedScreenGoesToTheRootWindow()
    {
        SnackbarHelper::setRootWindow(_window.get());
        QWidget screen;
        auto *field = new QWidget(&screen);
        screen.show();
        SnackbarHelper::showInfo(field, QStringLiteral("While open"));
        // The toast belongs to the top-level window around the field, even though a root window is
        // set.
        QCOMPARE(SnackbarHelper::activeToast()->window(), &screen);
        screen.close();
        // The field still exists, as close() only hides the screen here. A valid pointer is
        // therefore not enough for the helper to go by: a toast placed in the hidden screen would
        // never be seen.
        SnackbarHelper::showError(field, QStringLiteral("After closing"));
        QCOMPARE(SnackbarHelper::activeToast()->message(), QStringLiteral("After closing"));
        QCOMPARE(SnackbarHelper::activeToast()->window(), _window.get());
        QVERIFY(SnackbarHelper::activeToast()->isVisible());
    }

    void placementAndWrapping()
    {
        SnackbarHelper::showInfo(_window.get(), QStringLiteral("Short"));
        ToastPill *toast = SnackbarHelper::activeToast();
        // pillRect() is in the toast's own coordinates; adding the toast's position turns it into
        // window coordinates.
        QRect body = toast->pillRect().translated(toast->pos());
        // QRect::bottom() is one less than top plus height, hence the + 1. In the 400 pixel window
        // the pill must end at 376, 24 above the lower edge.
        QCOMPARE(body.bottom() + 1, _window->height() - 24);
        // One pixel of slack allows for integer rounding when the pill is centred on 320.
        QVERIFY(qAbs(body.center().x() - _window->width() / 2) <= 1);

        const QString longText = QStringLiteral("This message is far too long to fit on one line of a toast, so it has to wrap onto "
                                                "several lines while the pill stays within the window's margins.");
        SnackbarHelper::showError(_window.get(), longText);
        // Fetched again because the error toast has replaced the first one, whose pointer may no
        // longer be used.
        toast = SnackbarHelper::activeToast();
        body = toast->pillRect().translated(toast->pos());
        // At most 640 - 32 = 608 pixels, which leaves 16 on each side of a centred pill.
        QVERIFY(body.width() <= _window->width() - 32);
        QVERIFY(body.height() > 60); // more than one line
        // The toast follows the window's size.
        _window->resize(900, 500);
        // Read straight after the resize with no event-loop turn, so the toast has to move during
        // the resize itself, its lower edge going from 376 to 476.
        body = toast->pillRect().translated(toast->pos());
        QCOMPARE(body.bottom() + 1, 500 - 24);
    }
};

CORVESSA_TEST(ToastTest)
#include "tst_toasts.moc"
