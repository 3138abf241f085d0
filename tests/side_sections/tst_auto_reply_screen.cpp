// The auto-reply rules screen against the stand-in: what a load shows (active and inactive
// rules, delays, strict reading with Retry), the rule dialog's limits, blank fields and delay
// digits, toggling with the flag alone, edit and delete with their failures; and the settings
// modal that opens the management screens.
#include "features/auto_reply/auto_reply_repository.h"
#include "features/auto_reply/ui/auto_reply_screen.h"
#include "features/labels/ui/labels_screen.h"
#include "features/quick_replies/ui/quick_replies_screen.h"
#include "shell/settings_hub.h"
#include "signed_in_screen_fixture.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/info_note.h"
#include "widgets/snackbar_helper.h"
#include "widgets/toast_pill.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

const QString kRules = QStringLiteral("/api/v1/auto-replies");

// Builds one rule in the service's JSON form. The flag and the delay are QJsonValue rather than
// bool and int, so a row can pass null or text where the service would send a proper value.
QJsonObject rule(qint64 id, const QString &keyword, const QJsonValue &active, const QJsonValue &delay)
{
    return {{"id", id},           {"keyword", keyword}, {"reply_text", "Thanks for your message, I will answer soon."},
            {"delay_seconds", delay}, {"is_active", active}, {"created_at", "2026-12-01T10:00:00Z"},
            {"updated_at", "2026-12-01T10:00:00Z"}};
}

struct AutoReplyFixture : SignedInScreenFixture<AutoReplyScreen, AutoReplyRepository> {
    AutoReplyFixture() : SignedInScreenFixture({900, 640}) {}

    // A rule of user 1 kept by the stand-in, as the service would have stored it.
    qint64 seed(const QString &keyword, bool active, const QJsonValue &delay)
    {
        const qint64 id = server.world().messageTools.nextId++;
        server.world().messageTools.autoReplies[1].append(rule(id, keyword, active, delay));
        return id;
    }
    // Finds the card by object name on each call and gives null when no card has that id. Tests
    // call it again after a reload instead of keeping the pointer.
    QWidget *card(qint64 id) { return screen->findChild<QWidget *>(QStringLiteral("autoReplyCard-%1").arg(id)); }
    // The add dialog filled in and saved.
    void add(const QString &keyword, const QString &reply, const QString &delay)
    {
        // Returns right after the click on Save, without waiting for the request, so the caller
        // waits for the POST or the toast itself. A wait that fails in here leaves only this
        // helper, not the test that called it.
        screen->addButton()->click();
        QTRY_VERIFY(modal());
        field<QLineEdit>("autoReplyKeywordField")->setText(keyword);
        field<QPlainTextEdit>("autoReplyTextField")->setPlainText(reply);
        field<QLineEdit>("autoReplyDelayField")->setText(delay);
        button(QStringLiteral("Save"))->click();
    }
};

// What a card shows: "active" or "inactive" (robot, badge and toggle agree) and the delay line.
QString describeCard(QWidget *card)
{
    // The card must exist and hold a toggle, since neither is checked for null here. The delay
    // label may be absent.
    const bool robotActive = card->findChild<QLabel *>(QStringLiteral("autoReplyRobotActive"));
    const bool badge = card->findChild<QLabel *>(QStringLiteral("autoReplyInactive"));
    const QString toggle = card->findChild<QToolButton *>(QStringLiteral("autoReplyToggle"))->toolTip();
    // The tooltip names what a click would do, so an active card says "Disable". If the robot, the
    // badge and the tooltip disagree, the result is "mixed", which no row expects, so a
    // half-updated card fails the comparison.
    QString state = robotActive && !badge && toggle == u"Disable" ? QStringLiteral("active")
                    : !robotActive && badge && toggle == u"Enable" ? QStringLiteral("inactive")
                                                                    : QStringLiteral("mixed");
    // A card without a delay line gives "-". An active rule with 30 seconds reads "active 30s
    // delay", an inactive one with 0 reads "inactive -".
    const auto *delay = card->findChild<QLabel *>(QStringLiteral("autoReplyDelay"));
    return state + u' ' + (delay ? delay->text() : QStringLiteral("-"));
}

} // namespace

class AutoReplyScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each row, so a toast left by one row cannot satisfy, or spoil, the
    // toast check of the next.
    void cleanup() { SnackbarHelper::removeCurrent(); }

    // Cards follow the answer; one element of another form fails the whole load, with Retry.
    void loadShowsTheAnswer_data()
    {
        QTest::addColumn<QJsonArray>("rules");
        QTest::addColumn<QStringList>("cards"); // empty: the load fails
        // The odd rules start as complete ones and differ in a single key, so a row's result can
        // only come from that key.
        QJsonObject noActive = rule(1, "hello", true, 0);
        noActive.remove("is_active");
        QJsonObject noUpdated = rule(2, "price", true, QJsonValue::Null);
        noUpdated.remove("updated_at");
        QJsonObject idAsText = rule(1, "hello", true, 30);
        idAsText.insert("id", "1");
        // Both 0 and null give no delay line, and a null is_active counts as active, just as a
        // missing one does in the next row.
        QTest::newRow("active, inactive, null")
            << QJsonArray{rule(1, "hello", true, 30), rule(2, "hours", false, 0), rule(3, "menu", QJsonValue::Null, QJsonValue::Null)}
            << QStringList{"active 30s delay", "inactive -", "active -"};
        QTest::newRow("is_active missing") << QJsonArray{noActive} << QStringList{"active -"};
        // A rule that cannot be read is left out; the others show.
        QTest::newRow("no updated_at") << QJsonArray{rule(1, "hello", true, 30), noUpdated} << QStringList{"active 30s delay"};
        // The delay "30" is text, not a number, so rule 1 is dropped rather than converted. Only
        // rule 2 remains, and its delay of 0 gives "inactive -".
        QTest::newRow("delay as text") << QJsonArray{rule(1, "hello", true, "30"), rule(2, "hours", false, 0)} << QStringList{"inactive -"};
        QTest::newRow("id as text") << QJsonArray{idAsText, rule(2, "hours", false, 0)} << QStringList{"inactive -"};
    }
    void loadShowsTheAnswer()
    {
        QFETCH(QJsonArray, rules);
        QFETCH(QStringList, cards);
        AutoReplyFixture f;
        f.server.overrideRoute("GET", kRules, [rules](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", rules}}); });
        AutoReplyScreen &screen = f.open();
        if (cards.isEmpty()) {
            QCOMPARE(screen.view(), AutoReplyScreen::View::failed);
            QVERIFY2(screen.errorText().startsWith(QStringLiteral("Error: Failed to load auto-reply rules: ")), qPrintable(screen.errorText()));
            // Retry loads again; the service's own (empty) list now shows with its note.
            f.server.clearOverrides();
            screen.retryButton()->click();
            QTRY_COMPARE(screen.view(), AutoReplyScreen::View::empty);
            QCOMPARE(screen.findChild<InfoNote *>()->text(), QStringLiteral("Auto-replies automatically respond to messages containing your "
                                                                            "keywords. They only work in one-to-one chats, not in groups."));
            return;
        }
        // Compared without waiting, so this counts on open() returning only once the load has
        // ended.
        QCOMPARE(screen.view(), AutoReplyScreen::View::list);
        QStringList shown;
        // Goes by the rules the screen kept, in its order. Comparing the whole list therefore
        // checks the number and order of the rules as well as what each card says.
        for (const AutoReplyRule &r : screen.rules())
            shown.append(describeCard(f.card(r.id)));
        QCOMPARE(shown, cards);
    }

    // Save needs a keyword and a reply text that are not blank; the fields stop at their limits and
    // the delay takes digits only, typed or pasted.
    void dialogKeepsItsRules()
    {
        // One dialog stays open for the whole test until the last Save. That is why the field
        // pointers taken below can be used again after each refused attempt.
        AutoReplyFixture f;
        AutoReplyScreen &screen = f.open();
        QCOMPARE(screen.view(), AutoReplyScreen::View::empty);
        screen.addButton()->click();
        QTRY_VERIFY(f.modal());
        auto *keyword = f.field<QLineEdit>("autoReplyKeywordField");
        auto *reply = f.field<QPlainTextEdit>("autoReplyTextField");
        auto *delay = f.field<QLineEdit>("autoReplyDelayField");
        QVERIFY(f.field<QCheckBox>("autoReplyActive")->isChecked());
        // Types 256 characters as key events; the last one is dropped, leaving 255, and the
        // counter must agree.
        QTest::keyClicks(keyword, QString(256, u'k'));
        QCOMPARE(keyword->text().size(), 255);
        QCOMPARE(f.field<QLabel>("autoReplyKeywordCounter")->text(), QStringLiteral("255/255"));
        // Fills the reply to its limit of 1000 in one go. The cursor is then moved to the end,
        // because setPlainText() leaves it at the start, and one more key must change nothing.
        reply->setPlainText(QString(1000, u'r'));
        reply->moveCursor(QTextCursor::End);
        QTest::keyClicks(reply, QStringLiteral("x"));
        QCOMPARE(reply->toPlainText(), QString(1000, u'r'));
        delay->setFocus();
        // Of the six keys only 1 and 2 are digits, so "12" stays; the letter, the signs and the
        // space are dropped one by one.
        QTest::keyClicks(delay, QStringLiteral("1a-2 ."));
        QCOMPARE(delay->text(), QStringLiteral("12"));
        // The text goes in at the cursor, after the 2. The 3 must be picked out of it, giving
        // "123"; refusing the paste as a whole would fail here. This value is the delay saved at
        // the end of the test.
        delay->insert(QStringLiteral(" 3 s")); // as a paste lands
        QCOMPARE(delay->text(), QStringLiteral("123"));

        // True when Save left the dialog open and sent nothing. There is no event to wait for when
        // nothing happens, hence the fixed pause. The log is not cleared between calls, so a POST
        // from an earlier attempt would fail the later ones too.
        const auto refused = [&](const QString &keywordText, const QString &replyText) {
            keyword->setText(keywordText);
            reply->setPlainText(replyText);
            f.button(QStringLiteral("Save"))->click();
            QTest::qWait(30);
            return f.modal() != nullptr && f.server.requestsTo("POST", kRules).isEmpty();
        };
        // In each of these attempts the other field is valid, so only the blank one can be the
        // reason for the refusal.
        QVERIFY2(refused(QStringLiteral("   "), QStringLiteral("Hello")), "saved a keyword of spaces");
        QVERIFY2(refused(QStringLiteral("hello"), QString()), "saved an empty reply text");
        QVERIFY2(refused(QStringLiteral("hello"), QStringLiteral(" \n ")), "saved a blank reply text");

        f.field<QCheckBox>("autoReplyActive")->setChecked(false);
        keyword->setText(QStringLiteral("  hours "));
        reply->setPlainText(QStringLiteral(" We are open 9 to 5. "));
        f.button(QStringLiteral("Save"))->click();
        QTRY_COMPARE(shownToast(), QStringLiteral("Auto-reply rule added"));
        // The refused attempts sent nothing, so first() is this save. Keyword and reply arrive
        // without their outer spaces, and the delay as the number 123, not as text.
        QCOMPARE(f.server.requestsTo("POST", kRules).first().json(),
                 (QJsonObject{{"keyword", "hours"}, {"reply_text", "We are open 9 to 5."}, {"delay_seconds", 123}, {"is_active", false}}));
        f.settled();
        QCOMPARE(screen.view(), AutoReplyScreen::View::list);
        QCOMPARE(describeCard(f.card(screen.rules().first().id)), QStringLiteral("inactive 123s delay"));
    }

    // The delay is sent as its decimal value, or not at all when blank or too large.
    void delayIsSentAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QJsonValue>("sent"); // undefined: no key
        QTest::addColumn<QString>("card");
        // Leading zeros are dropped by reading the text as a decimal number: 007 is sent as 7, not
        // as octal or text.
        QTest::newRow("007") << "007" << QJsonValue(7) << "active 7s delay";
        QTest::newRow("empty") << "" << QJsonValue(QJsonValue::Undefined) << "active -";
        QTest::newRow("zero shows no delay") << "0" << QJsonValue(0) << "active -";
        // Twenty nines are more than a signed 64-bit integer holds; its maximum, in the next row,
        // has 19 digits. The key is then left out, and the rule is still saved, without a delay.
        QTest::newRow("twenty nines") << QString(20, u'9') << QJsonValue(QJsonValue::Undefined) << "active -";
        QTest::newRow("the largest that fits") << "9223372036854775807" << QJsonValue(qint64(9223372036854775807LL)) << "";
    }
    void delayIsSentAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QJsonValue, sent);
        QFETCH(QString, card);
        AutoReplyFixture f;
        AutoReplyScreen &screen = f.open();
        f.add(QStringLiteral("hello"), QStringLiteral("Hi there!"), typed);
        // Waits for the request rather than the toast, because a row with no card text ends after
        // the body has been checked.
        QTRY_COMPARE(f.server.requestsTo("POST", kRules).size(), 1);
        const QJsonObject body = f.server.requestsTo("POST", kRules).first().json();
        // value() gives Undefined for a key that is not there, so rows without a delay compare
        // equal here. A delay sent as null would not.
        QCOMPARE(body.value("delay_seconds"), sent);
        QCOMPARE(body.contains("delay_seconds"), !sent.isUndefined());
        if (card.isEmpty())
            return;
        QTRY_COMPARE(shownToast(), QStringLiteral("Auto-reply rule added"));
        f.settled();
        QCOMPARE(describeCard(f.card(screen.rules().first().id)), card);
    }

    // Editing sends the fields and the flag; clearing a stored delay sends it as null, so the rule
    // replies at once afterwards as the field's hint promises.
    void editClearsADelayEmptied()
    {
        // The rule starts with a delay of 30, so the dialog has something to clear. The prefilled
        // values are checked first, because the save sends them back along with the changes.
        AutoReplyFixture f;
        const qint64 id = f.seed(QStringLiteral("hello"), true, 30);
        AutoReplyScreen &screen = f.open();
        f.card(id)->findChild<QToolButton *>(QStringLiteral("autoReplyEdit"))->click();
        QTRY_VERIFY(f.modal());
        QCOMPARE(f.field<QLineEdit>("autoReplyKeywordField")->text(), QStringLiteral("hello"));
        QCOMPARE(f.field<QLineEdit>("autoReplyDelayField")->text(), QStringLiteral("30"));
        QVERIFY(f.field<QCheckBox>("autoReplyActive")->isChecked());
        f.field<QLineEdit>("autoReplyDelayField")->clear();
        f.field<QLineEdit>("autoReplyKeywordField")->setText(QStringLiteral("hi"));
        f.button(QStringLiteral("Save"))->click();
        QTRY_COMPARE(shownToast(), QStringLiteral("Auto-reply rule updated"));
        const QList<StandRequest> puts = f.server.requestsTo("PUT", kRules + QStringLiteral("/%1").arg(id));
        QCOMPARE(puts.size(), 1);
        // The body carries the untouched reply text and flag too. The emptied delay is an explicit
        // null here, whereas adding a rule with a blank delay leaves the key out.
        QCOMPARE(puts.first().json(), (QJsonObject{{"keyword", "hi"},
                                                   {"reply_text", "Thanks for your message, I will answer soon."},
                                                   {"delay_seconds", QJsonValue::Null},
                                                   {"is_active", true}}));
        f.settled();
        QCOMPARE(screen.rules().first().keyword, QStringLiteral("hi"));
        QCOMPARE(describeCard(f.card(id)), QStringLiteral("active -"));
    }

    // The toggle sends {is_active} alone and shows the new state after the reload; a refused
    // toggle says so and leaves the list as it was.
    void toggleSendsTheFlagAlone()
    {
        AutoReplyFixture f;
        const qint64 id = f.seed(QStringLiteral("hello"), true, 30);
        AutoReplyScreen &screen = f.open();
        f.card(id)->findChild<QToolButton *>(QStringLiteral("autoReplyToggle"))->click();
        QTRY_COMPARE(f.server.requestsTo("PUT", kRules + QStringLiteral("/%1").arg(id)).size(), 1);
        QCOMPARE(f.server.requestsTo("PUT", kRules + QStringLiteral("/%1").arg(id)).first().json(), (QJsonObject{{"is_active", false}}));
        // The first GET is the load made by open(), the second the reload after the toggle. The
        // card is read only after that, and it must keep its 30 seconds although the PUT did not
        // mention them.
        QTRY_COMPARE(f.server.requestsTo("GET", kRules).size(), 2);
        f.settled();
        QCOMPARE(describeCard(f.card(id)), QStringLiteral("inactive 30s delay"));
        QVERIFY(shownToast().isEmpty()); // no success toast for a toggle

        f.server.failWith("PUT", kRules + QStringLiteral("/{id}"), 500, QJsonObject{{"message", "Server Error"}});
        // Clearing the log makes first() below the second PUT and starts the count of GETs at
        // zero, so a reload after the failure would be noticed.
        f.server.clearRequests();
        f.card(id)->findChild<QToolButton *>(QStringLiteral("autoReplyToggle"))->click();
        QTRY_VERIFY(shownToast().startsWith(QStringLiteral("Failed to update: Failed to update auto-reply rule")));
        // The rule is inactive by now, so the click asks for the opposite of the first one, true.
        QCOMPARE(f.server.requestsTo("PUT", kRules + QStringLiteral("/%1").arg(id)).first().json(), (QJsonObject{{"is_active", true}}));
        QCOMPARE(f.server.requestsTo("GET", kRules).size(), 0);
        QCOMPARE(screen.view(), AutoReplyScreen::View::list);
    }

    // A refused add or edit says "Failed: " and the cause; the list is not reloaded.
    void refusedChangeLeavesTheList()
    {
        AutoReplyFixture f;
        f.seed(QStringLiteral("hello"), true, QJsonValue::Null);
        AutoReplyScreen &screen = f.open();
        f.server.failWith("POST", kRules, 422, QJsonObject{{"message", "The keyword has already been taken."}});
        // Drops the GET made by open(), so the zero below speaks only of what follows the refused
        // add.
        f.server.clearRequests();
        f.add(QStringLiteral("hello"), QStringLiteral("Hi"), QString());
        QTRY_VERIFY(shownToast().startsWith(QStringLiteral("Failed: Failed to create auto-reply rule")));
        QVERIFY(shownToast().contains(QStringLiteral("The keyword has already been taken.")));
        QCOMPARE(f.server.requestsTo("GET", kRules).size(), 0);
        QCOMPARE(screen.rules().size(), 1);
    }

    // Each row starts with a single rule, so a successful delete must end in the empty view, while
    // a cancelled or refused one keeps the rule.
    void deleteAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("status"); // of the DELETE
        QTest::newRow("cancel") << "Cancel" << 200;
        QTest::newRow("delete") << "Delete" << 200;
        QTest::newRow("delete refused") << "Delete" << 500;
    }
    void deleteAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(int, status);
        AutoReplyFixture f;
        const qint64 id = f.seed(QStringLiteral("hello"), true, QJsonValue::Null);
        AutoReplyScreen &screen = f.open();
        if (status != 200)
            f.server.failWith("DELETE", kRules + QStringLiteral("/{id}"), status);
        f.card(id)->findChild<QToolButton *>(QStringLiteral("autoReplyDelete"))->click();
        QTRY_VERIFY(f.modal());
        QCOMPARE(f.modal()->content()->findChild<QLabel *>(QStringLiteral("alertTitle"))->text(), QStringLiteral("Delete Auto-Reply Rule"));
        f.button(answer)->click();
        const QString path = kRules + QStringLiteral("/%1").arg(id);
        if (answer == u"Cancel") {
            // A request that is not sent gives nothing to wait for, so the test allows it a moment
            // to appear before counting.
            QTest::qWait(100);
            QCOMPARE(f.server.requestsTo("DELETE", path).size(), 0);
            QCOMPARE(screen.view(), AutoReplyScreen::View::list);
            return;
        }
        if (status != 200) {
            QTRY_VERIFY(shownToast().startsWith(QStringLiteral("Failed to delete: Failed to delete auto-reply rule")));
            QCOMPARE(screen.rules().size(), 1);
            return;
        }
        QTRY_COMPARE(shownToast(), QStringLiteral("Auto-reply rule deleted"));
        QTRY_COMPARE(screen.view(), AutoReplyScreen::View::empty);
    }

    // The settings hub's entries open each management screen in the centred modal under its own
    // title; the screen keeps its title bar, and closing the modal completes the call.
    void settingsDetailOpensInTheModal_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("screen");
        QTest::newRow("quick replies") << "Quick replies" << "QuickRepliesScreen";
        QTest::newRow("auto replies") << "Auto replies" << "AutoReplyScreen";
        QTest::newRow("labels") << "Labels" << "LabelsScreen";
    }
    void settingsDetailOpensInTheModal()
    {
        QFETCH(QString, title);
        QFETCH(QString, screen);
        AutoReplyFixture f;
        f.seed(QStringLiteral("hello"), true, 30);
        const qint64 longest = f.seed(QString(255, u'k'), true, 30);
        // QJsonArray hands out values, so the rule is copied, changed and written back. Index 1 is
        // the second of the two rules just seeded into an empty list.
        QJsonObject longRule = f.server.world().messageTools.autoReplies[1].last().toObject();
        longRule.insert("reply_text", QString(1000, u'r'));
        f.server.world().messageTools.autoReplies[1].replace(1, longRule);
        f.window.show();
        const SettingsScreen::Pages pages = settingsPages(f.container);
        // Picks the hub's own function for the row; a name that matches neither comparison falls
        // through to labels. Calling it below creates the screen for the modal.
        const std::function<QWidget *()> page = screen == QLatin1String("QuickRepliesScreen") ? pages.quickReplies
                                                : screen == QLatin1String("AutoReplyScreen")  ? pages.autoReplies
                                                                                              : pages.labels;
        // Starts the call without blocking on it. The returned object's done and failure are
        // looked at only at the end, after the modal has been closed.
        const auto shown = startPending(showSettingsDetailModal(&f.window, page(), title));
        QTRY_VERIFY(f.modal());
        QCOMPARE(f.modal()->content()->findChild<QLabel *>(QStringLiteral("modalTitle"))->text(), title);
        // Searches for the shared base type, so the same checks serve the three screens; the
        // object name then tells which one it is.
        auto *inside = f.modal()->content()->findChild<ManagementListScreen *>();
        QVERIFY(inside);
        QCOMPARE(inside->objectName(), screen);
        QTRY_COMPARE(inside->view(), ManagementListScreen::View::list);
        QVERIFY(inside->isVisible());
        // Guards against a modal shrunk to little more than its title bar, in which the list would
        // exist but hardly be seen.
        QVERIFY(f.modal()->content()->height() > inside->addButton()->height() * 4);
        if (screen == QLatin1String("AutoReplyScreen")) {
            // The longest keyword and reply text are cut to their lines; the card stays inside.
            const QWidget *card = inside->findChild<QWidget *>(QStringLiteral("autoReplyCard-%1").arg(longest));
            QVERIFY(card);
            QTRY_VERIFY(card->isVisible());
            // Maps the card's right edge into the screen's coordinates, so spacing around the card
            // counts too. The label below still holds all 255 characters, so any cutting happens
            // in the drawing and not in the text.
            QVERIFY2(card->mapTo(inside, QPoint(card->width(), 0)).x() <= inside->width(), "a long rule widened the list");
            QCOMPARE(card->findChild<QLabel *>(QStringLiteral("autoReplyKeyword"))->text(), QString(255, u'k'));
        }
        // The screen's own dialogs open over the modal, which stays under them.
        inside->addButton()->click();
        // modal() now gives the add dialog on top, whose content has no management screen. After
        // dismiss() it must give the settings modal again, with the screen still inside.
        QTRY_VERIFY(!f.modal()->content()->findChild<ManagementListScreen *>());
        f.modal()->dismiss();
        QTRY_VERIFY(f.modal() && f.modal()->content()->findChild<ManagementListScreen *>());
        // Closes with the panel's own button, as a user would, and this must complete the pending
        // call without a failure.
        qobject_cast<DesktopCenterModalPanel *>(f.modal()->content())->closeButton()->click();
        QTRY_VERIFY(shown->done);
        QVERIFY(!shown->failure);
        QTRY_VERIFY(!f.modal());
    }

    // The list, the empty page, the add and edit dialogs, the delete confirmation and the settings
    // modal, in both themes.
    void screenshots_data()
    {
        addThemeRows();
    }
    void screenshots()
    {
        const ThemeRow theme = useThemeRow();
        {
            AutoReplyFixture f;
            f.open();
            saveScreenshot(&f.window, theme.picture(QStringLiteral("auto_replies_empty")));
        }
        AutoReplyFixture f;
        const qint64 hello = f.seed(QStringLiteral("hello"), true, 30);
        f.seed(QStringLiteral("price"), false, QJsonValue::Null);
        // Added by hand because seed() gives its rules a fixed short reply; this one is long
        // enough to show how a card treats text that does not fit on one line.
        f.server.world().messageTools.autoReplies[1].append(
            QJsonObject{{"id", f.server.world().messageTools.nextId++}, {"keyword", "directions"},
                        {"reply_text", "Take the second left after the market, then walk past the blue gate and the school; our house is the "
                                       "third on the right with the mango tree in front of it."},
                        {"delay_seconds", 5}, {"is_active", true}, {"created_at", "2026-12-01T10:00:00Z"}, {"updated_at", "2026-12-01T10:00:00Z"}});
        AutoReplyScreen &screen = f.open();
        saveScreenshot(&f.window, theme.picture(QStringLiteral("auto_replies")));
        screen.addButton()->click();
        QTRY_VERIFY(f.modal());
        QTest::qWait(50);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("auto_reply_add_dialog")));
        f.button(QStringLiteral("Cancel"))->click();
        // Each dialog must be gone before the next is opened, or the wait for modal() would be met
        // by the old one.
        QTRY_VERIFY(!f.modal());
        f.card(hello)->findChild<QToolButton *>(QStringLiteral("autoReplyEdit"))->click();
        QTRY_VERIFY(f.modal());
        QTest::qWait(50);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("auto_reply_edit_dialog")));
        f.button(QStringLiteral("Cancel"))->click();
        QTRY_VERIFY(!f.modal());
        f.card(hello)->findChild<QToolButton *>(QStringLiteral("autoReplyDelete"))->click();
        QTRY_VERIFY(f.modal());
        QTest::qWait(50);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("auto_reply_delete")));
        f.button(QStringLiteral("Cancel"))->click();
        // The dialog's answer reaches the screen before the fixture goes.
        QTRY_VERIFY(!f.modal());
        const auto shown = startPending(showSettingsDetailModal(&f.window, settingsPages(f.container).autoReplies(), QStringLiteral("Auto replies")));
        QTRY_VERIFY(f.modal() && f.modal()->content()->findChild<ManagementListScreen *>());
        QTRY_COMPARE(f.modal()->content()->findChild<ManagementListScreen *>()->view(), ManagementListScreen::View::list);
        QTest::qWait(50);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("auto_replies_modal")));
        f.modal()->dismiss();
        // The call has to complete while the fixture is alive, since the modal sits on its window;
        // the short wait after it lets remaining events run before the fixture is destroyed.
        QTRY_VERIFY(shown->done);
        QTest::qWait(50);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated .moc has to be included after it,
// or its meta-object, through which Qt Test finds the slots, would be missing at link time.
CORVESSA_TEST(AutoReplyScreenTest)
#include "tst_auto_reply_screen.moc"
