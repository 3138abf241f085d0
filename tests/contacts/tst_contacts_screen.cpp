/*
 * Drives the contacts screen against the fixture's server and checks paging, filtering, starting
 * chats, inviting and drawing. A test builds its own fixture with a number of contacts, opens a
 * screen in the fixture's window and waits for the first load before it acts. Overrides set before
 * the page opens shape the first answer, those set afterwards only the later ones. Results are
 * read from three sides: the screen's own state, the toast or dialog the user sees, and the
 * requests and links the fixture recorded.
 */
#include "contacts_screen_fixture.h"
#include "features/contacts/ui/contact_list_model.h"
#include "test_registry.h"
#include "widgets/centred_modal.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// A page of the contacts route, laid into the fixture's window.
ContactsScreen *openPage(ContactsScreenFixture &f)
{
    // The window is the parent and so owns the screen: the pointer is good as long as the fixture
    // lives, and callers must not delete it.
    auto *screen = new ContactsScreen(f.deps(), false, &f.window);
    screen->setGeometry(f.window.rect());
    screen->show();
    return screen;
}

// Runs the event loop until the load has ended. On a timeout the macro leaves this helper only, so
// the calling test still runs on to its next check.
void waitLoaded(ContactsScreen *screen)
{
    QTRY_VERIFY(!screen->isLoading());
}

// The scroll range stays 0 until the view has laid out its rows. Setting the value before that
// would move nothing and ask for no page, hence the wait for a maximum above 0.
void scrollToEnd(ContactsScreen *screen)
{
    QScrollBar *bar = screen->listView()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
}

// Goes through the same fromJson parser as other contact data, so a test can leave out a field,
// such as the phone, to get a contact that lacks it.
VaskContact contactOf(const QJsonObject &json)
{
    return VaskContact::fromJson(json, StorageUrlResolver());
}

} // namespace

class ContactsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Scrolling past 80 % asks for the next page until the last one came; the progress row shows
    // only while more may come.
    void loadsPageByPageWhileScrolling()
    {
        // 120 contacts make pages of 50, 50 and 20, so the list grows to 50, 100 and 120 and the
        // third page is the last.
        ContactsScreenFixture f(120);
        ContactsScreen *screen = openPage(f);
        // Checked before the event loop runs again, while no answer can have arrived yet.
        QCOMPARE(screen->face(), QStringLiteral("skeleton"));
        waitLoaded(screen);
        QCOMPARE(screen->contacts().size(), 50);
        QVERIFY(screen->model()->showsProgressRow());
        scrollToEnd(screen);
        QTRY_COMPARE(screen->contacts().size(), 100);
        waitLoaded(screen);
        scrollToEnd(screen);
        QTRY_COMPARE(screen->contacts().size(), 120);
        waitLoaded(screen);
        QVERIFY(!screen->model()->showsProgressRow());
        QCOMPARE(f.pagesAsked(), (QList<int>{1, 2, 3}));
        // Called directly, since scrolling could also stay silent for reasons of its own; the page
        // count must remain 3.
        screen->loadMore();
        QCOMPARE(f.pagesAsked().size(), 3);

        // Refresh empties the list and starts again from page 1.
        QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
        // The click is handled before mouseClick returns, so the skeleton is visible here before
        // page 1 comes back.
        QCOMPARE(screen->face(), QStringLiteral("skeleton"));
        waitLoaded(screen);
        QCOMPARE(screen->contacts().size(), 50);
        QCOMPARE(f.pagesAsked().last(), 1);
    }

    // An answer without "meta" is the last page: no progress row and no more loads.
    void anAnswerWithoutMetaIsTheLastPage()
    {
        ContactsScreenFixture f(120);
        f.server.world().contactDirectory.shape = StandContactDirectory::ListShape::Bare;
        ContactsScreen *screen = openPage(f);
        waitLoaded(screen);
        QVERIFY(!screen->hasMore());
        QVERIFY(!screen->model()->showsProgressRow());
        // 50 rows are the contacts alone; with a progress row the model would count 51.
        QCOMPARE(screen->model()->rowCount(), 50);
        screen->loadMore();
        QCOMPARE(f.pagesAsked(), QList<int>{1});
    }

    // A failed next page keeps the rows, says why, and is asked for again as the same page.
    void aFailedPageIsAskedAgain()
    {
        ContactsScreenFixture f(120);
        ContactsScreen *screen = openPage(f);
        waitLoaded(screen);
        // Set only after page 1 has loaded, so the failure hits the next page and there are rows
        // to keep.
        f.server.world().contactDirectory.failingPage = 2;
        screen->loadMore();
        QTRY_VERIFY(shownToast().startsWith(QStringLiteral("Error loading contacts: ContactsException: Failed to fetch contacts: ")));
        waitLoaded(screen);
        QCOMPARE(screen->contacts().size(), 50);
        // The page number moves on only with a good answer. Staying at 1 is what makes the next
        // loadMore ask for page 2 again instead of skipping to 3.
        QCOMPARE(screen->currentPage(), 1);
        f.server.world().contactDirectory.failingPage = 0;
        screen->loadMore();
        QTRY_COMPARE(screen->contacts().size(), 100);
        // The failed request counts as well: page 2 stands twice, once for the failure and once
        // for the repeat.
        QCOMPARE(f.pagesAsked(), (QList<int>{1, 2, 2}));
    }

    // The answer arrives and is valid JSON, but "data" holds a text. The reader has to refuse it
    // without touching the rows already loaded.
    void aPageThatIsNoListKeepsTheRows()
    {
        ContactsScreenFixture f(120);
        ContactsScreen *screen = openPage(f);
        waitLoaded(screen);
        f.server.overrideRoute("GET", "/api/v1/contacts", [](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", "x"}}); });
        screen->loadMore();
        // The exception's name appears twice because the error from reading the payload is wrapped
        // into the text of the fetch error.
        QTRY_COMPARE(shownToast(), QStringLiteral("Error loading contacts: ContactsException: Failed to fetch contacts: ContactsException: "
                                                  "Unexpected contacts payload: not a list"));
        // 50 contacts plus the progress row: after a bad answer the screen still expects more
        // pages.
        QCOMPARE(screen->model()->rowCount(), 51);
    }

    // The "empty" face serves two cases, no contacts at all and no match for a search; title and
    // hint tell them apart. This is the first case, filtersTheLoadedContacts has the second.
    void showsWhyTheListIsEmpty()
    {
        ContactsScreenFixture f(0);
        ContactsScreen *screen = openPage(f);
        waitLoaded(screen);
        QCOMPARE(screen->face(), QStringLiteral("empty"));
        QCOMPARE(screen->emptyTitle(), QStringLiteral("No contacts yet"));
        QCOMPARE(screen->emptyHint(), QStringLiteral("Contacts you add will appear here"));
    }

    // The filter searches the loaded contacts by name and number; clearing shows them all.
    void filtersTheLoadedContacts()
    {
        // 40 contacts fit on one page, so no progress row adds to the row counts below.
        ContactsScreenFixture f(40);
        ContactsScreen *screen = openPage(f);
        waitLoaded(screen);
        QVERIFY(!screen->clearButton()->isVisible());
        // Typed in capitals to show that the match with "Ben Sample" ignores case.
        QTest::keyClicks(screen->searchField(), QStringLiteral("SAMPLE"));
        QVERIFY(screen->clearButton()->isVisible());
        QCOMPARE(screen->model()->rowCount(), 1);
        QCOMPARE(screen->filtered().first().displayName, QStringLiteral("Ben Sample"));
        screen->searchField()->setText(QStringLiteral("0551234"));
        QCOMPARE(screen->filtered().size(), 1);
        screen->searchField()->setText(QStringLiteral("zzz"));
        QCOMPARE(screen->face(), QStringLiteral("empty"));
        QCOMPARE(screen->emptyTitle(), QStringLiteral("No contacts found"));
        QCOMPARE(screen->emptyHint(), QStringLiteral("Try a different search term"));
        QTest::mouseClick(screen->clearButton(), Qt::LeftButton);
        QCOMPARE(screen->model()->rowCount(), 40);
        QCOMPARE(screen->face(), QStringLiteral("list"));
    }

    // A chat that exists is not started again; either way the screen leaves and says so.
    void startsAConversation_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("existing chat: no start request") << true;
        QTest::newRow("new chat") << false;
    }
    void startsAConversation()
    {
        QFETCH(bool, exists);
        ContactsScreenFixture f(10);
        // With no conversations in the answer the screen finds no chat with this contact and has
        // to send the start request.
        if (!exists)
            f.server.overrideRoute("GET", "/api/v1/conversations", [](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", QJsonArray{}}}); });
        ContactsScreen *screen = openPage(f);
        waitLoaded(screen);
        const VaskContact ben = screen->contacts().first(); // the demo users come first
        // Makes sure the first row is the user the fixture's server already has a chat with; the
        // "existing chat" case rests on it.
        QCOMPARE(ben.contactUserId, 2);
        // visualRect is in viewport coordinates, and the viewport is the widget that receives a
        // list view's mouse events, so the click goes there and not to the view.
        QTest::mouseClick(screen->listView()->viewport(), Qt::LeftButton, {}, screen->listView()->visualRect(screen->model()->index(0)).center());
        QTRY_COMPARE(shownToast(), QStringLiteral("Conversation started! Find it in your chats."));
        QCOMPARE(f.requests("POST", "/conversations/start").size(), exists ? 0 : 1);
        QCOMPARE(f.pagesLeft, 1);
    }

    // Two clicks while the first start is still on its way start one chat.
    void aSecondClickWhileStartingStartsNothing()
    {
        ContactsScreenFixture f(10);
        f.server.overrideRoute("GET", "/api/v1/conversations", [](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", QJsonArray{}}}); });
        // Holds the answer back for 200 ms, so that the second activate falls while the first
        // start is open.
        f.server.delay("POST", "/api/v1/conversations/start", 200);
        ContactsScreen *screen = openPage(f);
        waitLoaded(screen);
        screen->activate(screen->contacts().first());
        // Waits until the server has seen the first start; a second click any earlier would test
        // the lookup phase instead.
        QTRY_COMPARE(f.requests("POST", "/conversations/start").size(), 1);
        screen->activate(screen->contacts().first());
        QTRY_COMPARE(shownToast(), QStringLiteral("Conversation started! Find it in your chats."));
        QCOMPARE(f.requests("POST", "/conversations/start").size(), 1);
        // A single lookup as well shows that the second click stops before it asks for the
        // conversations, not just before the start.
        QCOMPARE(f.requests("GET", "/conversations").size(), 1);
    }

    // The contact is marked as registered, which leads to a chat rather than an invitation, but
    // has no contact_user_id. The screen must stop before any request; the same contact without
    // the mark is invited in invitesByTextMessage.
    void refusesAContactWithoutAUserId()
    {
        ContactsScreenFixture f(0);
        ContactsScreen *screen = openPage(f);
        waitLoaded(screen);
        screen->activate(contactOf({{"id", 4}, {"display_name", "Ama"}, {"is_registered", true}}));
        // Compared without waiting, as the refusal happens within the activate call.
        QCOMPARE(shownToast(), QStringLiteral("User ID not available for this contact"));
        QVERIFY(f.requests("GET", "/conversations").isEmpty());
    }

    // The invitation goes out as a text-message link, the number encoded with the text; where
    // nothing opens it, a dialog shows the text to copy.
    void invitesByTextMessage()
    {
        ContactsScreenFixture f(0);
        ContactsScreen *screen = openPage(f);
        waitLoaded(screen);
        screen->activate(contactOf({{"id", 4}, {"display_name", "Ama"}}));
        QCOMPARE(shownToast(), QStringLiteral("Contact has no phone number"));
        QVERIFY(f.urls.opened().isEmpty());

        // The number carries characters that mean something in a link: unencoded, its "?" would
        // begin the query and its "&" would split it.
        screen->activate(contactOf({{"id", 5}, {"display_name", "Kofi"}, {"phone", "+233 24?x=1&y"}}));
        QCOMPARE(f.urls.opened().size(), 1);
        const QString text = ContactsScreen::inviteText(QStringLiteral("https://corvessa.com"));
        QCOMPARE(text, QStringLiteral("Hi! Join me on Corvessa - a secure messaging app. Download it here: https://corvessa.com"));
        // In the number the space becomes %20, "?" %3F, "=" %3D and "&" %26, while the leading "+"
        // stays. The only bare "?" left is the one before body.
        QCOMPARE(f.urls.opened().first().toEncoded(),
                 QByteArray("sms:+233%2024%3Fx%3D1%26y?body=") + QUrl::toPercentEncoding(text));
        // The decoded query has to be the body alone, which proves that no part of the number
        // slipped into it.
        QCOMPARE(f.urls.opened().first().query(QUrl::FullyDecoded), QStringLiteral("body=") + text);

        // From here on opening a link fails, which brings up the dialog.
        f.urls.setRefuse(true);
        screen->activate(contactOf({{"id", 5}, {"display_name", "Kofi"}, {"phone", "0241234567"}}));
        QTRY_VERIFY(CentredModal::topOf(&f.window));
        QWidget *dialog = f.window.findChild<QWidget *>(QStringLiteral("inviteContactDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("inviteText"))->text(), text);
        QVERIFY(buttonIn(dialog, QStringLiteral("Close")));
        QTest::mouseClick(buttonIn(dialog, QStringLiteral("Close")), Qt::LeftButton);
        QTRY_VERIFY(!CentredModal::topOf(&f.window));
    }

    // Long, right-to-left and emoji names are cut at the row's width; pictures in both themes.
    void drawsTheScreens_data() { addThemeRows(); }
    void drawsTheScreens()
    {
        const ThemeRow theme = useThemeRow();
        ContactsScreenFixture f(60, theme.dark);
        f.server.overrideRoute("GET", "/api/v1/contacts", [](const StandRequest &r) {
            // Any page after the first is an empty list without "meta", which ends the loading.
            if (r.query.queryItemValue("page") != QLatin1String("1"))
                return StandResponse::json(QJsonObject{{"data", QJsonArray{}}});
            // One row per drawing case: a plain name, one too long for the row, a right-to-left
            // one, one starting with an emoji and lacking a phone, and an empty name.
            QJsonArray rows{QJsonObject{{"id", 1}, {"display_name", "Ben Sample"}, {"phone", "0551234567"}, {"contact_user_id", 2}},
                            QJsonObject{{"id", 2}, {"display_name", QStringLiteral("Akosua Mensah-Boateng of the very long family name that goes on and on")},
                                        {"phone", "+233 24 123 4567"}},
                            QJsonObject{{"id", 3}, {"display_name", QString::fromUtf8("\xd9\x85\xd8\xad\xd9\x85\xd8\xaf \xd8\xb9\xd8\xa8\xd8\xaf \xd8\xa7\xd9\x84\xd9\x84\xd9\x87")},
                                        {"phone", "0201234567"}, {"contact_user_id", 3}},
                            QJsonObject{{"id", 4}, {"display_name", QString::fromUtf8("\xf0\x9f\x8e\x89 Party Kofi")}},
                            QJsonObject{{"id", 5}, {"display_name", ""}, {"phone", "0209990000"}}};
            return StandResponse::json(QJsonObject{{"data", rows}, {"meta", QJsonObject{{"current_page", 1}, {"last_page", 2}}}});
        });
        // The fixture is passed as a parameter, not captured: the lambda object is gone after this
        // statement, while parameters live on in the coroutine's frame. The task starts at once
        // and stays suspended while the modal is open, so the test does not wait for it here.
        [](ContactsScreenFixture &fx) -> QCoro::Task<> { co_await ContactsScreen::showModal(&fx.window, fx.deps()); }(f);
        QTRY_VERIFY(f.window.findChild<ContactsScreen *>());
        ContactsScreen *modal = f.window.findChild<ContactsScreen *>();
        waitLoaded(modal);
        // Gives pending layout and paint events time to run before the picture is taken.
        QTest::qWait(30);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("contacts_modal")));
        CentredModal::topOf(&f.window)->dismiss();
        // The modal must be gone before the page opens, or it would cover the same window.
        QTRY_VERIFY(!CentredModal::topOf(&f.window));

        ContactsScreen *page = openPage(f);
        waitLoaded(page);
        saveScreenshot(page, theme.picture(QStringLiteral("contacts_page")));
        page->searchField()->setText(QStringLiteral("nobody"));
        saveScreenshot(page, theme.picture(QStringLiteral("contacts_page_empty")));
        // The emoji takes two UTF-16 units, so the initial has to be a whole code point; the first
        // QChar alone would be half a character.
        QCOMPARE(ContactRowDelegate::initial(QString::fromUtf8("\xf0\x9f\x8e\x89 Party")), QString::fromUtf8("\xf0\x9f\x8e\x89"));
        QCOMPARE(ContactRowDelegate::initial(QString()), QStringLiteral("?"));
    }
};

CORVESSA_TEST(ContactsScreenTest)

#include "tst_contacts_screen.moc"
