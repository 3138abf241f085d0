#include "features/world_feed/ui/world_interests_dialog.h"
#include "test_registry.h"
#include "world_feed_pager_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

std::optional<WorldInterestsAsk> askOf(const QJsonObject &answer)
{
    return WorldInterestsAsk::fromAnswer(answer.toVariantMap());
}

// Covers the ways a topic can read: complete, with a number for an id, without a label, and a bare
// text. The last is dropped, so the catalogue has three topics.
const QJsonArray kInterestTopics{QJsonObject{{"id", "music"}, {"label", "Music"}}, QJsonObject{{"id", 5}, {"label", "Five"}},
                                 QJsonObject{{"id", "news"}}, QJsonValue("dropped")};

} // namespace

// The interests onboarding: when the service asks for it and how its answer reads, the dialog's
// minimum, skip and failed save, and the feed asking once it is shown (then reloading).
class WorldInterestsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void whenToAsk_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<QStringList>("selected");
        QTest::newRow("asked, defaults") << QJsonObject{{"needs_onboarding", true}} << true << 3 << QStringList();
        // Only a real true asks: neither 1 nor the text "true" is taken for it.
        QTest::newRow("needs 1") << QJsonObject{{"needs_onboarding", 1}} << false << 0 << QStringList();
        QTest::newRow("needs \"true\"") << QJsonObject{{"needs_onboarding", "true"}} << false << 0 << QStringList();
        // The fraction is cut off, not rounded: 2.7 gives 2.
        QTest::newRow("min 2.7") << QJsonObject{{"needs_onboarding", true}, {"min_required", 2.7}} << true << 2 << QStringList();
        // A minimum of the wrong type does not fall back to the default of 3; the whole answer is
        // refused, and nothing is asked.
        QTest::newRow("min as text") << QJsonObject{{"needs_onboarding", true}, {"min_required", "3"}} << false << 0 << QStringList();
        QTest::newRow("catalog not a list") << QJsonObject{{"needs_onboarding", true}, {"catalog", "music"}} << false << 0 << QStringList();
        // Ids are compared as text, so 5 and "5" are one id and it is kept once, in first place.
        // "gone" stays although no catalogue lists it.
        QTest::newRow("selected by text, once") << QJsonObject{{"needs_onboarding", true}, {"selected", QJsonArray{5, "5", "gone"}}} << true << 3
                                                << QStringList{"5", "gone"};
    }
    void whenToAsk()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(bool, asked);
        const std::optional<WorldInterestsAsk> ask = askOf(answer);
        QCOMPARE(ask.has_value(), asked);
        // The rows that do not ask end here, so the minimum and selection in them are placeholders
        // and are not compared.
        if (!ask)
            return;
        QTEST(ask->minRequired, "minimum");
        QTEST(ask->selected, "selected");
    }

    void theCatalogReadsIdsByText()
    {
        const std::optional<WorldInterestsAsk> ask = askOf({{"needs_onboarding", true}, {"catalog", kInterestTopics}});
        QVERIFY(ask);
        QCOMPARE(ask->catalog.size(), 3);
        QCOMPARE(ask->catalog.at(1).id, QStringLiteral("5"));
        QCOMPARE(ask->catalog.at(2).label, QStringLiteral("news")); // no label: the id
    }

    void theMinimumSkipAndAFailedSave()
    {
        WorldInterestsAsk ask = *askOf({{"needs_onboarding", true}, {"catalog", kInterestTopics}, {"min_required", 2}, {"selected", QJsonArray{"gone"}}});
        QList<std::pair<QStringList, bool>> saves;
        bool fail = true;
        WorldInterestsDialog dialog(
            ask,
            [&](QStringList ids, bool skip) -> QCoro::Task<> {
                // Noted before the failure is thrown, so a failed attempt is in the list too and
                // its arguments can be checked.
                saves.append({ids, skip});
                // The co_return below makes the lambda a coroutine, so this exception travels in
                // the task and reaches the dialog when it awaits the save.
                if (fail)
                    throw CorvessaException(QStringLiteral("Server error"));
                co_return;
            },
            false);
        // An id the catalogue does not list still counts.
        QCOMPARE(dialog.continueButton()->text(), QStringLiteral("Continue (1/2)"));
        QVERIFY(!dialog.continueButton()->isEnabled());
        dialog.toggle(QStringLiteral("5"));
        QCOMPARE(dialog.continueButton()->text(), QStringLiteral("Continue (2/2)"));
        QVERIFY(dialog.continueButton()->isEnabled());
        dialog.continueButton()->click();
        QTRY_VERIFY(!dialog.isSaving());
        QCOMPARE(dialog.errorLabel()->text(), QStringLiteral("Could not save interests. Try again."));
        // The preselected id comes first, then the one toggled on, and both are still selected
        // after the failure so the user can try again.
        QCOMPARE(saves.last(), std::make_pair(QStringList{"gone", "5"}, false));
        QCOMPARE(dialog.selected().size(), 2);

        fail = false;
        // Created after the failed save, so the one signal it counts belongs to the skip.
        QSignalSpy saved(&dialog, &WorldInterestsDialog::saved);
        dialog.skipButton()->click();
        QTRY_COMPARE(saved.size(), 1);
        // Skipping hands over the current selection together with the flag instead of clearing it;
        // the save function is left to decide by the flag.
        QCOMPARE(saves.last(), std::make_pair(QStringList{"gone", "5"}, true));
    }

    void theFeedAsksOnceShownAndReloads_data()
    {
        QTest::addColumn<bool>("skip");
        QTest::addColumn<bool>("dark");
        QTest::newRow("chosen, light") << false << false;
        QTest::newRow("skipped, dark") << true << true;
    }
    void theFeedAsksOnceShownAndReloads()
    {
        QFETCH(bool, skip);
        QFETCH(bool, dark);
        WorldFeedPagerFixture f;
        WorldFeedScreen::Deps deps = f.screenDeps();
        deps.askInterests = true;
        deps.dark = [dark] { return dark; };
        FeedWindow window(f, deps);
        auto *dialog = window.dialog<WorldInterestsDialog>();
        QVERIFY(dialog);
        QTRY_VERIFY(!window.screen->pager().isLoading());
        // Counted once the first load has ended, so the one extra request expected below is the
        // reload.
        const int pagesBefore = f.pagesAsked();
        QCOMPARE(dialog->continueButton()->text(), QStringLiteral("Continue (0/3)"));
        // Esc does not close it.
        QTest::keyClick(CentredModal::topOf(window.screen.get()), Qt::Key_Escape);
        QVERIFY(CentredModal::topOf(window.screen.get()));
        if (!skip) {
            // Three chips meet the minimum of 3, which enables Continue. Skipping needs none, so
            // that row clicks no chips.
            for (const int chip : {0, 2, 3})
                QTest::mouseClick(dialog->chips(), Qt::LeftButton, Qt::NoModifier, dialog->chips()->chipRect(chip).center());
        }
        saveScreenshot(window.screen.get(), dark ? QStringLiteral("world_interests_dark") : QStringLiteral("world_interests_light"));
        (skip ? dialog->skipButton() : dialog->continueButton())->click();
        QTRY_VERIFY(!CentredModal::topOf(window.screen.get()));
        const StandWorldFeed &feed = f.server.world().worldFeed;
        QVERIFY(feed.interests.contains(WorldFeedFixture::kMe));
        // A skip is stored as an entry with an empty list. It must be there, as checked above, or
        // the user would count as not having answered.
        QCOMPARE(feed.interests.value(WorldFeedFixture::kMe).size(), skip ? 0 : 3);
        QTRY_COMPARE(f.pagesAsked(), pagesBefore + 1);
        const QJsonObject sent = f.requests("POST", QStringLiteral("/world-feed/interests")).last().json();
        // The key is sent when skipping and left out otherwise, rather than being sent as false.
        QCOMPARE(sent.contains("skip"), skip);
    }
};

CORVESSA_TEST(WorldInterestsTest)
#include "tst_world_interests.moc"
