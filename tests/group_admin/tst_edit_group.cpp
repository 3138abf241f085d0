#include "features/groups/ui/edit_group_screen.h"
#include "group_admin_fixture.h"
#include "stand_chat_access.h"
#include "test_registry.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

StandChatWorld::Chat &editableGroup(GroupAdminFixture &f, const QString &description = QStringLiteral("Weaving news"))
{
    return f.server.world().chats().createGroup(GroupAdminFixture::kMe, QStringLiteral("Kente Circle"), QStringLiteral("group"), description, {2, 3});
}

EditGroupScreen *openEdit(GroupAdminFixture &f, const StandChatWorld::Chat &chat)
{
    f.window.resize(520, 640);
    return f.show(new EditGroupScreen(f.deps(), chat.id));
}

} // namespace

// The page that renames a group: what it loads, what it refuses to send, and what a save sends.
class TestEditGroup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Save stays off until the details came, so a save never sends empty fields.
    void saveWaitsForTheDetails()
    {
        GroupAdminFixture f;
        StandChatWorld::Chat &chat = editableGroup(f);
        // Holding the answer back for 300 ms makes sure the next checks run while the details are
        // still loading.
        f.server.delay("GET", "/api/v1/groups/{id}", 300);
        EditGroupScreen *page = openEdit(f, chat);
        QVERIFY(!page->saveButton()->isEnabled());
        // Calling save() directly goes past the disabled button, so this proves that the method
        // itself refuses before the load.
        page->save();
        QTRY_COMPARE(page->nameField()->text(), QStringLiteral("Kente Circle"));
        QCOMPARE(page->descriptionField()->toPlainText(), QStringLiteral("Weaving news"));
        QVERIFY(page->saveButton()->isEnabled());
        // Looked at last, after the load has come through, so that a PUT sent late by the early
        // save() would be counted too.
        QVERIFY(f.sent("PUT", QStringLiteral("/api/v1/groups/%1").arg(chat.id)).isEmpty());
    }

    // The length that counts is the trimmed one: " K " has three characters but only one after
    // trimming, four blanks have none, and " Ke " has exactly the two that are needed.
    void nameNeedsTwoCharacters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("one") << QStringLiteral(" K ") << false;
        QTest::newRow("blanks") << QStringLiteral("    ") << false;
        QTest::newRow("two") << QStringLiteral(" Ke ") << true;
    }
    void nameNeedsTwoCharacters()
    {
        QFETCH(QString, name);
        QFETCH(bool, enabled);
        GroupAdminFixture f;
        EditGroupScreen *page = openEdit(f, editableGroup(f));
        // Until the load ends the button is off for another reason, and a name typed earlier could
        // be replaced by the loaded one.
        QTRY_VERIFY(page->saveButton()->isEnabled());
        page->nameField()->setText(name);
        QCOMPARE(page->saveButton()->isEnabled(), enabled);
    }

    // Without a new picture: JSON of the trimmed texts (an empty description too); with one: a
    // form with the picture under its own file name. Either way the group is fetched again, the
    // list refreshes and the page closes.
    void saveSendsTheTrimmedFields_data()
    {
        QTest::addColumn<bool>("withPicture");
        QTest::newRow("json") << false;
        QTest::newRow("multipart") << true;
    }
    void saveSendsTheTrimmedFields()
    {
        QFETCH(bool, withPicture);
        GroupAdminFixture f;
        StandChatWorld::Chat &chat = editableGroup(f, QString());
        EditGroupScreen *page = openEdit(f, chat);
        QTRY_VERIFY(page->saveButton()->isEnabled());
        QCOMPARE(page->descriptionField()->toPlainText(), QString());
        page->nameField()->setText(QStringLiteral("  Kente Weavers  "));
        if (withPicture) {
            // The choice is queued before the click, so the picker has an answer ready when the
            // page asks for a file.
            f.picker.addChoice({f.pictureFile(QStringLiteral("loom.png"))});
            for (QToolButton *b : page->findChildren<QToolButton *>())
                if (b->accessibleName() == u"Change picture")
                    b->click();
            // The picker is reached asynchronously; saving before it was asked could send the form
            // without the picture.
            QTRY_COMPARE(f.picker.requests().size(), 1);
        }
        // The spy must exist before save(), or a close signal sent early would be missed.
        QSignalSpy closed(page, &EditGroupScreen::closeRequested);
        page->save();
        // Save is hidden as soon as the request starts. isVisibleTo(page) asks about the button's
        // own state within the page, whether or not the window is on screen.
        QVERIFY(!page->saveButton()->isVisibleTo(page));
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(f.toast(), QStringLiteral("Group updated successfully"));
        const QList<StandRequest> puts = f.sent("PUT", QStringLiteral("/api/v1/groups/%1").arg(chat.id));
        QCOMPARE(puts.size(), 1);
        if (withPicture) {
            const StandChatAccess::FormData form = StandChatAccess::parseForm(puts.first());
            QCOMPARE(form.value("name"), QStringLiteral("Kente Weavers"));
            QCOMPARE(form.value("description"), QString());
            QCOMPARE(form.fileNames.value("avatar"), QStringLiteral("loom.png"));
        } else {
            // The extra parentheses keep the commas inside the braces from being read as further
            // macro arguments.
            QCOMPARE(puts.first().json(), (QJsonObject{{"name", "Kente Weavers"}, {"description", ""}}));
        }
        QCOMPARE(chat.name, QStringLiteral("Kente Weavers"));
        QCOMPARE(f.groupListRefreshes, 1);
        // The cached details change only when the second fetch is answered, which may be after the
        // page has closed, hence the wait.
        QTRY_COMPARE(f.info->value(chat.id)->name, QStringLiteral("Kente Weavers"));
    }

    // A second opening shows what the first one saved, not what it first loaded.
    void reopeningShowsTheSavedValues()
    {
        GroupAdminFixture f;
        StandChatWorld::Chat &chat = editableGroup(f);
        EditGroupScreen *first = openEdit(f, chat);
        QTRY_VERIFY(first->saveButton()->isEnabled());
        delete first;
        chat.name = QStringLiteral("Renamed Elsewhere");
        EditGroupScreen *second = openEdit(f, chat);
        QTRY_COMPARE(second->nameField()->text(), QStringLiteral("Renamed Elsewhere"));
    }

    void refusedSaveKeepsTheInput()
    {
        GroupAdminFixture f;
        StandChatWorld::Chat &chat = editableGroup(f);
        f.server.failWith("PUT", "/api/v1/groups/{id}", 422, QJsonObject{{"message", "The name is too long."}});
        EditGroupScreen *page = openEdit(f, chat);
        QTRY_VERIFY(page->saveButton()->isEnabled());
        page->nameField()->setText(QStringLiteral("Kente Weavers"));
        QSignalSpy closed(page, &EditGroupScreen::closeRequested);
        page->save();
        QTRY_VERIFY(f.toast().startsWith(QStringLiteral("Failed to update group: ")));
        QVERIFY(f.toast().contains(QStringLiteral("The name is too long.")));
        // The service's words are wrapped once: an error that already carried the prefix would
        // make the count 2.
        QCOMPARE(f.toast().count(QStringLiteral("Failed to update group")), 1);
        QCOMPARE(closed.size(), 0);
        QCOMPARE(page->nameField()->text(), QStringLiteral("Kente Weavers"));
        QVERIFY(page->saveButton()->isEnabled());
    }

    void failedLoadOffersRetry()
    {
        GroupAdminFixture f;
        StandChatWorld::Chat &chat = editableGroup(f);
        f.server.failWith("GET", "/api/v1/groups/{id}", 500, QJsonObject{{"message", "Server Error"}});
        EditGroupScreen *page = openEdit(f, chat);
        QTRY_VERIFY(page->stateText().startsWith(QStringLiteral("Error loading group: ")));
        QVERIFY(!page->saveButton()->isEnabled());
        // The override would fail every further GET as well, so it has to go before Retry is
        // pressed.
        f.server.clearOverrides();
        buttonIn(page, QStringLiteral("Retry"))->click();
        QTRY_COMPARE(page->nameField()->text(), QStringLiteral("Kente Circle"));
    }

    void looksRight_data() { addThemeRows(); }
    void looksRight()
    {
        const ThemeRow theme = themeRow();
        GroupAdminFixture f(theme.dark);
        EditGroupScreen *page = openEdit(f, editableGroup(f));
        QTRY_VERIFY(page->saveButton()->isEnabled());
        saveScreenshot(page, theme.picture(QStringLiteral("group_admin_edit")));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file;
// without it the class has no meta-object to link against.
CORVESSA_TEST(TestEditGroup)
#include "tst_edit_group.moc"
