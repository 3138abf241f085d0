/*
 * Plays calls against a test server and checks when the rating sheet appears, what it sends and
 * how it behaves. Some tests end a call first and open the sheet directly through openSheet(),
 * then work its stars, chips, comment and buttons. Others play a call on the real call screen and
 * see whether the program brings the sheet up by itself. A directly opened sheet leaves a pending
 * task that completes after a successful send or after Skip, which is the signal to look at the
 * recorded requests. Requests are matched to a call by its session id.
 */
#include "call_screens_fixture.h"
#include "test_registry.h"
#include "theme_rows.h"

#include "features/calls/incoming_call_ringer.h"
#include "features/calls/ui/call_rating_sheet.h"
#include "widgets/centred_modal.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// A call of Ada's that Chidi answered, ended, and her rating sheet for it.
struct RatingFixture : CallScreensFixture {
    // A starting size only: theSheetFitsTheWindow resizes the window again before it opens the
    // sheet.
    RatingFixture() { window.resize(720, 640); }
    // Plays the whole call, so the service knows the session as answered and ended before a rating
    // for it arrives. The returned id outlives the call and serves both the rating request and
    // ratingsSent().
    qint64 endedCall()
    {
        const qint64 session = placeCall();
        control(QStringLiteral("answer"));
        control(QStringLiteral("end-call"));
        return session;
    }
    // Starts the sheet's task without waiting for it, since it finishes only once the user has
    // sent or skipped. The result is null if no open sheet is on top, and a second use replaces
    // the pending task of the first.
    CallRatingSheet *openSheet(const CallRatingRequest &request)
    {
        pending = startPending(showCallRatingSheet(&window, repository(), request));
        return sheet();
    }
    // Looked up afresh each time, so it also finds a sheet the program opened itself, and gives
    // null once the modal is closed even if its widgets still exist. The cast is needed because
    // the window is const inside this const method while topOf() takes a mutable widget.
    [[nodiscard]] CallRatingSheet *sheet() const
    {
        CentredModal *modal = CentredModal::topOf(const_cast<QWidget *>(static_cast<const QWidget *>(&window)));
        return modal && !modal->isClosed() ? modal->findChild<CallRatingSheet *>() : nullptr;
    }
    // Holds one body for each POST, in the order requests() lists them, so its size shows double
    // sends as well as missing ones.
    [[nodiscard]] QList<QJsonObject> ratingsSent(qint64 session)
    {
        QList<QJsonObject> bodies;
        for (const StandRequest &request : requests("POST", QStringLiteral("/calls/%1/rate").arg(session)))
            bodies.append(request.json());
        return bodies;
    }
    // Set by openSheet() alone; it stays null in tests where the program opens the sheet.
    std::shared_ptr<PendingTask> pending;
};

} // namespace

// The sheet after a call: stars, issues and a comment sent once to the service, and every call
// that started asks for it, whoever ended it.
class CallRatingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theRatingSendsWhatWasChosen_data()
    {
        QTest::addColumn<QStringList>("clicks"); // chip keys clicked in turn
        QTest::addColumn<QString>("comment");
        QTest::addColumn<bool>("withDuration");
        QTest::addColumn<QJsonObject>("expected");
        // The whole body is compared, so the platform the sheet reports has to be exactly this
        // one.
        const QJsonObject meta{{"platform", "linux"}};
        // Echo goes on, Other goes on, then the second Echo click takes Echo off again, which
        // leaves one issue. A chip that only ever switched on would send both.
        QTest::newRow("Echo, Other, un-Echo: only other; the comment trimmed")
            << QStringList{"echo", "other", "echo"} << QStringLiteral("  robot voice ") << true
            << QJsonObject{{"rating", 4}, {"issues", QJsonArray{"other"}}, {"comment", "robot voice"}, {"call_type", "voice"}, {"duration_seconds", 83}, {"client_meta", meta}};
        // The three optional keys must be absent, not null or empty: the comparison covers the
        // whole object, so a "comment" of "" or an empty "issues" array would fail it.
        QTest::newRow("nothing ticked, a blank comment, no known length: none of them sent")
            << QStringList{} << QStringLiteral("   \n ") << false << QJsonObject{{"rating", 4}, {"call_type", "voice"}, {"client_meta", meta}};
    }
    void theRatingSendsWhatWasChosen()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QString, comment);
        QFETCH(bool, withDuration);
        QFETCH(QJsonObject, expected);
        RatingFixture f;
        const qint64 session = f.endedCall();
        CallRatingSheet *sheet =
            f.openSheet({.sessionId = session, .callType = QStringLiteral("voice"), .durationSeconds = withDuration ? std::optional<qint64>(83) : std::nullopt});
        QVERIFY(sheet);
        QTest::mouseClick(sheet->star(4), Qt::LeftButton);
        for (const QString &key : clicks)
            QTest::mouseClick(sheet->chip(key), Qt::LeftButton);
        sheet->comment()->setPlainText(comment);
        QTest::mouseClick(sheet->submitButton(), Qt::LeftButton);
        // The send runs through the event loop, so the requests are counted only after the task
        // has finished.
        QTRY_VERIFY(f.pending->done);
        const QList<QJsonObject> sent = f.ratingsSent(session);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first(), expected);
        QCOMPARE(shownToast(), QStringLiteral("Thanks — your feedback helps us improve calls."));
        // The expected body names no user, yet the stored rating belongs to Ada: the service knows
        // the sender without being told in the body.
        QCOMPARE(f.server.world().calls.sessions.value(session).value("ratings").toArray().first().toObject().value("user_id").toInteger(), CallsFixture::kMe);
    }

    // No star, no send; a star fills those before it; a double press sends once.
    void submitNeedsAStarAndSendsOnce()
    {
        RatingFixture f;
        const qint64 session = f.endedCall();
        CallRatingSheet *sheet = f.openSheet({.sessionId = session, .callType = QStringLiteral("video"), .durationSeconds = 12});
        QVERIFY(!sheet->submitButton()->isEnabled());
        // Called directly because a disabled button swallows clicks; this reaches the check inside
        // submit() itself.
        sheet->submit();
        // An absent request cannot be polled for, so a wrongly sent one gets a moment to arrive
        // before the count is taken.
        QTest::qWait(20);
        QVERIFY(f.ratingsSent(session).isEmpty());

        QTest::mouseClick(sheet->star(3), Qt::LeftButton);
        QCOMPARE(sheet->rating(), 3);
        QVERIFY(sheet->submitButton()->isEnabled());
        // Holds the answer back so that the sheet can be examined while its send is still under
        // way. Without the delay the task might finish before the second submit() is tried.
        f.server.delay("POST", "/api/v1/calls/{id}/rate", 100);
        QTest::mouseClick(sheet->submitButton(), Qt::LeftButton);
        QVERIFY(!sheet->submitButton()->isEnabled());
        QVERIFY(!sheet->skipButton()->isEnabled());
        // The second press again goes past the disabled button, so only the sheet's own state can
        // stop a duplicate.
        sheet->submit();
        QTRY_VERIFY(f.pending->done);
        QCOMPARE(f.ratingsSent(session).size(), 1);
    }

    // A refused rating keeps the sheet, its stars and its comment for another try.
    void aFailedSendKeepsTheForm()
    {
        RatingFixture f;
        const qint64 session = f.endedCall();
        f.server.failWith("POST", "/api/v1/calls/{id}/rate", 500);
        CallRatingSheet *sheet = f.openSheet({.sessionId = session, .callType = QStringLiteral("voice"), .durationSeconds = 5});
        QTest::mouseClick(sheet->star(2), Qt::LeftButton);
        sheet->comment()->setPlainText(QStringLiteral("choppy"));
        QTest::mouseClick(sheet->submitButton(), Qt::LeftButton);
        // Only the fixed beginning is compared; the detail after the last colon is left open.
        QTRY_VERIFY(shownToast().startsWith(QStringLiteral("Could not send feedback: Failed to submit call rating: ")));
        // The same object must still be on top: a sheet closed and opened anew would have lost
        // what the user entered.
        QCOMPARE(f.sheet(), sheet);
        QCOMPARE(sheet->rating(), 2);
        QCOMPARE(sheet->comment()->toPlainText(), QStringLiteral("choppy"));
        QVERIFY(sheet->submitButton()->isEnabled());
        // A refusal does not complete the task. Skip does, further down, although nothing was ever
        // accepted by the service.
        QVERIFY(!f.pending->done);
        QTest::mouseClick(sheet->skipButton(), Qt::LeftButton);
        QTRY_VERIFY(f.pending->done);
    }

    // Length is counted in UTF-16 units, where the emoji takes two: 499 + 2 = 501 is over the
    // limit. Cutting at 500 would leave half a surrogate pair, so the whole emoji goes and 499
    // letters remain. Plain letters are cut exactly at the limit.
    void theCommentHoldsAtMost500Characters()
    {
        RatingFixture f;
        CallRatingSheet *sheet = f.openSheet({.sessionId = f.endedCall(), .callType = QStringLiteral("voice"), .durationSeconds = 5});
        sheet->comment()->setPlainText(QString(499, u'a') + QStringLiteral("😀"));
        QCOMPARE(sheet->comment()->toPlainText(), QString(499, u'a'));
        sheet->comment()->setPlainText(QString(600, u'b'));
        QCOMPARE(sheet->comment()->toPlainText().size(), CallRatingSheet::kCommentLimit);
    }

    // Every call that started asks for a rating, the one the peer ended too; a call nobody
    // answered does not.
    void everyCallThatStartedAsksForARating_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("peerEnds");
        QTest::addColumn<bool>("asked");
        QTest::newRow("the user hangs up") << true << false << true;
        QTest::newRow("the peer ends it") << true << true << true;
        QTest::newRow("hung up before anyone answered") << false << false << false;
    }
    void everyCallThatStartedAsksForARating()
    {
        QFETCH(bool, answered);
        QFETCH(bool, peerEnds);
        QFETCH(bool, asked);
        RatingFixture f;
        const QString room = f.callFromChat();
        // Becomes null when the screen is destroyed, which is how the test below knows that the
        // call screen has gone.
        QPointer<LiveKitCallScreen> screen(f.screen());
        // Read while the call is current, because the id is still needed after hanging up to find
        // its rating.
        const qint64 session = f.manager().currentSession()->id;
        if (answered) {
            f.peerAnswers(room);
            // Time passes on the sandbox clock, without real waiting. These 7,000 ms come back as
            // a duration_seconds of 7 in the rating.
            f.sandbox.clock().advance(7'000);
        }
        if (peerEnds) {
            // The peer's end has two parts: Chidi leaves the media room, then the service ends the
            // call. The user's own hang-up goes through the button instead.
            f.hub.leave(room, QStringLiteral("3"));
            f.control(QStringLiteral("end-call"));
        } else {
            QTest::mouseClick(screen->control(QStringLiteral("hangUp")), Qt::LeftButton);
        }
        QTRY_VERIFY(!screen);
        if (!asked) {
            // The sheet must not come at all, so the test waits a fixed time after the screen has
            // gone before it looks.
            QTest::qWait(50);
            QVERIFY(!f.sheet());
            return;
        }
        QTRY_VERIFY(f.sheet());
        QTest::mouseClick(f.sheet()->star(5), Qt::LeftButton);
        QTest::mouseClick(f.sheet()->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(f.ratingsSent(session).size(), 1);
        QCOMPARE(f.ratingsSent(session).first().value("duration_seconds").toInteger(), 7);
    }

    // A call this side never joined asks nothing: the caller waited in the room, but the join
    // failed as the room connected.
    void aCallThatNeverConnectedAsksNothing()
    {
        RatingFixture f;
        await(f.container.read(incomingCallRingerProvider).start(CallsFixture::kMe));
        // The call is placed only once the ringer listens on Ada's channel; before that an invite
        // would find no subscriber.
        QTRY_COMPARE(f.realtime().subscriberCount(QStringLiteral("private-user.1")), 1);
        f.control(QStringLiteral("call 3"));
        QTRY_VERIFY(f.screen() && f.screen()->isAwaitingAccept());
        QPointer<LiveKitCallScreen> screen(f.screen());
        const qint64 session = screen->inputs().sessionId;
        // With the caller already in the room, a missing peer cannot be the reason that no rating
        // is asked for.
        f.hub.join(screen->inputs().roomName, QStringLiteral("3"), QStringLiteral("Chidi Test"));
        // Set before Accept is clicked, because accepting is what opens the microphone and so
        // makes the connection fail.
        f.hub.failDevice(MediaTrackSource::Microphone, QStringLiteral("The microphone could not be opened"));
        QTest::mouseClick(screen->ringButton(QStringLiteral("accept")), Qt::LeftButton);
        QTRY_COMPARE(screen->statusText(), QStringLiteral("Connection failed"));
        // Time spent on the failed screen must not pass for the length of a call that started.
        f.sandbox.clock().advance(5'000);
        QTest::mouseClick(screen->control(QStringLiteral("hangUp")), Qt::LeftButton);
        QTRY_VERIFY(!screen);
        // The end reaches the service after the frame the prompt would have come in.
        QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).size(), 1);
        QVERIFY(!f.sheet());
    }

    // The sheet takes the height its form needs, up to the window, and scrolls beyond: it rests
    // on the window's bottom edge, and Submit can always be reached inside it.
    void theSheetFitsTheWindow_data()
    {
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("a tall window: as tall as the form") << 1100 << false;
        QTest::newRow("a short window: the window's height, scrolling") << 360 << true;
    }
    void theSheetFitsTheWindow()
    {
        QFETCH(int, windowHeight);
        QFETCH(bool, scrolls);
        RatingFixture f;
        // Resized before the sheet opens, so its first layout already has the height under test.
        f.window.resize(720, windowHeight);
        CallRatingSheet *sheet = f.openSheet({.sessionId = f.endedCall(), .callType = QStringLiteral("voice"), .durationSeconds = 5});
        QVERIFY(sheet);
        QWidget *card = CentredModal::topOf(&f.window)->content();
        auto *scroll = card->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // Polled until the card rests on the bottom edge, so that the measurements after it are
        // taken from its final place.
        QTRY_COMPARE(card->geometry().bottom(), f.window.rect().bottom());
        QVERIFY(card->geometry().top() >= 0);
        // A scroll bar's maximum is above 0 only when the form is taller than the space it is
        // shown in.
        QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, scrolls);
        // In the tall window the card may exceed the form by 64 pixels at most. Without this check
        // a card stretched to all 1100 pixels would also pass, since it rests on the bottom edge
        // and does not scroll.
        if (!scrolls)
            QVERIFY2(card->height() <= sheet->sizeHint().height() + 64, qPrintable(QStringLiteral("%1 for a form of %2").arg(card->height()).arg(sheet->sizeHint().height())));
        scroll->ensureWidgetVisible(sheet->submitButton());
        // The button sits deep inside the scroll area, so its corner is mapped to the window
        // before it is compared with the card and the window.
        const QRect submit(sheet->submitButton()->mapTo(&f.window, QPoint()), sheet->submitButton()->size());
        QVERIFY2(card->geometry().contains(submit) && f.window.rect().contains(submit),
                 qPrintable(QStringLiteral("Submit at %1,%2 %3×%4").arg(submit.x()).arg(submit.y()).arg(submit.width()).arg(submit.height())));
        saveScreenshot(&f.window, QStringLiteral("call_rating_sheet_%1").arg(windowHeight));
    }

    void theSheetLooksRight_data() { addThemeRows(); }
    void theSheetLooksRight()
    {
        const ThemeRow theme = useThemeRow();
        RatingFixture f;
        CallRatingSheet *sheet = f.openSheet({.sessionId = f.endedCall(), .callType = QStringLiteral("voice"), .durationSeconds = 5});
        // A star, a chip and a comment are set so that the picture shows the chosen states and not
        // just an empty form.
        QTest::mouseClick(sheet->star(4), Qt::LeftButton);
        QTest::mouseClick(sheet->chip(QStringLiteral("echo")), Qt::LeftButton);
        sheet->comment()->setPlainText(QStringLiteral("A little echo at the start"));
        saveScreenshot(&f.window, theme.picture(QStringLiteral("call_rating_sheet")));
        // Completes the sheet's task before the fixture is destroyed.
        QTest::mouseClick(sheet->skipButton(), Qt::LeftButton);
        QTRY_VERIFY(f.pending->done);
    }
};

CORVESSA_TEST(CallRatingTest)

#include "tst_call_rating.moc"
