// The quick-reply manager against the stand-in: what a load shows (counts, failures with Retry),
// the add and edit dialog's limits and blank fields, and delete with its confirmation.
#include "features/quick_replies/quick_replies_repository.h"
#include "features/quick_replies/ui/quick_replies_screen.h"
#include "signed_in_screen_fixture.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/snackbar_helper.h"
#include "widgets/toast_pill.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

const QString kList = QStringLiteral("/api/v1/quick-replies");

struct QuickRepliesFixture : SignedInScreenFixture<QuickRepliesScreen, QuickRepliesRepository> {
    QuickRepliesFixture() : SignedInScreenFixture({900, 620}) {}

    // The list answered as `replies`, each filled up to a valid element.
    void answerWith(const QJsonArray &replies)
    {
        server.overrideRoute("GET", kList, [replies](const StandRequest &) { return StandResponse::json(QJsonObject{{"quick_replies", replies}}); });
    }
    QLineEdit *titleField() { return field<QLineEdit>("quickReplyTitleField"); }
    QPlainTextEdit *messageField() { return field<QPlainTextEdit>("quickReplyMessageField"); }
    // Reads the replies the screen holds, in their order, not the text on the cards, and needs
    // open() to have been called.
    QStringList titles() const
    {
        QStringList out;
        for (const QuickReply &r : screen->quickReplies())
            out.append(r.title);
        return out;
    }
};

// The count is a raw JSON value so that a row can send null, a number or text. The other keys make
// an element that loads.
QJsonObject reply(qint64 id, const QString &title, const QJsonValue &uses)
{
    return {{"id", id}, {"title", title}, {"message", "Be right there"}, {"order", 0}, {"usage_count", uses}, {"last_used_at", QJsonValue::Null},
            {"created_at", "2026-12-01T10:00:00Z"}};
}

} // namespace

class QuickRepliesScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Without this, a toast left by one test could satisfy the next test's wait on shownToast()
    // before its own action is done.
    void cleanup() { SnackbarHelper::removeCurrent(); }

    // The count shows only above 0; an answer of another form fails the whole load with Retry.
    void loadShowsTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("counts"); // "-" for a card without a count
        QTest::addColumn<bool>("fails");
        const auto doc = [](const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
        // Null gives a card without a count label, written "-" here, and 12 gives "12x".
        QTest::newRow("null and 12") << doc({{"quick_replies", QJsonArray{reply(1, "A", QJsonValue::Null), reply(2, "B", 12)}}}) << QStringList{"-", "12x"} << false;
        QTest::newRow("zero") << doc({{"quick_replies", QJsonArray{reply(1, "A", 0)}}}) << QStringList{"-"} << false;
        QTest::newRow("empty") << doc({{"quick_replies", QJsonArray{}}}) << QStringList{} << false;
        QJsonObject noCreated = reply(2, "B", 1);
        noCreated.remove("created_at");
        // A reply that cannot be read is left out; the others show.
        QTest::newRow("no created_at") << doc({{"quick_replies", QJsonArray{reply(1, "A", 12), noCreated}}}) << QStringList{"12x"} << false;
        // A count sent as the text "3" is not converted: reply A is dropped and only B's "12x" is
        // left.
        QTest::newRow("count as text") << doc({{"quick_replies", QJsonArray{reply(1, "A", "3"), reply(2, "B", 12)}}}) << QStringList{"12x"} << false;
        // A missing key is a failure, whereas an empty array is a valid list with nothing in it.
        QTest::newRow("quick_replies missing") << doc({{"data", QJsonArray{}}}) << QStringList{} << true;
    }
    void loadShowsTheAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, counts);
        QFETCH(bool, fails);
        QuickRepliesFixture f;
        // The status is 200 in every row, so a failed load comes from the form of the body alone.
        f.server.overrideRoute("GET", kList, [body](const StandRequest &) { return StandResponse{200, body, "application/json", {}}; });
        QuickRepliesScreen &screen = f.open();
        if (fails) {
            QCOMPARE(screen.view(), QuickRepliesScreen::View::failed);
            QVERIFY2(screen.errorText().startsWith(QStringLiteral("Error: Failed to load quick replies: ")), qPrintable(screen.errorText()));
            // Retry loads again, and the service's own answer now shows.
            f.server.clearOverrides();
            screen.findChild<QPushButton *>(QStringLiteral("quickRepliesRetry"))->click();
            QTRY_COMPARE(screen.view(), QuickRepliesScreen::View::list);
            QCOMPARE(f.titles(), QStringList{"/thanks"});
            return;
        }
        QCOMPARE(screen.view(), counts.isEmpty() ? QuickRepliesScreen::View::empty : QuickRepliesScreen::View::list);
        QStringList shown;
        for (const QuickReply &r : screen.quickReplies()) {
            const auto *card = screen.findChild<QWidget *>(QStringLiteral("quickReplyCard-%1").arg(r.id));
            QVERIFY(card);
            // The label must be absent, not just hidden, when there is no count: findChild also
            // returns hidden widgets, and its text would be listed instead of "-".
            const auto *uses = card->findChild<QLabel *>(QStringLiteral("quickReplyUses"));
            shown.append(uses ? uses->text() : QStringLiteral("-"));
        }
        QCOMPARE(shown, counts);
    }

    // Save needs a title and a message that are not blank, and the fields stop at their limits.
    void dialogKeepsItsRules()
    {
        QuickRepliesFixture f;
        QuickRepliesScreen &screen = f.open();
        screen.addButton()->click();
        QTRY_VERIFY(f.modal());
        f.titleField()->setFocus();
        // Typed as key presses, 101 characters against a limit of 100: the last one is refused.
        QTest::keyClicks(f.titleField(), QString(101, u't'));
        QCOMPARE(f.titleField()->text().size(), 100);
        f.titleField()->setText(QStringLiteral("On my way"));
        // The title is valid at this point, so only the blank message can stop the save.
        f.messageField()->setPlainText(QStringLiteral("   \n  "));
        f.button(QStringLiteral("Save"))->click();
        // Nothing signals a save that does not happen, so the test gives a wrong one 50 ms to
        // close the dialog before checking.
        QTest::qWait(50);
        QVERIFY2(f.modal(), "saved a blank message");
        // QPlainTextEdit has no length limit of its own, unlike QLineEdit, so the limit has to be
        // enforced on top of it. With 1000 characters in place and the cursor at the end, one more
        // key must change nothing.
        f.messageField()->setPlainText(QString(1000, u'm'));
        f.messageField()->moveCursor(QTextCursor::End);
        QTest::keyClicks(f.messageField(), QStringLiteral("x"));
        QCOMPARE(f.messageField()->toPlainText(), QString(1000, u'm'));
        f.messageField()->setPlainText(QStringLiteral("  Coming now  "));
        f.button(QStringLiteral("Save"))->click();
        QTRY_COMPARE(shownToast(), QStringLiteral("Quick reply added"));
        QTRY_COMPARE(screen.view(), QuickRepliesScreen::View::list);
        QCOMPARE(f.titles(), (QStringList{"/thanks", "On my way"}));
        QCOMPARE(screen.quickReplies().last().message, QStringLiteral("Coming now"));
    }

    // Editing one field still sends both; a refused change leaves the list as it was.
    void editSendsTheWholePair()
    {
        QuickRepliesFixture f;
        QuickRepliesScreen &screen = f.open();
        // A copy, so the old title and message stay at hand after the screen's list has changed.
        const QuickReply thanks = screen.quickReplies().first();
        screen.findChild<QToolButton *>(QStringLiteral("quickReplyEdit"))->click();
        QTRY_VERIFY(f.modal());
        QCOMPARE(f.titleField()->text(), thanks.title);
        QCOMPARE(f.messageField()->toPlainText(), thanks.message);
        f.messageField()->setPlainText(QStringLiteral("Thanks a lot!"));
        f.button(QStringLiteral("Save"))->click();
        QTRY_COMPARE(shownToast(), QStringLiteral("Quick reply updated"));
        const QList<StandRequest> puts = f.server.requestsTo("PUT", QStringLiteral("%1/%2").arg(kList).arg(thanks.id));
        QCOMPARE(puts.size(), 1);
        // Comparing the whole object also rules out extra keys; the untouched title goes along
        // with the new message.
        QCOMPARE(puts.first().json(), (QJsonObject{{"title", thanks.title}, {"message", "Thanks a lot!"}}));
        QTRY_COMPARE(screen.view(), QuickRepliesScreen::View::list);
        QCOMPARE(screen.quickReplies().first().message, QStringLiteral("Thanks a lot!"));

        f.server.failWith("PUT", kList + QStringLiteral("/{id}"), 422, QJsonObject{{"message", "The title is taken."}});
        // Drops the requests recorded so far, so the GET count of 0 below shows that the refused
        // change did not reload the list.
        f.server.clearRequests();
        screen.findChild<QToolButton *>(QStringLiteral("quickReplyEdit"))->click();
        QTRY_VERIFY(f.modal());
        f.titleField()->setText(QStringLiteral("Other"));
        f.button(QStringLiteral("Save"))->click();
        // The toast from the first save may still be up, so this waits for the new one.
        QTRY_VERIFY(shownToast().startsWith(QStringLiteral("Failed: ")));
        QVERIFY(shownToast().contains(QStringLiteral("The title is taken.")));
        QCOMPARE(f.server.requestsTo("GET", kList).size(), 0);
        QCOMPARE(f.titles(), QStringList{thanks.title});
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("cancel") << "Cancel";
        QTest::newRow("delete") << "Delete";
    }
    void deleteAsksFirst()
    {
        QFETCH(QString, answer);
        QuickRepliesFixture f;
        QuickRepliesScreen &screen = f.open();
        screen.findChild<QToolButton *>(QStringLiteral("quickReplyDelete"))->click();
        QTRY_VERIFY(f.modal());
        f.button(answer)->click();
        if (answer == u"Cancel") {
            QTest::qWait(100);
            // The 100 ms wait above gives an unwanted DELETE time to arrive before the count is
            // read.
            QCOMPARE(f.server.requestsTo("DELETE", kList + QStringLiteral("/%1").arg(screen.quickReplies().first().id)).size(), 0);
            QCOMPARE(screen.view(), QuickRepliesScreen::View::list);
            return;
        }
        QTRY_COMPARE(shownToast(), QStringLiteral("Quick reply deleted"));
        QTRY_COMPARE(screen.view(), QuickRepliesScreen::View::empty);
    }

    // The list, the add dialog and the delete confirmation, in both themes.
    void screenshots()
    {
        for (const bool dark : {false, true}) {
            useClassicTheme(dark);
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            QuickRepliesFixture f;
            // A long message beside a short one puts wrapping into the picture, and 12 against
            // null shows cards with and without a count.
            QJsonObject longOne = reply(2, "Directions", 12);
            longOne.insert("message", QStringLiteral("Take the second left after the market, then walk past the blue gate and the school; "
                                                     "our house is the third on the right with the mango tree in front of it."));
            f.answerWith(QJsonArray{reply(1, "On my way", QJsonValue::Null), longOne});
            QuickRepliesScreen &screen = f.open();
            saveScreenshot(&f.window, QStringLiteral("quick_replies_") + theme);
            screen.addButton()->click();
            QTRY_VERIFY(f.modal());
            f.titleField()->setText(QStringLiteral("Running late"));
            f.messageField()->setPlainText(QStringLiteral("Sorry, I'm running about ten minutes late."));
            QTest::qWait(50);
            saveScreenshot(&f.window, QStringLiteral("quick_reply_dialog_") + theme);
            f.button(QStringLiteral("Cancel"))->click();
            // The add dialog must be gone first, or the wait for the delete dialog could pass on
            // the old one.
            QTRY_VERIFY(!f.modal());
            screen.findChild<QToolButton *>(QStringLiteral("quickReplyDelete"))->click();
            QTRY_VERIFY(f.modal());
            QTest::qWait(50);
            saveScreenshot(&f.window, QStringLiteral("quick_reply_delete_") + theme);
            f.button(QStringLiteral("Cancel"))->click();
            // The dialog's answer reaches the screen before the fixture goes.
            QTRY_VERIFY(!f.modal());
            QTest::qWait(50);
        }
        // The theme is not tied to a fixture, so the light one is put back for the tests that run
        // after.
        useClassicTheme(false);
    }
};

CORVESSA_TEST(QuickRepliesScreenTest)
#include "tst_quick_replies_screen.moc"
