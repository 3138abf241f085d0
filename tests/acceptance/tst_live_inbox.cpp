// The chat list of a signed-in user on a real X server while a peer writes: the row of the chat
// that got the message moves to the top as it arrives, with no reload of the list.
#include "acceptance_machine.h"
#include "test_registry.h"

#include <QImage>

using namespace Acceptance;

namespace {

// The program's window as the X server shows it now.
QImage grabFrame(const QRect &frame)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
}

// Waits until two grabs a moment apart are the same picture: lists, avatars and fades settled.
QImage settledFrame(const QRect &frame)
{
    QImage last = grabFrame(frame);
    for (int i = 0; i < 30; ++i) {
        QTest::qWait(700);
        QImage now = grabFrame(frame);
        if (now == last)
            return now;
        last = std::move(now);
    }
    return last;
}

bool sameBand(const QImage &a, int ya, const QImage &b, int yb, int left, int right, int height)
{
    for (int y = 0; y < height; ++y) {
        if (ya + y >= a.height() || yb + y >= b.height())
            return false;
        for (int x = left; x < right; ++x)
            if (a.pixel(x, ya + y) != b.pixel(x, yb + y))
                return false;
    }
    return true;
}

} // namespace

class LiveInboxTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Ada's list settles; a person further down writes to her; that row is drawn under the pinned
    // ones and the row that was there is drawn, pixel for pixel, one row lower.
    void inboxMessageMovesItsRowToTheTopLive()
    {
        Machine machine;
        QVERIFY(machine.ready());
        auto run = machine.startProgram();
        const QString window = focusedWindowOf(*run);
        QVERIFY(!window.isEmpty());
        type(QStringLiteral("0241234567"));
        press({QStringLiteral("Return")});
        QTRY_VERIFY2_WITH_TIMEOUT(run->logs(QStringLiteral("navigating to /verify")), run->log().constData(), kStepMs);
        QTest::qWait(1000); // the code screen slides in and takes the focus
        type(QStringLiteral("123456"));
        press({QStringLiteral("Return")});
        QTRY_VERIFY2_WITH_TIMEOUT(run->logs(kChatScreen), run->log().constData(), kStepMs);
        QTRY_VERIFY2_WITH_TIMEOUT(run->logs(QStringLiteral("InboxRealtimeSync listening on private-user.1")), run->log().constData(), kStepMs);

        // Tall enough that the rows under the pinned ones and the notices show, with one to spare.
        xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), window, QStringLiteral("0"), QStringLiteral("0")});
        xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), window, QStringLiteral("1280"), QStringLiteral("900")});
        QRect frame;
        QTRY_VERIFY_WITH_TIMEOUT((frame = frameOf(window)) == QRect(0, 0, 1280, 900), kStepMs);
        // The pointer away from the window, so no row is hovered.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("1590"), QStringLiteral("990")});
        const QImage before = settledFrame(frame);
        saveScreenshot(before, QStringLiteral("acceptance_live_inbox_before"));

        QVERIFY(machine.control({QStringLiteral("say"), QStringLiteral("20"), QStringLiteral("Are we still on for Friday?")}).startsWith(QStringLiteral("user ")));
        QTRY_VERIFY2_WITH_TIMEOUT(grabFrame(frame) != before, "the window did not change", kStepMs);
        const QImage after = settledFrame(frame);
        saveScreenshot(after, QStringLiteral("acceptance_live_inbox_after"));

        // The sidebar's rows lie right of the rail and left of the main pane, whose empty state and
        // the rail's badge change too: look at the list's middle third only.
        const int left = frame.width() * 8 / 100, right = frame.width() * 22 / 100;
        QList<int> changed;
        for (int y = 0; y < frame.height(); ++y)
            if (!sameBand(before, y, after, y, left, right, 1))
                changed.append(y);
        QVERIFY2(!changed.isEmpty(), "the list did not change");
        // Somewhere a row was pushed down: a band of the picture before is drawn again one row
        // height lower (rows are 60 to 100 px high). The unread pill's count changes too, but
        // nothing there moves.
        bool pushedDown = false;
        for (int i = 0; i < changed.size() && !pushedDown; ++i)
            for (int h = 60; h <= 100 && !pushedDown; ++h)
                pushedDown = sameBand(before, changed.at(i), after, changed.at(i) + h, left, right, 40);
        QVERIFY2(pushedDown, "no row was pushed down by the one that got the message");
    }
};

CORVESSA_TEST(LiveInboxTest)
#include "tst_live_inbox.moc"
