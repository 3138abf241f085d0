/*
 * Exercises the poll composer sheet at two levels. Tests of the form's rules build a bare sheet,
 * fill its fields and read what it emits or composes. Tests of the whole dialogue open the sheet
 * over the fixture's window through a coroutine, act on it, then wait for the coroutine to report
 * its end. That report travels through a small shared record, so a test has to wait for the done
 * flag before it reads the poll.
 */
#include "chat_attach_fixture.h"
#include "features/polls/ui/poll_composer_sheet.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/desktop_switch.h"
#include "widgets/navigator_surface.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Shared between a test and the coroutine awaiting the sheet. The done flag tells a dismissed
// sheet, done with no poll, from one that is still open, which has no poll either.
struct ComposerRun {
    bool done = false;
    std::optional<PollComposerResult> poll;
};

std::shared_ptr<ComposerRun> startComposer(QWidget *context)
{
    auto run = std::make_shared<ComposerRun>();
    // The lambda takes its inputs as parameters, not captures, because parameters are copied into
    // the coroutine frame. The lambda object itself is gone after this statement, so a capture
    // read after the co_await would dangle.
    [](QWidget *view, std::shared_ptr<ComposerRun> end) -> QCoro::Task<> {
        end->poll = co_await PollComposerSheet::show(view);
        end->done = true;
    }(context, run);
    return run;
}

// Gives null while the top surface is not a bottom sheet, so tests can poll it with QTRY_VERIFY
// until the sheet is up.
PollComposerSheet *openSheet(QWidget &window)
{
    auto *surface = qobject_cast<BottomSheetSurface *>(RootNavigator::top(&window));
    return surface ? surface->findChild<PollComposerSheet *>() : nullptr;
}

void fill(PollComposerSheet &sheet, const QString &question, const QStringList &options)
{
    sheet.questionField()->setText(question);
    // Rows are added but not removed: with fewer options than fields, the remaining fields keep
    // their old text.
    while (sheet.optionFields().size() < options.size())
        sheet.addOption();
    for (int i = 0; i < options.size(); ++i)
        sheet.optionFields().at(i)->setText(options.at(i));
}

} // namespace

class TestPollComposer : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatAttachFixture> _fixture;

private Q_SLOTS:
    // Qt Test runs init and cleanup around each data row as well as each test, so rows do not
    // share a window or server state.
    void init() { _fixture = std::make_unique<ChatAttachFixture>(); }
    void cleanup() { _fixture.reset(); }

    void sendsOnlyAWholePoll_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("sent"); // empty: nothing is sent
        QTest::newRow("empty question") << "" << QStringList{"A", "B"} << QStringList{};
        QTest::newRow("question of blanks") << "   " << QStringList{"A", "B"} << QStringList{};
        QTest::newRow("one option filled") << "Q?" << QStringList{"A", "  "} << QStringList{};
        // Blank fields are dropped and the rest keep their order: A, blank, C is sent as A, C. The
        // row above fails because dropping its blank leaves one option, below the least of two.
        QTest::newRow("blank middle field") << "Q?" << QStringList{"A", "", "C"} << QStringList{"A", "C"};
        QTest::newRow("trimmed") << " Q? " << QStringList{"  A ", "\tB"} << QStringList{"A", "B"};
        QTest::newRow("repeats allowed") << "Q?" << QStringList{"Same", "Same"} << QStringList{"Same", "Same"};
    }
    void sendsOnlyAWholePoll()
    {
        QFETCH(QString, question);
        QFETCH(QStringList, options);
        QFETCH(QStringList, sent);
        PollComposerSheet sheet(false);
        fill(sheet, question, options);
        std::optional<PollComposerResult> got;
        connect(&sheet, &PollComposerSheet::sent, this, [&got](const PollComposerResult &poll) { got = poll; });
        sheet.sendButton()->click();
        QCOMPARE(got.has_value(), !sent.isEmpty());
        if (!got) {
            QCOMPARE(sheet.questionField()->text(), question); // the form keeps what was typed
            return;
        }
        QCOMPARE(got->question, question.trimmed());
        QCOMPARE(got->options, sent);
    }

    void optionLimitsAndRenumbering()
    {
        PollComposerSheet sheet(false);
        QCOMPARE(sheet.optionLabels(), (QStringList{"Option 1", "Option 2"}));
        // At the minimum of two rows there is no remove button to return, hence the null checks.
        QVERIFY(!sheet.removeButton(0) && !sheet.removeButton(1));
        sheet.addOption();
        sheet.optionFields().at(0)->setText("one");
        sheet.optionFields().at(1)->setText("two");
        sheet.optionFields().at(2)->setText("three");
        QVERIFY(sheet.removeButton(1));
        sheet.removeButton(1)->click();
        QCOMPARE(sheet.optionLabels(), (QStringList{"Option 1", "Option 2"}));
        QCOMPARE(sheet.optionFields().at(1)->text(), QStringLiteral("three"));
        QVERIFY(!sheet.removeButton(0));
        sheet.removeOption(0); // two is the least
        QCOMPARE(sheet.optionFields().size(), 2);

        // From two rows, ten clicks would make twelve; the count has to stop at ten, where the add
        // button hides.
        for (int i = 0; i < 10; ++i)
            sheet.addOptionButton()->click();
        QCOMPARE(sheet.optionFields().size(), 10);
        QVERIFY(sheet.addOptionButton()->isHidden());
        sheet.removeButton(9)->click();
        QCOMPARE(sheet.optionFields().size(), 9);
        QVERIFY(!sheet.addOptionButton()->isHidden());
    }

    void questionStopsAt500CharactersTypedOrPasted()
    {
        PollComposerSheet sheet(false);
        sheet.show();
        QApplication::clipboard()->setText(QString(520, QLatin1Char('q')));
        sheet.questionField()->setFocus();
        // The clipboard holds 520 characters, so the paste must be cut by 20. The typed word then
        // meets a full field and must add nothing.
        sheet.questionField()->paste();
        QCOMPARE(sheet.questionField()->text().size(), 500);
        QTest::keyClicks(sheet.questionField(), QStringLiteral("more"));
        QCOMPARE(sheet.questionField()->text().size(), 500);
    }

    void resultKeepsTheServiceKeys()
    {
        PollComposerSheet sheet(false);
        fill(sheet, "Lunch?", {"Rice", "Beans"});
        sheet.multipleSwitch()->click();
        // Dereferencing is valid because the form was filled with a question and two options
        // first; composed() yields an optional.
        const PollComposerResult poll = *sheet.composed();
        QVERIFY(poll.allowMultiple);
        QVERIFY(!poll.isAnonymous);
        QCOMPARE(poll.toJson(), (QJsonObject{{"question", "Lunch?"}, {"options", QJsonArray{"Rice", "Beans"}}, {"allow_multiple", true}, {"is_anonymous", false}}));
    }

    void dismissingReturnsNoneAndSendReturnsThePoll()
    {
        auto dismissed = startComposer(&_fixture->window);
        QTRY_VERIFY(openSheet(_fixture->window));
        // The point lies near the top edge of the surface, clear of the sheet's controls, so the
        // click counts as dismissal.
        QTest::mouseClick(RootNavigator::top(&_fixture->window), Qt::LeftButton, {}, QPoint(600, 20));
        QTRY_VERIFY(dismissed->done);
        QVERIFY(!dismissed->poll);

        auto escaped = startComposer(&_fixture->window);
        QTRY_VERIFY(openSheet(_fixture->window));
        QTest::keyClick(RootNavigator::top(&_fixture->window), Qt::Key_Escape);
        QTRY_VERIFY(escaped->done);
        QVERIFY(!escaped->poll);

        auto sent = startComposer(&_fixture->window);
        QTRY_VERIFY(openSheet(_fixture->window));
        PollComposerSheet *sheet = openSheet(_fixture->window);
        fill(*sheet, "Tea or coffee?", {"Tea", "Coffee"});
        sheet->anonymousSwitch()->click();
        sheet->sendButton()->click();
        QTRY_VERIFY(sent->done);
        QVERIFY(sent->poll);
        QCOMPARE(sent->poll->options, (QStringList{"Tea", "Coffee"}));
        QVERIFY(sent->poll->isAnonymous);
    }

    void looksInBothThemes_data()
    {
        addThemeRows();
    }
    void looksInBothThemes()
    {
        const ThemeRow theme = themeRow();
        _fixture->setDark(theme.dark);
        auto run = startComposer(&_fixture->window);
        QTRY_VERIFY(openSheet(_fixture->window));
        PollComposerSheet *sheet = openSheet(_fixture->window);
        fill(*sheet, "Where do we meet on Friday?", {"Osu", "Labone", ""});
        sheet->multipleSwitch()->click();
        QTest::qWait(50);
        saveScreenshot(&_fixture->window, theme.picture(QStringLiteral("poll_composer")));
        // Closing the sheet lets the coroutine finish before cleanup destroys the window it was
        // given.
        QTest::keyClick(RootNavigator::top(&_fixture->window), Qt::Key_Escape);
        QTRY_VERIFY(run->done);
    }
};

// Q_OBJECT is used inside a .cpp, so the moc output has to be included below, after the class is
// complete.
CORVESSA_TEST(TestPollComposer)
#include "tst_poll_composer.moc"
