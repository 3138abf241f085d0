#include "features/groups/ui/add_participant_screen.h"
#include "features/groups/ui/group_people_picker.h"
#include "group_admin_fixture.h"
#include "test_registry.h"

#include <QPushButton>
#include <QSignalSpy>

namespace {

// A group of Ada and Chidi, and Ada's chat with Efua, who has no phone number.
struct AddParticipantFixture : GroupAdminFixture {
    explicit AddParticipantFixture(bool dark = false) : GroupAdminFixture(dark)
    {
        phoneless = server.world().addUser(QString(), QStringLiteral("Efua NoPhone")).id;
        // The form offers conversation partners, so without this chat Efua would have no row to
        // tick.
        server.world().chats().conversationBetween(kMe, phoneless);
        // The pointer leads to the world's own group, so a test sees members the service adds
        // later.
        group = &server.world().chats().createGroup(kMe, QStringLiteral("Kente Circle"), QStringLiteral("group"), QString(), {3});
        window.resize(520, 700);
    }

    AddParticipantScreen *open()
    {
        auto *page = show(new AddParticipantScreen(deps(), group->id, group->members));
        // The rows load after the page is shown; ticking or counting earlier would meet an
        // unfinished list. The lambda takes the macro's bare return, which this function could
        // not.
        [&] { QTRY_VERIFY(!page->picker()->isLoading()); }();
        return page;
    }

    qint64 phoneless = 0;
    StandChatWorld::Chat *group = nullptr;
};

} // namespace

// Adding people to a group by the phone numbers of Ada's conversation partners.
class TestAddParticipant : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void membersAreNotOffered()
    {
        AddParticipantFixture f;
        AddParticipantScreen *page = f.open();
        const GroupCandidatesModel *rows = page->picker()->model();
        // An empty list would pass the loop below without checking anything.
        QVERIFY(rows->rowCount() > 0);
        for (int i = 0; i < rows->rowCount(); ++i)
            QVERIFY(!f.group->members.contains(rows->user(i).id));
        QCOMPARE(page->addButton()->text(), QStringLiteral("Add (0)"));
    }

    void nobodyTickedOnlyAsks()
    {
        AddParticipantFixture f;
        AddParticipantScreen *page = f.open();
        page->addButton()->click();
        QCOMPARE(f.toast(), QStringLiteral("Select at least one person to add"));
        // A request would go out only while events run, so a wrongly sent one gets time to arrive
        // before the list is checked.
        QTest::qWait(50);
        QVERIFY(f.sent("POST", QStringLiteral("/api/v1/groups/%1/members").arg(f.group->id)).isEmpty());
    }

    // Ben is added by his number; Efua, who has none, is named instead of silently dropped.
    void onlyPeopleWithAPhoneAreAddedAndTheOthersNamed()
    {
        AddParticipantFixture f;
        AddParticipantScreen *page = f.open();
        page->picker()->model()->setTicked(2, true);
        page->picker()->model()->setTicked(f.phoneless, true);
        QCOMPARE(page->addButton()->text(), QStringLiteral("Add (2)"));
        // The spy has to exist before the click, or it could miss the signal.
        QSignalSpy closed(page, &AddParticipantScreen::closeRequested);
        page->addButton()->click();
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().toBool(), true);
        const QList<StandRequest> posts = f.sent("POST", QStringLiteral("/api/v1/groups/%1/members").arg(f.group->id));
        QCOMPARE(posts.size(), 1);
        // The service is given phone numbers, not ids, and Efua leaves no blank entry in the
        // array.
        QCOMPARE(posts.first().json(), (QJsonObject{{"phones", QJsonArray{f.server.world().userById(2)->phone}}}));
        QVERIFY(f.group->members.contains(2));
        QVERIFY(f.toast().contains(QStringLiteral("Efua NoPhone")));
    }

    // With no number among those ticked there is nothing to send: the page stays open, keeps the
    // selection and can be used again.
    void nobodyWithAPhoneFailsAndKeepsTheSelection()
    {
        AddParticipantFixture f;
        AddParticipantScreen *page = f.open();
        page->picker()->model()->setTicked(f.phoneless, true);
        QSignalSpy closed(page, &AddParticipantScreen::closeRequested);
        page->addButton()->click();
        QTRY_VERIFY(f.toast().startsWith(QStringLiteral("Failed to add participants: ")));
        QVERIFY(f.toast().contains(QStringLiteral("No phone numbers to add")));
        QCOMPARE(closed.size(), 0);
        QCOMPARE(page->picker()->model()->selected(), QList<qint64>{f.phoneless});
        QVERIFY(!page->isAdding());
    }

    // The search applies 300 ms after the last keystroke, by part of a phone number too.
    void searchFindsByPartOfAPhone()
    {
        AddParticipantFixture f;
        AddParticipantScreen *page = f.open();
        const QString bens = f.server.world().userById(2)->phone;
        // Leaving out the first character makes this a match inside the number, and the blanks
        // around it must be trimmed before searching.
        page->searchField()->setText(QStringLiteral(" ") + bens.mid(1, 8) + QStringLiteral(" "));
        // Moves the sandbox's clock, so the delay passes without real waiting.
        f.sandbox.clock().advance(AddParticipantScreen::kSearchDelayMs);
        QCOMPARE(page->picker()->model()->rowCount(), 1);
        QCOMPARE(page->picker()->model()->user(0).id, qint64(2));
    }

    void looksRight_data() { addThemeRows(); }
    void looksRight()
    {
        const ThemeRow theme = themeRow();
        AddParticipantFixture f(theme.dark);
        AddParticipantScreen *page = f.open();
        page->picker()->model()->setTicked(2, true);
        saveScreenshot(page, theme.picture(QStringLiteral("group_admin_add_participants")));
    }
};

CORVESSA_TEST(TestAddParticipant)
#include "tst_add_participant.moc"
