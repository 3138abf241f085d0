// The create and edit forms offscreen: the order of their checks, what a save sends, the
// recipients a list already has, and what a failed or half-answered save leaves.
#include "broadcast_ui_fixture.h"
#include "features/broadcast_lists/ui/broadcast_list_form.h"
#include "features/broadcast_lists/ui/recipient_picker.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Puts the form in the fixture's window and spins the event loop until its picker has finished
// loading, since the tests read and toggle rows right after. A load that fails has to end the wait
// as well, which aContactDirectoryFailureIsShown relies on.
template <typename Form>
Form *loaded(BroadcastUiFixture &f, Form *form)
{
    f.show(form);
    // QTRY_VERIFY contains a bare return, which does not compile in a function that returns a
    // pointer, so it runs inside a void lambda. On a timeout the test is marked failed, but only
    // the lambda is left and the caller still gets its form.
    [&] { QTRY_VERIFY(!form->picker()->isLoading()); }();
    return form;
}

// Index of the first row for the user, or -1 when no row holds that id. The -1 is how a test finds
// a user whom the loaded page does not include.
int rowOf(RecipientRowsModel *rows, qint64 userId)
{
    for (int i = 0; i < rows->rowCount(); ++i)
        if (rows->row(i).userId == userId)
            return i;
    return -1;
}

// A directory of one page: the contacts given, registered or not.
class OnePageDirectory final : public BroadcastContactDirectory {
public:
    explicit OnePageDirectory(QList<BroadcastContact> contacts) : _contacts(std::move(contacts)) {}
    // Page 1 gives all the contacts whatever page size is asked for, and later pages are empty.
    QCoro::Task<QList<BroadcastContact>> listContacts(int page, int) override { co_return page == 1 ? _contacts : QList<BroadcastContact>{}; }
    // Looks at the registered flag alone and keeps the order. A registered contact without a user
    // id passes, so leaving that one out is up to the picker.
    QList<BroadcastContact> filterRegistered(const QList<BroadcastContact> &contacts) const override
    {
        QList<BroadcastContact> registered;
        for (const BroadcastContact &c : contacts)
            if (c.isRegistered)
                registered.append(c);
        return registered;
    }

private:
    QList<BroadcastContact> _contacts;
};

} // namespace

// QTest columns store their values through QMetaType, and a QList of contacts is one of them
// below. The macro has to stand at global scope, so it follows the unnamed namespace.
Q_DECLARE_METATYPE(BroadcastContact)

class BroadcastFormsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A positive `ticks` toggles that many rows from the top, 0 toggles none, and -1 ticks row 0
    // and then unticks it.
    void checksComeInOrder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("toast");
        QTest::newRow("spaces for a name") << "    " << 2 << "Please enter a name";
        // Both inputs are wrong here, so this row shows that the name is checked before the
        // recipients.
        QTest::newRow("nothing at all") << "" << 0 << "Please enter a name";
        QTest::newRow("no recipients") << "Friends" << 0 << "Please select at least one recipient";
        QTest::newRow("ticked and unticked") << "Friends" << -1 << "Please select at least one recipient";
    }
    void checksComeInOrder()
    {
        QFETCH(QString, name);
        QFETCH(int, ticks);
        QFETCH(QString, toast);
        BroadcastUiFixture f;
        auto *form = loaded(f, new CreateBroadcastScreen(f.deps(), true));
        form->nameField()->setText(name);
        for (int i = 0; i < qAbs(ticks); ++i)
            form->picker()->rows()->toggle(i);
        // With -1 the loop above ran once, as qAbs(-1) is 1, and ticked row 0. This second toggle
        // takes the tick off, so the selection is empty again.
        if (ticks < 0)
            form->picker()->rows()->toggle(0);
        form->saveButton()->click();
        // Read without waiting: the checks have to give their toast during the click itself,
        // before any request is made.
        QCOMPARE(f.toast(), toast);
        QVERIFY(f.sent("POST", "/api/v1/broadcast-lists").isEmpty());
    }

    void aCreateSendsTheTrimmedNameAndTheTickOrder()
    {
        BroadcastUiFixture f;
        bool created = false;
        auto *form = loaded(f, new CreateBroadcastScreen(f.deps(), true, [&created] { created = true; }));
        RecipientRowsModel *rows = form->picker()->rows();
        QVERIFY(rows->rowCount() >= 40);
        form->nameField()->setText("  Family  ");
        form->descriptionField()->setPlainText("   \n ");
        // Ticked out of row order on purpose. The ids sent must follow the ticks, row 2 then 0
        // then 1, so a save that sent them in row order would fail the comparison below.
        for (int row : {2, 0, 1})
            rows->toggle(row);
        QCOMPARE(form->heading()->text(), QStringLiteral("Select Recipients (3 selected)"));
        form->saveButton()->click();
        QTRY_VERIFY(created);
        const QJsonObject body = f.lastBody("POST", "/api/v1/broadcast-lists");
        QCOMPARE(body.value("name").toString(), QStringLiteral("Family"));
        QVERIFY(!body.contains("description"));
        QCOMPARE(idsOf(body.value("recipients")), (QList<qint64>{rows->row(2).userId, rows->row(0).userId, rows->row(1).userId}));
        QCOMPARE(f.toast(), QStringLiteral("Broadcast list created successfully"));
        QVERIFY(!saveScreenshot(form, QStringLiteral("broadcast_create_light")).isNull());
    }

    // The list's recipients come first, in the list's order and ticked; an emptied description
    // is left out of the update.
    void anEditStartsFromTheListsOrder()
    {
        BroadcastUiFixture f(true);
        // The ids are given in descending order, so a picker that sorted recipients by id would
        // put 2 in row 0 and fail the checks that follow.
        const BroadcastList list = f.makeList("Team", {3, 2}, QStringLiteral("Weekly"));
        bool saved = false;
        auto *form = loaded(f, new EditBroadcastScreen(f.deps(), list, true, [&saved] { saved = true; }));
        RecipientRowsModel *rows = form->picker()->rows();
        QCOMPARE(rows->row(0).userId, qint64(3));
        QCOMPARE(rows->row(1).userId, qint64(2));
        QCOMPARE(rows->selected(), (QList<qint64>{3, 2}));
        QCOMPARE(rowOf(rows, 2), 1); // never offered twice
        QCOMPARE(form->heading()->text(), QStringLiteral("Select Recipients (2 selected)"));
        QCOMPARE(form->descriptionField()->toPlainText(), QStringLiteral("Weekly"));
        QVERIFY(!saveScreenshot(form, QStringLiteral("broadcast_edit_dark")).isNull());
        form->descriptionField()->clear();
        // The lookup gives back 5 only if row 5's user has no earlier row. Were it a repeat of 3
        // or 2, the toggle would take away an existing tick and the ids sent would no longer be 3,
        // 2 and the new one.
        rows->toggle(rowOf(rows, rows->row(5).userId));
        form->saveButton()->click();
        QTRY_VERIFY(saved);
        const QJsonObject body = f.lastBody("PUT", QStringLiteral("/api/v1/broadcast-lists/%1").arg(list.id));
        QVERIFY(!body.contains("description"));
        QCOMPARE(idsOf(body.value("recipients")), (QList<qint64>{3, 2, rows->row(5).userId}));
        QCOMPARE(f.toast(), QStringLiteral("Broadcast list updated successfully"));
    }

    // A recipient the first page of the directory never reaches still has a row to untick.
    void aRecipientBeyondTheFirstPageCanBeRemoved()
    {
        BroadcastUiFixture f;
        // This first form serves only to show whom page one holds. The loop then keeps the last
        // user without a row, leaving out user 1, who is signed in.
        auto *probe = loaded(f, new CreateBroadcastScreen(f.deps(), true));
        std::optional<qint64> far;
        for (const StandWorld::User &user : f.server.world().users())
            if (user.id != 1 && rowOf(probe->picker()->rows(), user.id) < 0)
                far = user.id;
        // Ends the test here if everyone fitted on page one, because `far` is dereferenced below.
        QVERIFY(far);
        delete probe;
        const BroadcastList list = f.makeList("Far", {*far, 2});
        auto *form = loaded(f, new EditBroadcastScreen(f.deps(), list, true, [] {}));
        RecipientRowsModel *rows = form->picker()->rows();
        QCOMPARE(rows->row(0).userId, *far);
        rows->toggle(0);
        QCOMPARE(form->heading()->text(), QStringLiteral("Select Recipients (1 selected)"));
        form->saveButton()->click();
        // The saved callback does nothing in this test, so the arrival of the PUT is what tells
        // that the save went out.
        QTRY_COMPARE(f.sent("PUT", QStringLiteral("/api/v1/broadcast-lists/%1").arg(list.id)).size(), 1);
        QCOMPARE(idsOf(f.lastBody("PUT", QStringLiteral("/api/v1/broadcast-lists/%1").arg(list.id)).value("recipients")), (QList<qint64>{2}));
    }

    void moreContactsComePageByPage()
    {
        BroadcastUiFixture f;
        auto *form = loaded(f, new CreateBroadcastScreen(f.deps(), true));
        const int first = form->picker()->rows()->rowCount();
        QVERIFY(form->picker()->moreButton()->isVisibleTo(form));
        form->picker()->moreButton()->click();
        // Works only if the click sets the loading state at once. If it were set later, this would
        // pass immediately and the row count would be compared too early.
        QTRY_VERIFY(!form->picker()->isLoading());
        QVERIFY(form->picker()->rows()->rowCount() > first);
        QCOMPARE(f.sent("GET", "/api/v1/contacts").last().query.queryItemValue("page"), QStringLiteral("2"));
    }

    void aFailedSaveKeepsTheInput()
    {
        BroadcastUiFixture f;
        f.server.failWith("POST", "/api/v1/broadcast-lists", 500, {{"message", "Lists are read-only"}});
        bool created = false;
        auto *form = loaded(f, new CreateBroadcastScreen(f.deps(), true, [&created] { created = true; }));
        form->nameField()->setText("Friends");
        form->picker()->rows()->toggle(0);
        form->saveButton()->click();
        QTRY_VERIFY(!form->isBusy());
        // The operation is named twice: the form puts its own prefix before the failure text,
        // which itself starts with "Exception: " and the repository's wording.
        QVERIFY2(f.toast().startsWith(QStringLiteral("Failed to create broadcast list: Exception: Failed to create broadcast list: ")), qPrintable(f.toast()));
        QVERIFY(!created);
        QCOMPARE(form->nameField()->text(), QStringLiteral("Friends"));
        QVERIFY(form->saveButton()->isEnabled());
    }

    // The service made the list and answered without "created_at": that is a list made, not a
    // failure to try again (which would make a second one).
    void anUnreadableCreateAnswerMakesOneList()
    {
        BroadcastUiFixture f;
        f.server.world().broadcastLists.fault = StandBroadcastLists::Fault::noCreatedAt;
        bool created = false;
        auto *form = loaded(f, new CreateBroadcastScreen(f.deps(), true, [&created] { created = true; }));
        form->nameField()->setText("Friends");
        form->picker()->rows()->toggle(0);
        form->saveButton()->click();
        QTRY_VERIFY(created);
        QCOMPARE(f.toast(), QStringLiteral("Broadcast list created successfully"));
        QCOMPARE(f.server.world().broadcastLists.lists.value(1).size(), 1);
    }

    // Ama is registered and has user id 21, Kofi is registered without a user id, and Esi has user
    // id 23 but is not registered. Only Ama meets both conditions, so the mixed row expects her
    // alone.
    void onlyRegisteredContactsWithAUserIdGetRows_data()
    {
        QTest::addColumn<QList<BroadcastContact>>("contacts");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("state");
        const BroadcastContact ama{11, "Ama", QStringLiteral("0241112222"), std::nullopt, true, 21};
        const BroadcastContact kofi{12, "Kofi", std::nullopt, std::nullopt, true, std::nullopt};
        const BroadcastContact esi{13, "Esi", std::nullopt, std::nullopt, false, 23};
        QTest::newRow("mixed") << QList<BroadcastContact>{esi, kofi, ama} << QStringList{"Ama"} << "";
        QTest::newRow("nobody on the service") << QList<BroadcastContact>{esi} << QStringList{} << "No contacts available";
    }
    void onlyRegisteredContactsWithAUserIdGetRows()
    {
        QFETCH(QList<BroadcastContact>, contacts);
        QFETCH(QStringList, rows);
        QFETCH(QString, state);
        BroadcastUiFixture f;
        OnePageDirectory directory(contacts);
        // The capture starts before the picker is built so that it catches what loading logs. The
        // directory is declared earlier too and so is destroyed after the picker that uses it.
        LogCapture log;
        RecipientPicker picker(directory, {});
        QTRY_VERIFY(!picker.isLoading());
        QStringList names;
        for (int i = 0; i < picker.rows()->rowCount(); ++i)
            names.append(picker.rows()->row(i).name);
        QCOMPARE(names, rows);
        QCOMPARE(picker.stateText(), state);
        // The size stands for whether Kofi is in the data: the mixed row has three contacts and
        // must log the warning, the other has only Esi and must not.
        QCOMPARE(log.has(QStringLiteral("Warning: Contact 12 is registered but has no userId")), contacts.size() > 1);
    }

    void aContactDirectoryFailureIsShown()
    {
        BroadcastUiFixture f;
        f.server.failWith("GET", "/api/v1/contacts", 500, {{"message", "Directory down"}});
        auto *form = loaded(f, new CreateBroadcastScreen(f.deps(), false));
        QVERIFY2(form->picker()->stateText().startsWith(QStringLiteral("Error loading contacts: ContactsException: Failed to fetch contacts: ")),
                 qPrintable(form->picker()->stateText()));
        QVERIFY(!saveScreenshot(form, QStringLiteral("broadcast_create_page_error_light")).isNull());
    }
};

// A Q_OBJECT class defined in a .cpp needs its moc output included after the class, which the next
// line does.
CORVESSA_TEST(BroadcastFormsTest)
#include "tst_broadcast_forms.moc"
