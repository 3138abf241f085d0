#include "core/api/api_service.h"
#include "data/groups/group_info_provider.h"
#include "features/groups/ui/group_info_screen.h"
#include "group_info_fixture.h"
#include "test_registry.h"
#include "widgets/desktop_switch.h"

#include <QListView>
#include <QPushButton>
#include <QSignalSpy>

// The group information panel as each kind of viewer sees it, and what its controls send.
class TestGroupInfo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Three of four rows carry a menu for an owner and for an admin, because the group owner's row
    // has none while an admin's own row does. For a channel the member list stays empty even
    // though the count text still gives a number.
    void eachViewerSeesTheirTools_data()
    {
        QTest::addColumn<int>("viewer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("rowsWithMenu");
        QTest::addColumn<bool>("lock");
        QTest::addColumn<QString>("exit"); // "" when no exit tile
        QTest::addColumn<bool>("edit");
        // The viewer travels as an int, a type QTest columns take without any registration, and is
        // cast back to Viewer in the test.
        QTest::newRow("owner") << int(Viewer::owner) << "Group Info" << "4 members" << 4 << 3 << true << "Exit group" << true;
        QTest::newRow("admin, own row too") << int(Viewer::admin) << "Group Info" << "4 members" << 4 << 3 << true << "Exit group" << true;
        QTest::newRow("member") << int(Viewer::member) << "Group Info" << "4 members" << 4 << 0 << false << "Exit group" << false;
        QTest::newRow("follower") << int(Viewer::follower) << "Channel Info" << "4 followers" << 0 << 0 << false << "Unfollow channel" << false;
        QTest::newRow("not a member") << int(Viewer::outsider) << "Channel Info" << "3 followers" << 0 << 0 << false << "" << false;
    }
    void eachViewerSeesTheirTools()
    {
        QFETCH(int, viewer);
        QFETCH(QString, title);
        QFETCH(QString, count);
        QFETCH(int, rows);
        QFETCH(int, rowsWithMenu);
        QFETCH(bool, lock);
        QFETCH(QString, exit);
        QFETCH(bool, edit);
        GroupInfoFixture f;
        GroupInfoScreen *screen = f.open(f.groupFor(Viewer(viewer)));
        QCOMPARE(screen->title(), title);
        QCOMPARE(screen->countText(), count);
        QCOMPARE(screen->members()->rowCount(), rows);
        int withMenu = 0;
        // The expected count is a valid bound here because the comparison above has already ended
        // the test if the model holds a different number of rows.
        for (int i = 0; i < rows; ++i)
            withMenu += screen->members()->row(i).hasMenu ? 1 : 0;
        QCOMPARE(withMenu, rowsWithMenu);
        QCOMPARE(screen->lockSwitch()->isVisibleTo(screen), lock);
        // Visibility and text are folded into one value: a hidden tile counts as "", so the
        // outsider row needs no check of its own.
        QCOMPARE(screen->exitTile()->isVisibleTo(screen) ? screen->exitTile()->text() : QString(), exit);
        QCOMPARE(screen->editTile()->isVisibleTo(screen), edit);
        if (edit) {
            screen->editTile()->click();
            QCOMPARE(f.edited.size(), 1);
        }
    }

    // Chips, phones and menus of the rows an owner sees.
    void rowsShowRolesAndPhones()
    {
        GroupInfoFixture f;
        // The viewer is an admin and user 2 is the owner, so the list holds an owner's row, the
        // viewer's own admin row and plain members.
        StandChatWorld::Chat &chat = f.groupFor(Viewer::admin);
        GroupInfoScreen *screen = f.open(chat);
        GroupMembersModel *rows = screen->members();
        // An id with no row gives "?", not an empty string; otherwise a missing member would look
        // the same as a plain member without a chip.
        const auto chipOf = [rows](qint64 id) {
            for (int i = 0; i < rows->rowCount(); ++i)
                if (rows->row(i).user.id == id)
                    return rows->index(i).data(GroupMembersModel::ChipRole).toString();
            return QStringLiteral("?");
        };
        QCOMPARE(chipOf(2), QStringLiteral("Owner"));
        QCOMPARE(chipOf(GroupAdminFixture::kMe), QStringLiteral("Admin"));
        QCOMPARE(chipOf(3), QString());
        // Nobody is offered an action on the owner here, while the viewer may give up the admin
        // role or be removed like others. The first entry depends on the role, "Remove admin" for
        // an admin and "Make admin" for a plain member.
        QVERIFY(screen->menuOf(2).isEmpty());
        QCOMPARE(screen->menuOf(GroupAdminFixture::kMe), (QStringList{"Remove admin", "Remove"}));
        QCOMPARE(screen->menuOf(3), (QStringList{"Make admin", "Remove"}));
        const qint64 phoneless = rowOf(screen, QStringLiteral("Efua NoPhone"));
        // An id of 0 would mean the row was not found, and the loop below would then compare
        // against nobody.
        QVERIFY(phoneless);
        for (int i = 0; i < rows->rowCount(); ++i) {
            const QString phone = rows->index(i).data(GroupMembersModel::PhoneRole).toString();
            // Comparing the two conditions checks both directions: the member without a phone
            // shows an empty one, and every other row shows some number.
            QCOMPARE(phone.isEmpty(), rows->row(i).user.id == phoneless);
        }
    }

    void lockIsAskedAndShownAfterTheRefetch()
    {
        GroupInfoFixture f;
        StandChatWorld::Chat &chat = f.groupFor(Viewer::owner);
        GroupInfoScreen *screen = f.open(chat);
        QVERIFY(!screen->lockSwitch()->isChecked());
        screen->lockSwitch()->click();
        QTRY_COMPARE(f.toast(), QStringLiteral("Only admins can send messages now"));
        const QList<StandRequest> puts = f.sent("PUT", QStringLiteral("/api/v1/groups/%1/message-lock").arg(chat.id));
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().json(), (QJsonObject{{"enabled", true}}));
        // The toast and the switch are waited for separately, since the switch follows the group's
        // details as fetched again and not the click.
        QTRY_VERIFY(screen->lockSwitch()->isChecked());
        QVERIFY(textsOf(screen).contains(QStringLiteral("Only admins can send messages")));
    }

    void memberActionsReportAndRefetch_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path"); // after /groups/<id>
        QTest::addColumn<QString>("toast");
        // The rows differ in method as well as path: promoting and demoting POST to a sub-path of
        // the member, while removal is a DELETE on the member itself.
        QTest::newRow("promote") << "promote" << "POST" << "/members/3/promote" << "Member promoted successfully";
        QTest::newRow("demote") << "demote" << "POST" << "/members/3/demote" << "Member demoted successfully";
        QTest::newRow("remove, confirmed") << "remove" << "DELETE" << "/members/3" << "Member removed successfully";
    }
    void memberActionsReportAndRefetch()
    {
        QFETCH(QString, action);
        const qint64 member = 3;
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, toast);
        GroupInfoFixture f;
        StandChatWorld::Chat &chat = f.groupFor(Viewer::admin);
        // Member 3 must already be an admin when the panel loads, so that there is a role to take
        // away.
        if (action == u"demote")
            chat.admins.insert(member);
        GroupInfoScreen *screen = f.open(chat);
        const QString full = QStringLiteral("/api/v1/groups/%1").arg(chat.id) + path;
        screen->chooseMemberAction(member, action);
        // A second tap while the first runs sends nothing more.
        screen->chooseMemberAction(member, action);
        // Removal sends its request only after the confirmation, so it is answered after both
        // taps; one DELETE must still be the total.
        if (action == u"remove")
            f.answerConfirm(QStringLiteral("Remove"));
        QTRY_COMPARE(f.toast(), toast);
        QCOMPARE(f.sent(method, full).size(), 1);
        // The count and the menus come from the group's details, so the fetch that follows the
        // action has to finish before they are compared.
        QTRY_VERIFY(!f.info->isLoading(chat.id));
        // A removal takes the count from 4 to 3. A role change leaves it alone and turns the first
        // menu entry round: after "promote" it reads "Remove admin", after "demote" it reads "Make
        // admin".
        if (action == u"remove")
            QCOMPARE(screen->countText(), QStringLiteral("3 members"));
        else
            QCOMPARE(screen->menuOf(member).first(), action == u"promote" ? QStringLiteral("Remove admin") : QStringLiteral("Make admin"));
    }

    void removalNeedsConfirmation()
    {
        GroupInfoFixture f;
        StandChatWorld::Chat &chat = f.groupFor(Viewer::owner);
        GroupInfoScreen *screen = f.open(chat);
        screen->chooseMemberAction(3, QStringLiteral("remove"));
        f.answerConfirm(QStringLiteral("Cancel"));
        // That nothing is sent cannot be waited for with a QTRY macro, so the event loop runs for
        // 50 ms to let a wrongly sent DELETE show up.
        QTest::qWait(50);
        QVERIFY(f.sent("DELETE", QStringLiteral("/api/v1/groups/%1/members/3").arg(chat.id)).isEmpty());
        QCOMPARE(screen->countText(), QStringLiteral("4 members"));
    }

    void refusedActionShowsTheServicesWords()
    {
        GroupInfoFixture f;
        StandChatWorld::Chat &chat = f.groupFor(Viewer::admin);
        GroupInfoScreen *screen = f.open(chat);
        // The stand-in, like the service, keeps the owner an admin.
        screen->chooseMemberAction(2, QStringLiteral("demote"));
        QTRY_VERIFY(f.toast().startsWith(QStringLiteral("Failed: ")));
        QVERIFY(f.toast().contains(QStringLiteral("The owner stays an admin.")));
    }

    void leavingIsConfirmedThenClosesThePanel_data()
    {
        QTest::addColumn<int>("viewer");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("toast");
        // The confirming button is named after the kind of chat, "Exit" for a group and "Unfollow"
        // for a channel, and the test presses it by that text.
        QTest::newRow("group") << int(Viewer::member) << "Exit" << "Left group successfully";
        QTest::newRow("channel") << int(Viewer::follower) << "Unfollow" << "Unfollowed channel successfully";
    }
    void leavingIsConfirmedThenClosesThePanel()
    {
        QFETCH(int, viewer);
        QFETCH(QString, confirm);
        QFETCH(QString, toast);
        GroupInfoFixture f;
        StandChatWorld::Chat &chat = f.groupFor(Viewer(viewer));
        GroupInfoScreen *screen = f.open(chat);
        // Set up before the tile is clicked, so that the single close signal is caught whenever it
        // comes.
        QSignalSpy closed(screen, &GroupInfoScreen::closeRequested);
        screen->exitTile()->click();
        f.answerConfirm(confirm);
        QTRY_COMPARE(f.toast(), toast);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(f.left, QList<qint64>{chat.id});
        QVERIFY(!chat.hasMember(GroupAdminFixture::kMe));
    }

    void failedLoadOffersRetry()
    {
        GroupInfoFixture f;
        StandChatWorld::Chat &chat = f.groupFor(Viewer::member);
        f.server.failWith("GET", "/api/v1/groups/{id}", 500, QJsonObject{{"message", "Server Error"}});
        GroupInfoScreen *screen = f.open(chat);
        // There is no waiting here, so this relies on open() returning only after the first load
        // has ended, even when it failed.
        QVERIFY(screen->stateText().startsWith(QStringLiteral("Error loading group info: ")));
        f.server.clearOverrides();
        buttonIn(screen, QStringLiteral("Retry"))->click();
        QTRY_COMPARE(screen->countText(), QStringLiteral("4 members"));
        QCOMPARE(screen->stateText(), QString());
    }

    void looksRight_data() { addThemeRows(); }
    void looksRight()
    {
        const ThemeRow theme = themeRow();
        // Each viewer gets a new fixture, so the second picture starts from a fresh server and
        // window.
        for (const Viewer viewer : {Viewer::owner, Viewer::follower}) {
            GroupInfoFixture f(theme.dark);
            GroupInfoScreen *screen = f.open(f.groupFor(viewer));
            QTest::qWait(30);
            saveScreenshot(screen, theme.picture(viewer == Viewer::owner ? QStringLiteral("group_admin_info_owner") : QStringLiteral("group_admin_info_follower")));
        }
    }
};

CORVESSA_TEST(TestGroupInfo)
#include "tst_group_info.moc"
