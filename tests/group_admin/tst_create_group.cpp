#include "features/groups/ui/create_group_screen.h"
#include "features/groups/ui/group_people_picker.h"
#include "group_admin_fixture.h"
#include "stand_chat_access.h"
#include "test_registry.h"

#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Every call takes a fresh conversation id, so two calls with one user id give two separate
// conversations with the same person. A phone of std::nullopt means the person has no number.
ConversationSummary conversationWith(qint64 userId, const QString &name, std::optional<QString> phone, bool saved = false)
{
    ConversationSummary c;
    c.id = freshId();
    c.otherUser.id = userId;
    c.otherUser.name = name;
    c.otherUser.phone = std::move(phone);
    c.isSavedMessages = saved;
    return c;
}

// Keeps the order of the users, so comparing the names checks the sorting too.
QStringList namesOf(const QList<User> &users)
{
    QStringList names;
    for (const User &u : users)
        names << u.name;
    return names;
}

// The form opened in its modal over the fixture's window.
struct OpenedCreateForm {
    // Its `done` turns true once the coroutine that shows the modal has finished.
    std::shared_ptr<PendingTask> shown;
    CreateGroupScreen *form = nullptr;
};

// Ids in `initial` are ticked from the start. `form` stays null when no modal came up.
OpenedCreateForm openCreateModal(GroupAdminFixture &f, const QString &type, const QList<qint64> &initial = {})
{
    OpenedCreateForm opened;
    opened.shown = startPending(CreateGroupScreen::showModal(&f.window, f.deps(), type, initial));
    // Looked up without waiting, which relies on showModal putting the modal up before it first
    // suspends.
    CentredModal *modal = f.modal();
    opened.form = modal ? modal->findChild<CreateGroupScreen *>() : nullptr;
    return opened;
}

// A timeout returns only from this helper: the failure is recorded, but the calling test goes on.
void waitForPeople(CreateGroupScreen *form)
{
    QTRY_VERIFY(!form->picker()->isLoading());
}

} // namespace

// The create form for groups and channels: who it offers, what it checks, what it sends, and
// what happens after the service answers.
class TestCreateGroup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void candidatesFollowTheConversations_data()
    {
        QTest::addColumn<bool>("forAddingMembers");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // Five people remain after the saved messages and user 10 are dropped from the list only
        // if Kofi's two records counted twice; merged, they are three. Sorting ignores case: by
        // character code "ama" would come after "Yaw".
        QTest::newRow("saved messages left out, one row per person, by name") << false << QString() << QStringList{"ama", "Kofi B", "Yaw"};
        // Users 1, 7 and 9 are excluded, which leaves 8, shown under his newer name, and 10, whose
        // name is only blanks.
        QTest::newRow("members left out, blank name is Unknown") << true << QString() << QStringList{"Kofi B", "Unknown"};
        QTest::newRow("capitals find small letters") << false << QStringLiteral("kofi") << QStringList{"Kofi B"};
        // "5550" sits in the middle of 0205550101, so a phone matches anywhere and not just at its
        // start.
        QTest::newRow("part of a phone") << false << QStringLiteral("5550") << QStringList{"Yaw"};
        // Two numbers begin with 024, but the one of user 1 belongs to the saved messages. "ama"
        // has no number and her name does not match, so only Kofi B is left.
        QTest::newRow("no phone matches by name only") << false << QStringLiteral("024") << QStringList{"Kofi B"};
    }
    void candidatesFollowTheConversations()
    {
        QFETCH(bool, forAddingMembers);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        const QList<ConversationSummary> conversations{
            conversationWith(1, QStringLiteral("Me"), QStringLiteral("0240000000"), true),
            conversationWith(7, QStringLiteral("Yaw"), QStringLiteral("0205550101")),
            conversationWith(8, QStringLiteral("Kofi"), QStringLiteral("0241112222")),
            conversationWith(9, QStringLiteral("ama"), std::nullopt),
            // A second conversation with Kofi: his newer record in his first place.
            conversationWith(8, QStringLiteral("Kofi B"), QStringLiteral("0241112222")),
            conversationWith(10, QStringLiteral("  "), std::nullopt),
        };
        GroupCandidateRules rules;
        if (forAddingMembers) {
            // Saved messages are not skipped here, so user 1 is kept out by the excluded ids
            // alone.
            rules = {.skipSavedMessages = false, .excludedIds = {1, 7, 9}, .blankNameIsUnknown = true};
        } else {
            // skipSavedMessages keeps its default here, and the expected names rely on that
            // default leaving user 1 out.
            rules.excludedIds = {10};
        }
        QCOMPARE(namesOf(groupCandidates(conversations, rules, query)), expected);
    }

    // The name is trimmed before it is measured and needs two characters: " A " comes down to one
    // and is refused, "  Ab " to two and is sent. A description is never refused: 520 characters
    // are cut to the first 500, and one of blanks only is left out.
    void nameAndDescriptionAreCheckedBeforeSending_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("sentDescription"); // "-" when the key is absent
        QTest::newRow("one character") << QStringLiteral(" A ") << QString() << false << QString();
        QTest::newRow("blanks only") << QStringLiteral("    ") << QString() << false << QString();
        QTest::newRow("two characters, blank description absent") << QStringLiteral("  Ab ") << QStringLiteral("   ") << true << QStringLiteral("-");
        QTest::newRow("description of 500") << QStringLiteral("Kente") << QString(500, u'd') << true << QString(500, u'd');
        QTest::newRow("description past 500 is cut") << QStringLiteral("Kente") << QString(520, u'e') << true << QString(500, u'e');
    }
    void nameAndDescriptionAreCheckedBeforeSending()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(bool, sent);
        QFETCH(QString, sentDescription);
        GroupAdminFixture f;
        // Ben is pre-selected so that a missing member cannot be what stops the form.
        const OpenedCreateForm opened = openCreateModal(f, QStringLiteral("group"), {2});
        QVERIFY(opened.form);
        opened.form->nameField()->setText(name);
        opened.form->descriptionField()->setPlainText(description);
        opened.form->createButton()->click();
        if (!sent) {
            QVERIFY(opened.form->nameError()->isVisibleTo(opened.form));
            QCOMPARE(opened.form->nameError()->text(), QStringLiteral("Enter group name"));
            // The error shows at once, but a request would need the event loop, so events run for
            // a moment before the check that nothing was sent.
            QTest::qWait(50);
            QVERIFY(f.sent("POST", "/api/v1/groups").isEmpty());
            return;
        }
        QTRY_COMPARE(f.sent("POST", "/api/v1/groups").size(), 1);
        const QJsonObject body = f.sent("POST", "/api/v1/groups").first().json();
        QCOMPARE(body.value("name").toString(), name.trimmed());
        // The dash tells a missing key from one sent with an empty text, which toString alone
        // would not.
        QCOMPARE(body.contains("description") ? body.value("description").toString() : QStringLiteral("-"), sentDescription);
        QCOMPARE(body.value("type").toString(), QStringLiteral("group"));
        // The form closes itself once the service has accepted the group.
        QTRY_VERIFY(!f.modal());
    }

    void nobodyTickedAsksForAMember()
    {
        GroupAdminFixture f;
        const OpenedCreateForm opened = openCreateModal(f, QStringLiteral("channel"));
        // A valid name gets the form past the name check, so the missing member is what stops it.
        opened.form->nameField()->setText(QStringLiteral("Accra Daily"));
        opened.form->createButton()->click();
        QCOMPARE(f.toast(), QStringLiteral("Select at least one member"));
        QTest::qWait(50);
        QVERIFY(f.sent("POST", "/api/v1/groups").isEmpty());
    }

    // Without an icon: JSON with a `members` array; with one: a form with a `members[]` field per
    // member and the picture under its own file name. Either way in the order they were ticked,
    // pre-selected first (also one no row shows).
    void membersGoInTheOrderTheyWereTicked_data()
    {
        QTest::addColumn<bool>("withIcon");
        QTest::newRow("json") << false;
        QTest::newRow("multipart") << true;
    }
    void membersGoInTheOrderTheyWereTicked()
    {
        QFETCH(bool, withIcon);
        GroupAdminFixture f;
        // An id that belongs to no row, to show that a pre-selected person is sent even when the
        // list cannot show them.
        const qint64 stranger = 9999;
        const OpenedCreateForm opened = openCreateModal(f, QStringLiteral("channel"), {stranger});
        CreateGroupScreen *form = opened.form;
        waitForPeople(form);
        GroupCandidatesModel *people = form->picker()->model();
        // Two rows are needed to tell the order of ticking from the order of the rows.
        QVERIFY(people->rowCount() >= 2);
        const qint64 later = people->user(1).id;
        const qint64 sooner = people->user(0).id;
        // Ticked against the row order: the second row goes first, so sending by row would give
        // stranger, sooner, later and fail the comparison.
        people->setTicked(later, true);
        people->setTicked(sooner, true);
        if (withIcon) {
            // The choice is queued before the click, because the click is what asks the picker for
            // a file.
            f.picker.addChoice({f.pictureFile(QStringLiteral("kente icon.png"))});
            buttonIn(form, QStringLiteral("Add group icon (optional)"))->click();
            // The path arrives after the click. Creating before it is set would send the group
            // without its picture.
            QTRY_VERIFY(!form->avatarPath().isEmpty());
        }
        form->nameField()->setText(QStringLiteral("Accra Daily"));
        form->createButton()->click();
        QTRY_COMPARE(f.sent("POST", "/api/v1/groups").size(), 1);
        const StandRequest request = f.sent("POST", "/api/v1/groups").first();
        const QList<qint64> expected{stranger, later, sooner};
        if (withIcon) {
            // This `form` is the parsed request and hides the screen pointer of the same name
            // inside the block.
            const StandChatAccess::FormData form = StandChatAccess::parseForm(request);
            QList<qint64> members;
            // Form fields travel as text, so the ids are turned back into numbers and compared
            // with the same list as in the JSON case.
            for (const QString &m : form.values("members[]"))
                members << m.toLongLong();
            QCOMPARE(members, expected);
            QCOMPARE(form.value("type"), QStringLiteral("channel"));
            // The blank in the file name has to survive the multipart header.
            QCOMPARE(form.fileNames.value("avatar"), QStringLiteral("kente icon.png"));
        } else {
            QVERIFY(request.header("content-type").startsWith("application/json"));
            QCOMPARE(groupIdsOf(request.json().value("members")), expected);
            QCOMPARE(request.json().value("type").toString(), QStringLiteral("channel"));
        }
        // Waits for the answer to be handled, so the test does not end with the creation still
        // under way.
        QTRY_COMPARE(f.shownGroups.size(), 1);
    }

    // After the service made the group: it is cached and handed to the main window once.
    void createdGroupIsCachedAndShown()
    {
        GroupAdminFixture f;
        const OpenedCreateForm opened = openCreateModal(f, QStringLiteral("group"), {2, 3});
        opened.form->nameField()->setText(QStringLiteral("  Kente Weavers "));
        opened.form->createButton()->click();
        // Checked straight after the click, before any events run: the busy state must be set
        // within the click itself, so that a second click cannot create a second group.
        QVERIFY(opened.form->isCreating());
        QVERIFY(!opened.form->createButton()->isEnabled());
        QTRY_COMPARE(f.shownGroups.size(), 1);
        // The blanks typed around the name are gone from the group handed over.
        QCOMPARE(f.shownGroups.first().name, QStringLiteral("Kente Weavers"));
        QTRY_VERIFY(opened.shown->done);
        QVERIFY(!f.modal());
        QCOMPARE(f.toast(), QStringLiteral("Group \"Kente Weavers\" created successfully"));
        // Reads the groups back from local storage, so this proves the new group was stored and
        // not merely shown.
        const QList<GroupSummary> cached = await(f.container.read(localStorageServiceProvider).loadGroups());
        const auto found = std::find_if(cached.cbegin(), cached.cend(), [&](const GroupSummary &g) { return g.id == f.shownGroups.first().id; });
        QVERIFY(found != cached.cend());
    }

    // A refusal keeps the form as the user left it, with the service's own words.
    void refusedCreateKeepsEveryField()
    {
        GroupAdminFixture f;
        // Set up before the form is opened, so the first request already meets the refusal.
        f.server.failWith("POST", "/api/v1/groups", 422, QJsonObject{{"message", "The name has already been taken."}});
        const OpenedCreateForm opened = openCreateModal(f, QStringLiteral("group"), {2});
        opened.form->nameField()->setText(QStringLiteral("Kente"));
        opened.form->descriptionField()->setPlainText(QStringLiteral("Weaving news"));
        opened.form->createButton()->click();
        QTRY_VERIFY(f.toast().startsWith(QStringLiteral("Failed to create group: ")));
        QVERIFY(f.toast().contains(QStringLiteral("The name has already been taken.")));
        // Skipping one character puts the prefix at the start out of reach, so a match here would
        // mean the message had been wrapped twice.
        QVERIFY(!f.toast().mid(1).contains(QStringLiteral("Failed to create group: ")));
        // The modal must still be up and no longer busy, so the user can correct the name and try
        // again.
        QVERIFY(f.modal());
        QVERIFY(!opened.form->isCreating());
        QCOMPARE(opened.form->nameField()->text(), QStringLiteral("Kente"));
        QCOMPARE(opened.form->descriptionField()->toPlainText(), QStringLiteral("Weaving news"));
        QCOMPARE(opened.form->picker()->model()->selected(), QList<qint64>{2});
        QVERIFY(f.shownGroups.isEmpty());
    }

    // The search filters once typing pauses for 300 ms, keeping what was ticked.
    void searchWaitsForTypingToPause()
    {
        GroupAdminFixture f;
        const OpenedCreateForm opened = openCreateModal(f, QStringLiteral("group"));
        CreateGroupScreen *form = opened.form;
        waitForPeople(form);
        const int everyone = form->picker()->model()->rowCount();
        // User 3 is ticked before the search because the query for Ben will hide that row; the
        // last check shows the tick outlives it.
        form->picker()->model()->setTicked(3, true);
        // Blanks and capitals are both ignored: this has to search for "ben".
        form->searchField()->setText(QStringLiteral("  BEN "));
        // One millisecond short of the delay the list must be unchanged; the single millisecond
        // added next makes the search run.
        f.sandbox.clock().advance(CreateGroupScreen::kSearchDelayMs - 1);
        QCOMPARE(form->picker()->model()->rowCount(), everyone);
        f.sandbox.clock().advance(1);
        const GroupCandidatesModel *rows = form->picker()->model();
        // Other names may contain "ben" too, so the count is only bounded: some rows, but fewer
        // than before. The loop then checks every row and looks for user 2 among them.
        QVERIFY(rows->rowCount() >= 1 && rows->rowCount() < everyone);
        bool benShown = false;
        for (int i = 0; i < rows->rowCount(); ++i) {
            QVERIFY(rows->user(i).name.toLower().contains(QStringLiteral("ben")));
            benShown = benShown || rows->user(i).id == 2;
        }
        QVERIFY(benShown);
        form->searchField()->setText(QStringLiteral("no such person"));
        f.sandbox.clock().advance(CreateGroupScreen::kSearchDelayMs);
        // An empty result shows a message in place of rows, and the selection does not depend on
        // what is visible.
        QCOMPARE(form->picker()->stateText(), QStringLiteral("No people found"));
        QCOMPARE(form->picker()->model()->selected(), QList<qint64>{3});
    }

    // Only "channel" selects a channel. A route without a type, or with one the form does not
    // know, falls back to a group.
    void pageStartsOnTheRoutesType_data()
    {
        QTest::addColumn<QString>("routeType");
        QTest::addColumn<QString>("expected");
        QTest::newRow("channel") << QStringLiteral("channel") << QStringLiteral("channel");
        QTest::newRow("none") << QString() << QStringLiteral("group");
        QTest::newRow("other") << QStringLiteral("broadcast") << QStringLiteral("group");
    }
    void pageStartsOnTheRoutesType()
    {
        QFETCH(QString, routeType);
        QFETCH(QString, expected);
        GroupAdminFixture f;
        // Built without a type, so the result comes from applyRouteType and the form's own
        // default.
        auto *page = f.show(new CreateGroupScreen(f.deps(), std::nullopt, false));
        page->applyRouteType(routeType);
        QCOMPARE(page->groupType(), expected);
        // The label of the name field has to follow the type, not just the stored value.
        QVERIFY(textsOf(page).contains(expected == u"channel" ? QStringLiteral("Channel name") : QStringLiteral("Group name")));
    }

    void looksRight_data() { addThemeRows(); }
    // Takes two pictures per theme: the form in its modal, with the window behind it, and then the
    // form as a page of its own.
    void looksRight()
    {
        const ThemeRow theme = themeRow();
        GroupAdminFixture f(theme.dark);
        const OpenedCreateForm opened = openCreateModal(f, QStringLiteral("group"));
        waitForPeople(opened.form);
        opened.form->picker()->model()->setTicked(2, true);
        opened.form->nameField()->setText(QStringLiteral("Kente Weavers"));
        saveScreenshot(&f.window, theme.picture(QStringLiteral("group_admin_create_modal")));
        f.modal()->dismiss();
        // The modal's coroutine must end before the second form opens. If it hangs, the toast and
        // the number of groups shown are printed to tell what the form was doing.
        QTRY_VERIFY2_WITH_TIMEOUT(opened.shown->done, qPrintable(f.toast() + QString::number(f.shownGroups.size())), 20000);

        auto *page = f.show(new CreateGroupScreen(f.deps(), std::nullopt, false));
        page->applyRouteType(QStringLiteral("channel"));
        QTRY_VERIFY(!page->picker()->isLoading());
        saveScreenshot(page, theme.picture(QStringLiteral("group_admin_create_page")));
    }
};

CORVESSA_TEST(TestCreateGroup)
#include "tst_create_group.moc"
