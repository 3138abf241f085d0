/*
 * Drives the contact information screen, its edit dialog and the add-to-group sheet against the
 * local test server, checking what they show, which requests they send and when they close. A
 * typical test overrides the routes it needs before opening the screen, because opening starts the
 * loads, then calls openInfo() and waitSettled() and goes on with a click or a direct call on the
 * screen's state. The outcome is read from the toast, the server's recorded requests and the
 * fixture's lists and flags. The header measures and the last-seen text are checked as plain
 * functions without a window.
 */
#include "contacts_screen_fixture.h"
#include "features/contacts/ui/add_to_group_sheet.h"
#include "features/contacts/ui/contact_info_header.h"
#include "features/contacts/ui/edit_contact_dialog.h"
#include "features/contacts/ui/last_seen_text.h"
#include "test_registry.h"
#include "widgets/centred_modal.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// The expectations rest on the server's profiles of these two users: user 2 is named "Ben Sample"
// there, and user 3 "Chidi Test" with the phone 0201234567.
constexpr qint64 kBen = 2;
constexpr qint64 kChidi = 3;

struct OpenedInfo {
    ContactInfoScreen *screen;
    int *closes;
};

// A contact information screen in the fixture's window, embedded or as a page.
ContactInfoScreen *openInfo(ContactsScreenFixture &f, const User &user, qint64 conversationId = 0, bool embedded = true, int *closes = nullptr,
                            bool dark = false)
{
    ContactInfoScreenInputs in;
    in.user = user;
    in.embedded = embedded;
    in.conversationId = conversationId;
    // The callback keeps the pointer, so the counter has to live as long as the screen can close.
    // Without a counter onClose stays empty.
    if (closes)
        in.onClose = [closes] { ++*closes; };
    // The window owns the screen and deletes it, unless the test does so first.
    auto *screen = new ContactInfoScreen(f.infoDeps(), in, dark, &f.window);
    screen->setGeometry(0, 0, 420, 740);
    screen->show();
    return screen;
}

// Waits for the profile, the directory check and the groups in common together, because the shown
// rows depend on them. On a timeout the macro records the failure and returns from this helper
// alone; the calling test runs on.
void waitSettled(ContactInfoScreen *screen)
{
    QTRY_VERIFY(!screen->state().isLoadingProfile() && !screen->state().isCheckingContact() && !screen->state().isLoadingGroups());
}

// No phone and an empty phone are different inputs: without an id, the first leaves the screen
// nothing to look up, while the second still counts as a phone.
User person(qint64 id, const QString &name, const std::optional<QString> &phone = std::nullopt)
{
    User user;
    user.id = id;
    user.name = name;
    user.phone = phone;
    return user;
}

// Asks the server's data directly instead of over HTTP, so the lookup does not show up among the
// recorded requests.
qint64 conversationWith(ContactsScreenFixture &f, qint64 peer)
{
    return f.server.world().chats().conversationBetween(ContactsScreenFixture::kMe, peer).id;
}

// Action rows carry their label as object name, such as "Report Ben", and a group's row carries
// "group" and its id. The result is null when there is no such row.
QAbstractButton *rowButton(ContactInfoScreen *screen, const QString &name)
{
    return screen->findChild<QAbstractButton *>(name);
}

void clickModalButton(QWidget &window, const QString &text)
{
    // The dialog may open after the click that asked for it, so both it and its button are waited
    // for. The button is then looked up afresh for the click.
    QTRY_VERIFY(CentredModal::topOf(&window) && buttonIn(CentredModal::topOf(&window), text));
    QTest::mouseClick(buttonIn(CentredModal::topOf(&window), text), Qt::LeftButton);
}

} // namespace

class ContactInfoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The opener's name stays unless it says nothing about the person.
    void takesTheProfileNameForAPlaceholder_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("shown");
        QTest::newRow("blank") << "  " << "Chidi Test";
        QTest::newRow("Unknown") << "Unknown" << "Chidi Test";
        QTest::newRow("a DM title") << "DM #12" << "Chidi Test";
        QTest::newRow("a real name") << "Chidi from school" << "Chidi from school";
    }
    void takesTheProfileNameForAPlaceholder()
    {
        QFETCH(QString, opener);
        QFETCH(QString, shown);
        ContactsScreenFixture f(0);
        ContactInfoScreen *screen = openInfo(f, person(kChidi, opener));
        waitSettled(screen);
        QCOMPARE(screen->state().user().name, shown);
        // The opener gave no phone, so the number comes from the profile whichever of the two
        // names is kept.
        QCOMPARE(screen->state().user().phone, QStringLiteral("0201234567"));
    }

    // A panel built from a chat title alone asks nothing.
    void aPersonWithoutIdOrPhoneSendsNothing()
    {
        ContactsScreenFixture f(0);
        ContactInfoScreen *screen = openInfo(f, person(0, QStringLiteral("Team chat")));
        QTRY_VERIFY(!screen->state().isLoadingProfile());
        QVERIFY(!screen->state().isContact());
        QVERIFY(!screen->state().isCheckingContact());
        // An empty request list proves something only after the event loop has had time to send a
        // request started by mistake.
        QTest::qWait(20);
        QVERIFY(f.server.requests().isEmpty());
        QVERIFY(!screen->shownRows().contains(QStringLiteral("Save to Contacts")));
    }

    // A profile that fails keeps what the opener gave.
    void aFailedProfileKeepsTheOpenersData()
    {
        ContactsScreenFixture f(0);
        // The answer succeeds as HTTP, but an array cannot be read as a profile, so the load fails
        // on its shape.
        f.server.overrideRoute("GET", "/api/v1/contacts/user/{userId}/profile", [](const StandRequest &) { return StandResponse::json(QJsonArray{}); });
        ContactInfoScreen *screen = openInfo(f, person(kChidi, QStringLiteral("Chidi"), QStringLiteral("0201234567")));
        waitSettled(screen);
        QCOMPARE(screen->state().user().name, QStringLiteral("Chidi"));
        // The groups in common are not asked for once the profile has failed.
        QVERIFY(f.requests("GET", QStringLiteral("/users/%1/common-groups").arg(kChidi)).isEmpty());
    }

    // Saving sends a Ghanaian number in its login form and any other number as held; a number
    // the directory already holds ends as "already saved".
    void savesToContacts_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("sent");
        // The country code +233 gives way to a leading 0 and the spaces go: "+233 20 123 4567" is
        // sent as "0201234567".
        QTest::newRow("Ghana, international") << kChidi << "+233 20 123 4567" << "0201234567";
        QTest::newRow("United Kingdom stays as held") << 0LL << "+44 7911 123456" << "+44 7911 123456";
        QTest::newRow("United States stays as held") << 0LL << "+1 (555) 010-0999" << "+1 (555) 010-0999";
    }
    void savesToContacts()
    {
        QFETCH(qint64, id);
        QFETCH(QString, phone);
        QFETCH(QString, sent);
        ContactsScreenFixture f(0);
        // The profile repeats the row's number; otherwise loading it could replace the number
        // under test. The rows with id 0 have no user to ask for.
        f.server.overrideRoute("GET", "/api/v1/contacts/user/{userId}/profile", [phone](const StandRequest &) {
            return StandResponse::json(QJsonObject{{"user", QJsonObject{{"id", 3}, {"name", "Chidi Test"}, {"phone", phone}}}});
        });
        ContactInfoScreen *screen = openInfo(f, person(id, QStringLiteral("Pat"), phone));
        waitSettled(screen);
        QVERIFY(screen->shownRows().contains(QStringLiteral("Save to Contacts")));
        QTest::mouseClick(rowButton(screen, QStringLiteral("Save to Contacts")), Qt::LeftButton);
        QTRY_COMPARE(shownToast(), QStringLiteral("Contact saved successfully"));
        QCOMPARE(f.requests("POST", "/contacts").first().json().value("phone").toString(), sent);
        QVERIFY(screen->state().isContact());
        QVERIFY(!screen->shownRows().contains(QStringLiteral("Save to Contacts")));

        // With id 0 the number is the one way to find the entry. In the Ghana row "+233 20 123
        // 4567" therefore has to match the saved "0201234567".
        ContactInfoScreen *again = openInfo(f, person(0, QStringLiteral("Pat"), phone));
        waitSettled(again);
        QVERIFY(again->state().isContact()); // found in the directory by number
        // A saved contact no longer has the row to click, so the second save is started on the
        // state itself.
        QMetaObject::invokeMethod(again, [again] { launchGuarded(again->state().saveContact(), QStringLiteral("save again")); });
        QTRY_COMPARE(shownToast(), QStringLiteral("Contact is already saved"));
    }

    void aPersonWithoutAPhoneCannotBeSaved()
    {
        ContactsScreenFixture f(0);
        f.server.overrideRoute("GET", "/api/v1/contacts/user/{userId}/profile",
                               [](const StandRequest &) { return StandResponse::json(QJsonObject{{"user", QJsonObject{{"id", 7}, {"name", "Ama"}, {"phone", ""}}}}); });
        // QString() fills the optional with an empty string, which differs from the helper's
        // default of no phone. The overridden profile gives a blank number too, so nothing arrives
        // later that could be saved.
        ContactInfoScreen *screen = openInfo(f, person(7, QStringLiteral("Ama"), QString()));
        waitSettled(screen);
        QVERIFY(screen->shownRows().contains(QStringLiteral("Save to Contacts"))); // a blank phone is a phone
        await(screen->state().saveContact());
        QCOMPARE(shownToast(), QStringLiteral("Phone number not available"));
        QVERIFY(f.requests("POST", "/contacts").isEmpty());
    }

    // The edit dialog renames the entry; the directory and the profile follow.
    void editsTheDirectoryEntry()
    {
        ContactsScreenFixture f(0);
        // Saved before the screen opens, so that its directory check finds an entry and offers the
        // edit button.
        await(f.container.read(contactsRepositoryProvider).saveContact(QStringLiteral("Ben"), QStringLiteral("0551234567"), kBen));
        ContactInfoScreen *screen = openInfo(f, person(kBen, QStringLiteral("Unknown")));
        waitSettled(screen);
        QVERIFY(screen->editButton()->isVisible());
        QTest::mouseClick(screen->editButton(), Qt::LeftButton);
        QTRY_VERIFY(f.window.findChild<EditCorvessaContactForm *>());
        auto *form = f.window.findChild<EditCorvessaContactForm *>();
        QCOMPARE(form->nameField()->text(), QStringLiteral("Ben"));
        form->nameField()->setText(QStringLiteral("  Ben (brother) "));
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(shownToast(), QStringLiteral("Contact updated in Corvessa"));
        const QJsonObject sent = f.requests("PUT", QStringLiteral("/contacts/%1").arg(screen->state().contact()->id)).first().json();
        // The whole entry goes out, not just the change: the name trimmed, the phone as it was,
        // and the missing note as an empty string.
        QCOMPARE(sent, (QJsonObject{{"display_name", "Ben (brother)"}, {"phone", "0551234567"}, {"note", ""}}));
        QTRY_COMPARE(screen->state().user().name, QStringLiteral("Ben Sample")); // the opener's "Unknown" takes the profile's name
        // The edited name belongs to the directory entry and not to the person's profile, so it is
        // read back from the server under vaskContact.
        QCOMPARE(await(f.container.read(contactsRepositoryProvider).getUserProfile(kBen)).vaskContact->displayName, QStringLiteral("Ben (brother)"));
    }

    // The form never closes without a name or a phone; Cancel gives nothing.
    void theEditFormAsksForNameAndPhone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("warning");
        QTest::newRow("blank name") << "   " << "0551234567" << "Name is required";
        QTest::newRow("blank phone") << "Ben" << " " << "Phone is required";
    }
    void theEditFormAsksForNameAndPhone()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, warning);
        QWidget window;
        window.resize(800, 600);
        window.show();
        // The outer optional tells whether the dialog has answered, the inner one what it
        // answered; an empty inner value means cancelled.
        std::optional<std::optional<EditedContact>> result;
        // The lambda captures nothing because its closure is a temporary that is gone while the
        // coroutine still waits; parameters live on in the coroutine's frame. `out` is a
        // reference, so `result` has to exist until the dialog answers.
        [](QWidget *w, auto &out, QString n, QString p) -> QCoro::Task<> {
            out = co_await showEditCorvessaContactDialog(w, n, std::nullopt, p);
        }(&window, result, name, phone);
        auto *form = window.findChild<EditCorvessaContactForm *>();
        QVERIFY(form);
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        QCOMPARE(shownToast(), warning);
        // Still without an answer: the warning must leave the form open, and Cancel below then
        // ends it.
        QVERIFY(!result);
        QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(result);
        QVERIFY(!*result);
    }

    // Lock hides the chat and closes the panel; unlock asks for the code first.
    void locksAndUnlocksTheChat()
    {
        ContactsScreenFixture f(0);
        const qint64 chat = conversationWith(f, kBen);
        int closes = 0;
        // The chat is selected first so that the lock can be seen to clear the selection.
        f.selection.selectConversation(chat);
        ContactInfoScreen *screen = openInfo(f, person(kBen, QStringLiteral("Ben")), chat, true, &closes);
        waitSettled(screen);
        QVERIFY(screen->shownRows().contains(QStringLiteral("Chat lock")));
        f.lockCompletes = false; // the user cancelled the secret code: nothing is hidden
        await(screen->state().toggleChatLock());
        QVERIFY(!screen->state().isHidden());
        QCOMPARE(closes, 0);
        f.lockCompletes = true;
        await(screen->state().toggleChatLock());
        QVERIFY(screen->state().isHidden());
        // One close in total: the cancelled attempt added none, and the completed lock added this
        // one.
        QCOMPARE(closes, 1);
        QCOMPARE(f.selection.value(), std::nullopt);
        QVERIFY(screen->shownRows().contains(QStringLiteral("Unlock chat")));

        await(f.container.read(hiddenChatServiceProvider).setSecretCode(QStringLiteral("2468")));
        // A refused code must leave the chat hidden; the same call with an accepted code then
        // shows it again.
        f.codeAccepted = false;
        await(screen->state().toggleChatLock());
        QVERIFY(screen->state().isHidden());
        f.codeAccepted = true;
        await(screen->state().toggleChatLock());
        QVERIFY(!screen->state().isHidden());
        QCOMPARE(shownToast(), QStringLiteral("Chat unlocked and visible in inbox"));
        // Asks the service as well as the screen, so a panel that changed just its own flag would
        // fail.
        QVERIFY(!await(f.container.read(hiddenChatServiceProvider).isHidden(chat)));
    }

    // Without a conversation the bound actions say so.
    void conversationBoundActionsNeedAConversation()
    {
        ContactsScreenFixture f(0);
        // With an empty list the screen finds no conversation with this person.
        f.server.overrideRoute("GET", "/api/v1/conversations", [](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", QJsonArray{}}}); });
        ContactInfoScreen *screen = openInfo(f, person(kBen, QStringLiteral("Ben")));
        waitSettled(screen);
        QTRY_COMPARE(f.requests("GET", "/conversations").size(), 1);
        // Looking for a conversation must not create one as a side effect.
        QVERIFY(f.requests("POST", "/conversations/start").isEmpty());
        await(screen->state().toggleChatLock());
        QCOMPARE(shownToast(), QStringLiteral("Conversation not available yet"));
        await(screen->state().addToList());
        QCOMPARE(shownToast(), QStringLiteral("Conversation not available yet"));
    }

    void reportsWithAReason()
    {
        ContactsScreenFixture f(0);
        ContactInfoScreen *screen = openInfo(f, person(kBen, QStringLiteral("Ben")));
        waitSettled(screen);
        QTest::mouseClick(rowButton(screen, QStringLiteral("Report Ben")), Qt::LeftButton);
        // The reason is still empty at this first press, so the dialog has to warn and stay open
        // for the second one.
        clickModalButton(f.window, QStringLiteral("Report"));
        QCOMPARE(shownToast(), QStringLiteral("Please enter a reason"));
        QVERIFY(CentredModal::topOf(&f.window));
        CentredModal::topOf(&f.window)->findChild<QPlainTextEdit *>(QStringLiteral("reportReason"))->setPlainText(QStringLiteral("  spam  "));
        clickModalButton(f.window, QStringLiteral("Report"));
        QTRY_COMPARE(shownToast(), QStringLiteral("Report submitted successfully"));
        // The spaces around the typed reason are trimmed before it is sent.
        QCOMPARE(f.requests("POST", QStringLiteral("/reports/%1").arg(kBen)).first().json(), (QJsonObject{{"reason", "spam"}}));
    }

    void blocksAndClears()
    {
        ContactsScreenFixture f(0);
        const qint64 chat = conversationWith(f, kBen);
        int closes = 0;
        ContactInfoScreen *screen = openInfo(f, person(kBen, QStringLiteral("Ben")), chat, true, &closes);
        waitSettled(screen);
        QTest::mouseClick(rowButton(screen, QStringLiteral("Clear chat")), Qt::LeftButton);
        clickModalButton(f.window, QStringLiteral("Clear chat"));
        QTRY_COMPARE(shownToast(), QStringLiteral("Chat cleared"));
        QCOMPARE(f.requests("POST", QStringLiteral("/conversations/%1/clear").arg(chat)).size(), 1);
        QTest::mouseClick(rowButton(screen, QStringLiteral("Block Ben")), Qt::LeftButton);
        clickModalButton(f.window, QStringLiteral("Block"));
        QTRY_COMPARE(shownToast(), QStringLiteral("Ben has been blocked"));
        QCOMPARE(f.requests("POST", QStringLiteral("/blocks/%1").arg(kBen)).size(), 1);
        // Clearing and blocking together close the panel once.
        QCOMPARE(closes, 1);
    }

    // Another conversation chosen in the list closes the panel after the frame; none or this
    // one's own does not.
    void anotherSelectionCloses()
    {
        ContactsScreenFixture f(0);
        const qint64 chat = conversationWith(f, kBen);
        int closes = 0;
        ContactInfoScreen *screen = openInfo(f, person(kBen, QStringLiteral("Ben")), chat, true, &closes);
        waitSettled(screen);
        f.selection.selectConversation(chat);
        f.selection.clearSelection();
        // Runs whatever the two selections may have posted, so that the 0 checked next is not
        // merely too early.
        QCoreApplication::processEvents();
        QCOMPARE(closes, 0);
        f.selection.selectConversation(chat + 1000);
        // Still 0 right after the change: the close waits for the event loop and does not happen
        // inside the call that changed the selection.
        QCOMPARE(closes, 0);
        QTRY_COMPARE(closes, 1);
    }

    // "Message" starts the chat only when asked; a creator's profile opened from the feed does
    // not create one.
    void messageStartsTheChatOnlyWhenAsked()
    {
        ContactsScreenFixture f(0);
        f.server.overrideRoute("GET", "/api/v1/conversations", [](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", QJsonArray{}}}); });
        ContactInfoScreen *screen = openInfo(f, person(kChidi, QStringLiteral("Chidi")), 0, false);
        // The spy is in place before the click, since the request to leave the page may come with
        // the opening of the chat.
        QSignalSpy popped(screen, &ContactInfoScreen::popRequested);
        waitSettled(screen);
        QTRY_COMPARE(f.requests("GET", "/conversations").size(), 1);
        QVERIFY(f.requests("POST", "/conversations/start").isEmpty());
        QVERIFY(!screen->shownRows().contains(QStringLiteral("Chat lock")));
        QTest::mouseClick(screen->header()->messageButton(), Qt::LeftButton);
        QTRY_COMPARE(f.openedConversations.size(), 1);
        // The start request belongs to the click: the check before it found none.
        QCOMPARE(f.requests("POST", "/conversations/start").size(), 1);
        // The screen was opened as a page, not embedded, so it asks its host to pop it.
        QCOMPARE(popped.size(), 1);
    }

    // What shows, by conversation and saved messages.
    void showsTheRowsThatApply_data()
    {
        QTest::addColumn<bool>("withChat");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("no conversation yet") << false << false << QStringList{"Share contact", "Add to list", "Block Ben", "Report Ben"}
                                              << QStringList{"Media, links and docs", "Chat lock", "Export chat", "Clear chat"};
        QTest::newRow("with a conversation") << true << false
                                              << QStringList{"Media, links and docs", "Chat lock", "Share contact", "Add to list", "Export chat", "Clear chat"}
                                              << QStringList{};
        QTest::newRow("saved messages") << true << true << QStringList{"Media, links and docs"}
                                         << QStringList{"Chat lock", "Share contact", "Block Ada Demo", "Create group with Ada Demo"};
    }
    void showsTheRowsThatApply()
    {
        QFETCH(bool, withChat);
        QFETCH(bool, saved);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        ContactsScreenFixture f(0);
        f.server.overrideRoute("GET", "/api/v1/conversations", [](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", QJsonArray{}}}); });
        // The signed-in user's own id is what turns the screen into "Saved Messages"; the name
        // plays no part in the choice of the row.
        const User who = saved ? person(ContactsScreenFixture::kMe, QStringLiteral("Ada Demo")) : person(kBen, QStringLiteral("Ben"));
        // The server lists no conversations, so the rows depend on the id passed in: 4242 for a
        // chat, 0 for none.
        ContactInfoScreen *screen = openInfo(f, who, withChat ? 4242 : 0);
        waitSettled(screen);
        QCOMPARE(screen->title(), saved ? QStringLiteral("Saved Messages") : QStringLiteral("Contact Info"));
        const QStringList rows = screen->shownRows();
        for (const QString &row : present)
            QVERIFY2(rows.contains(row), qPrintable(row + QStringLiteral(" missing from ") + rows.join(u',')));
        for (const QString &row : absent)
            QVERIFY2(!rows.contains(row), qPrintable(row));
        // The directory is empty in these rows, so there is no entry to edit.
        QCOMPARE(screen->editButton()->isVisible(), false);
    }

    // Groups in common: the heading counts them; "G" stands for a nameless group.
    void listsTheGroupsInCommon()
    {
        ContactsScreenFixture f(0);
        f.server.overrideRoute("GET", "/api/v1/users/{id}/common-groups", [](const StandRequest &) {
            // The first group has a blank name and no member count, the second has both.
            return StandResponse::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 5}, {"name", ""}}, QJsonObject{{"id", 6}, {"name", "Team"}, {"member_count", 4}}}}});
        });
        ContactInfoScreen *screen = openInfo(f, person(kBen, QStringLiteral("Ben")));
        waitSettled(screen);
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("contactInfoGroupsHeading"))->text(), QStringLiteral("2 groups in common"));
        // The row is found by the group's id, which works for a nameless group too.
        QCOMPARE(rowButton(screen, QStringLiteral("group 5"))->property("avatarLetter").toString(), QStringLiteral("G"));
        QTest::mouseClick(rowButton(screen, QStringLiteral("Create group with Ben")), Qt::LeftButton);
        QCOMPARE(f.groupsCreatedWith, (QList<QList<qint64>>{{kBen}}));
    }

    void countsTheMedia()
    {
        ContactsScreenFixture f(0);
        // Three different counts: 17 in total, 12 previews handed over and 8 shown in the strip.
        // The total must not be taken from the previews.
        f.media.total = 17;
        for (int i = 0; i < 12; ++i)
            f.media.previews.append({QStringLiteral("https://example.org/%1.jpg").arg(i), i >= 9});
        ContactInfoScreen *screen = openInfo(f, person(kBen, QStringLiteral("Ben")), conversationWith(f, kBen));
        waitSettled(screen);
        QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("contactMediaStrip")));
        QCOMPARE(screen->media().total, 17);
        QCOMPARE(screen->findChild<QWidget *>(QStringLiteral("contactMediaStrip"))->property("previews").toInt(), 8);
    }

    void measuresTheHeader_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("radius");
        // Two neighbouring widths, so that a threshold moved by one pixel shows up.
        QTest::newRow("399 px: compact") << 399 << 42.0;
        QTest::newRow("400 px: wide") << 400 << 50.0;
    }
    void measuresTheHeader()
    {
        QFETCH(int, width);
        QFETCH(double, radius);
        QCOMPARE(ContactInfoHeaderMetrics::forWidth(width).avatarRadius, radius);
    }

    void formatsLastSeen_data()
    {
        QTest::addColumn<QDateTime>("seen");
        QTest::addColumn<QString>("text");
        const QDateTime now(QDate(2026, 3, 12), QTime(14, 30)); // a Thursday
        QTest::newRow("30 seconds") << now.addSecs(-30) << "just now";
        // A time 90 seconds in the future, as a clock running ahead would give, must not produce a
        // negative count.
        QTest::newRow("ahead") << now.addSecs(90) << "just now";
        QTest::newRow("1 minute") << now.addSecs(-60) << "1 minute ago";
        QTest::newRow("59 minutes") << now.addSecs(-59 * 60) << "59 minutes ago";
        // From 60 minutes on the text gives a clock time instead of a count: 14:30 less one hour
        // is 1:30 PM.
        QTest::newRow("60 minutes, same day") << now.addSecs(-3600) << "today at 1:30 PM";
        // Days are told apart by the calendar and not by 24-hour spans: this time lies 38 hours
        // and 25 minutes back and is still yesterday. The hour 0 is written as 12 AM.
        QTest::newRow("yesterday after midnight") << QDateTime(QDate(2026, 3, 11), QTime(0, 5)) << "yesterday at 12:05 AM";
        // Three days back the weekday is named, and 12:30 stays 12 PM.
        QTest::newRow("noon, 3 days") << QDateTime(QDate(2026, 3, 9), QTime(12, 30)) << "Monday at 12:30 PM";
        // Eight days back the weekday would be ambiguous, so the date is shown, day before month
        // and without leading zeros.
        QTest::newRow("8 days") << QDateTime(QDate(2026, 3, 4), QTime(9, 0)) << "4/3/2026";
    }
    void formatsLastSeen()
    {
        QFETCH(QDateTime, seen);
        QFETCH(QString, text);
        // Has to be the same moment as `now` in the data function, since the rows are offsets from
        // it.
        QCOMPARE(formatLastSeen(seen, QDateTime(QDate(2026, 3, 12), QTime(14, 30))), text);
    }

    // The sheet lists groups but not channels, adds one at a time and closes after the add.
    void addsToAGroup()
    {
        ContactsScreenFixture f(0);
        // "Family" comes without a type and counts as a group; "News" is the channel that has to
        // be left out.
        f.server.overrideRoute("GET", "/api/v1/groups", [](const StandRequest &) {
            return StandResponse::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 31}, {"name", "Family"}}, QJsonObject{{"id", 32}, {"name", "News"}, {"type", "channel"}},
                                                                       QJsonObject{{"id", 33}, {"name", "Team"}, {"type", "group"}, {"member_count", 4}}}}});
        });
        f.server.overrideRoute("POST", "/api/v1/groups/{id}/members", [](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", QJsonObject{}}}); });
        // Keeps the first add waiting for its answer while the second one is tried.
        f.server.delay("POST", "/api/v1/groups/{id}/members", 150);
        AddToGroupDeps deps{&f.container.read(chatRepositoryProvider), nullptr, [&f](QWidget *, QList<qint64> ids) { f.groupsCreatedWith.append(ids); }};
        auto *sheet = new AddToGroupSheet(deps, person(kChidi, QStringLiteral("Chidi"), QStringLiteral("0201234567")), false, &f.window);
        sheet->resize(500, 400);
        sheet->show();
        await(sheet->load());
        // The two rows are groups 31 and 33, so index 1 below means "Team" and not the channel.
        QCOMPARE(sheet->model()->rowCount(), 2);
        const auto first = startPending(sheet->addToGroup(sheet->model()->groups().at(0)));
        QVERIFY(sheet->isAdding());
        QVERIFY(!sheet->createRow()->isEnabled());
        await(sheet->addToGroup(sheet->model()->groups().at(1))); // ignored while the first runs
        QTRY_VERIFY(first->done);
        QCOMPARE(shownToast(), QStringLiteral("Added Chidi to Family"));
        QCOMPARE(f.requests("POST", "/groups/31/members").size(), 1);
        QVERIFY(f.requests("POST", "/groups/33/members").isEmpty());

        // Neither an id nor a phone: adding has to end in the toast without a number to send.
        auto *noPhone = new AddToGroupSheet(deps, person(0, QStringLiteral("Team chat")), false, &f.window);
        await(noPhone->load());
        await(noPhone->addToGroup(noPhone->model()->groups().at(0)));
        QCOMPARE(shownToast(), QStringLiteral("This contact has no phone number to add"));
        noPhone->createGroupWith();
        // The id 0 is not passed on as a member; the new group starts with an empty list.
        QCOMPARE(f.groupsCreatedWith.last(), QList<qint64>{});

        // Takes the place of the earlier answer, and the sheet built next loads from this one.
        f.server.overrideRoute("GET", "/api/v1/groups", [](const StandRequest &) {
            return StandResponse::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 32}, {"name", "News"}, {"type", "channel"}}}}});
        });
        auto *onlyChannels = new AddToGroupSheet(deps, person(kChidi, QStringLiteral("Chidi")), false, &f.window);
        await(onlyChannels->load());
        // A list that holds channels alone counts as empty.
        QCOMPARE(onlyChannels->bodyText(), QStringLiteral("No groups yet"));
    }

    void drawsTheScreens_data() { addThemeRows(); }
    void drawsTheScreens()
    {
        const ThemeRow theme = useThemeRow();
        // The theme goes to the fixture for the window's colours and again to each screen, which
        // takes its own flag.
        ContactsScreenFixture f(0, theme.dark);
        f.media.total = 5;
        for (int i = 0; i < 3; ++i)
            f.media.previews.append({QString(), i == 2});
        const qint64 chat = conversationWith(f, kBen);
        User ben = person(kBen, QStringLiteral("Ben Sample"));
        ContactInfoScreen *panel = openInfo(f, ben, chat, true, nullptr, theme.dark);
        panel->resize(380, 900);
        waitSettled(panel);
        // Gives the screen time to repaint after the last load before the picture is taken.
        QTest::qWait(30);
        saveScreenshot(panel, theme.picture(QStringLiteral("contact_info_panel")));
        // The window owns the panel and would otherwise still hold it in the pictures taken next.
        delete panel;
        ContactInfoScreen *page = openInfo(f, person(kChidi, QStringLiteral("Chidi Test")), 0, false, nullptr, theme.dark);
        page->resize(720, 900);
        waitSettled(page);
        QTest::qWait(30);
        saveScreenshot(page, theme.picture(QStringLiteral("contact_info_page")));
        delete page;

        // Started but not awaited: the coroutine stays suspended until the dialog is dismissed,
        // and the test takes the picture meanwhile. As above, its values come in as parameters
        // because the closure does not last.
        [](QWidget *w) -> QCoro::Task<> { co_await showEditCorvessaContactDialog(w, QStringLiteral("Ben Sample"), QStringLiteral("met at work"), QStringLiteral("0551234567")); }(&f.window);
        QTRY_VERIFY(CentredModal::topOf(&f.window));
        QTest::qWait(30);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("contact_edit_dialog")));
        CentredModal::topOf(&f.window)->dismiss();
        // The dialog has to be gone before the sheet opens, or topOf() could still return it.
        QTRY_VERIFY(!CentredModal::topOf(&f.window));

        // The callback for creating a group is left empty; this test does not use that row.
        AddToGroupDeps deps{&f.container.read(chatRepositoryProvider), nullptr, {}};
        [](QWidget *w, AddToGroupDeps d, User u) -> QCoro::Task<> { co_await AddToGroupSheet::show(w, d, u); }(&f.window, deps, ben);
        // The first half of the condition protects the second from a null pointer while the sheet
        // is not there yet; the second waits for the group list, so the picture shows no loading
        // state.
        QTRY_VERIFY(f.window.findChild<AddToGroupSheet *>() && !f.window.findChild<AddToGroupSheet *>()->isLoading());
        QTest::qWait(30);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("contact_add_to_group_sheet")));
        CentredModal::topOf(&f.window)->dismiss();
    }
};

CORVESSA_TEST(ContactInfoTest)

#include "tst_contact_info.moc"
