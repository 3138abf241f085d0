// The account switcher: reading the entries, and the screen against the stand-in.
#include "account_fixture.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/sign_in_navigator.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/multi_account/account_repository.h"
#include "features/multi_account/ui/account_switcher_screen.h"
#include "features/multi_account/ui/add_account_dialog.h"
#include "shell/account_switch.h"
#include "test_registry.h"
#include "theme_rows.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

// Keeps the requested locations in order instead of opening anything, so a test can compare the
// whole list. An empty list means no navigation was asked for.
struct RecordingNavigator : SignInNavigator {
    QStringList locations;
    void go(const QString &location) override { locations << location; }
};

// Signs the given accounts in one after the other, so the order of the list decides who is
// current: {2, 3, 1} leaves account 1 current with 2 and 3 linked beside it.
struct SwitcherFixture : AccountFixture {
    RecordingNavigator navigator;
    explicit SwitcherFixture(QList<qint64> accounts, bool dark = false) : AccountFixture(dark)
    {
        // The last one signed in is current.
        for (const qint64 id : accounts)
            signIn(id);
        // The constructor body runs after the member initialisers, so `hidden` already exists here
        // although it is declared last. It works on the sandbox's preferences, the same ones the
        // tests fill and inspect.
        container.overrideWithValue(hiddenChatServiceProvider, hidden);
    }
    AccountSwitcherScreen *open() { return show(new AccountSwitcherScreen(accountSwitcherDeps(container, navigator))); }
    QList<QFrame *> cards(QWidget *screen) { return screen->findChildren<QFrame *>("accountCard"); }
    // Finds a card by its accessible name and returns null when there is none. The tests use the
    // result unchecked, so they first wait until the expected number of cards is there.
    QFrame *card(QWidget *screen, const QString &name)
    {
        for (QFrame *c : cards(screen))
            if (c->accessibleName() == name)
                return c;
        return nullptr;
    }
    // Reads the secret store afresh on each call, so a value taken before an action can be
    // compared with one taken after it.
    QString storedToken() { return sandbox.secrets().values().value(SessionKeys::authToken); }
    HiddenChatService hidden{sandbox.prefs()};
};

} // namespace

class AccountSwitcherTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entriesAreReadAsTheServiceSendsThem_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<std::optional<qint64>>("id");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("name");
        // JSON numbers are doubles; a whole one such as 7.0 is read as the id 7.
        QTest::newRow("7.0") << QJsonObject{{"account_id", 7.0}, {"user", QJsonObject{{"name", "Ada"}}}} << std::optional<qint64>(7) << true << "Ada";
        // A present account_id decides even when it is text: "7" is not converted and id 5 is not
        // used instead, so there is no id at all. Without a user the name falls back to "Account".
        QTest::newRow("text wins over id") << QJsonObject{{"account_id", "7"}, {"id", 5}} << std::optional<qint64>() << false << "Account";
        // With account_id absent, id is used, and a user without a name is shown by phone number.
        QTest::newRow("id fallback, phone") << QJsonObject{{"id", 5}, {"user", QJsonObject{{"phone", "+233"}}}} << std::optional<qint64>(5) << true << "+233";
        // Zero is still read as an id, so idOf gives 0 rather than nothing, but hasValidId rejects
        // it.
        QTest::newRow("zero") << QJsonObject{{"account_id", 0}} << std::optional<qint64>(0) << false << "Account";
    }
    void entriesAreReadAsTheServiceSendsThem()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(std::optional<qint64>, id);
        QFETCH(bool, valid);
        QFETCH(QString, name);
        QCOMPARE(AccountEntry::idOf(entry), id);
        QCOMPARE(AccountEntry::hasValidId(entry), valid);
        QCOMPARE(AccountEntry::displayName(entry), name);
    }

    void threeAccountsAndTheActiveOne_data()
    {
        addThemeRows();
    }
    void threeAccountsAndTheActiveOne()
    {
        const ThemeRow theme = themeRow();
        SwitcherFixture f({2, 3, 1}, theme.dark);
        AccountSwitcherScreen *screen = f.open();
        QTRY_COMPARE(f.cards(screen).size(), 3);
        // The count over the whole screen rules out a second active mark; the next check ties the
        // one found to account 1, signed in last.
        QCOMPARE(textsOf(screen).count("Active"), 1);
        QVERIFY(textsOf(f.card(screen, "Ada Demo")).contains("Active"));
        saveScreenshot(&f.window, theme.picture(QStringLiteral("account_switcher")));
    }

    void fewAccounts_data()
    {
        QTest::addColumn<bool>("withData");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one") << true << "Only one account available";
        QTest::newRow("no data") << false << "No accounts available";
    }
    void fewAccounts()
    {
        QFETCH(bool, withData);
        QFETCH(QString, shown);
        SwitcherFixture f({1});
        // Replaces the account list with an object that has no data. It must be in place before
        // the screen opens, because opening is what loads the list.
        if (!withData)
            f.server.overrideRoute("GET", "/api/v1/auth/accounts", [](const StandRequest &) { return StandResponse::json(QJsonObject{}); });
        AccountSwitcherScreen *screen = f.open();
        QTRY_VERIFY(textsOf(screen).contains(shown));
        QVERIFY(f.cards(screen).isEmpty());
        for (QAbstractButton *b : screen->findChildren<QAbstractButton *>())
            if (b->accessibleName() == "Add Account")
                b->click();
        QTRY_VERIFY(f.modal());
        QVERIFY(f.modal()->findChild<AddAccountDialog *>());
    }

    void switchingStoresTheNewTokenAndAccount()
    {
        SwitcherFixture f({2, 1});
        AccountSwitcherScreen *screen = f.open();
        QTRY_COMPARE(f.cards(screen).size(), 2);
        // The current account does nothing on a tap.
        QTest::mouseClick(f.card(screen, "Ada Demo"), Qt::LeftButton);
        QVERIFY(f.server.requestsTo("POST", "/api/v1/auth/switch-account").isEmpty());

        QTest::mouseClick(f.card(screen, "Ben Sample"), Qt::LeftButton);
        QTRY_COMPARE(f.toast(), QStringLiteral("Account switched successfully"));
        QCOMPARE(f.server.world().userForToken(f.storedToken())->id, qint64(2));
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::currentAccountId), std::optional<qint64>(2));
        // Polled rather than compared at once, since the user id and the navigation may still be
        // on their way when the toast shows.
        QTRY_COMPARE(f.sandbox.prefs().getInt(SessionKeys::userId), std::optional<qint64>(2));
        QTRY_COMPARE(f.navigator.locations, QStringList{"/chats"});
    }

    void aSwitchWithoutTokenChangesNothing()
    {
        SwitcherFixture f({2, 1});
        const QString before = f.storedToken();
        // The request itself is answered, but with an empty array that carries no token. The
        // switch must then fail before it stores anything or navigates.
        f.server.overrideRoute("POST", "/api/v1/auth/switch-account", [](const StandRequest &) { return StandResponse::json(QJsonArray{}); });
        AccountSwitcherScreen *screen = f.open();
        QTRY_COMPARE(f.cards(screen).size(), 2);
        QTest::mouseClick(f.card(screen, "Ben Sample"), Qt::LeftButton);
        QTRY_COMPARE(f.toast(), QStringLiteral("Failed to switch account: No token received from switch account response"));
        QCOMPARE(f.storedToken(), before);
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::currentAccountId), std::optional<qint64>(1));
        QVERIFY(f.navigator.locations.isEmpty());
    }

    void addAccountKeepsTheCurrentOneUntilTheNewIsVerified()
    {
        SwitcherFixture f({2});
        const StandWorld::User added = f.server.world().addUser(QStringLiteral("0244444444"));
        const QString before = f.storedToken();
        auto *dialog = f.show(new AddAccountDialog(accountSwitcherDeps(f.container, f.navigator).addAccount));
        QSignalSpy signedIn(dialog, &AddAccountDialog::signedIn);
        // Typed with spaces on purpose: the request checked below must carry 0244444444.
        dialog->findChild<QLineEdit *>("phoneField")->setText("024 444 4444");
        dialog->submitPhone();
        QTRY_COMPARE(dialog->step(), QStringLiteral("code"));
        QCOMPARE(f.server.requestsTo("POST", "/api/v1/auth/phone").first().json().value("phone").toString(), QStringLiteral("0244444444"));
        QCOMPARE(f.storedToken(), before);
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::currentAccountId), std::optional<qint64>(2));

        // A wrong code must show an error, keep the earlier token and emit no signedIn.
        dialog->findChild<QLineEdit *>("codeField")->setText("000000");
        dialog->submitCode();
        QTRY_VERIFY(!dialog->error().isEmpty());
        QCOMPARE(f.storedToken(), before);
        QCOMPARE(signedIn.count(), 0);

        dialog->findChild<QLineEdit *>("codeField")->setText(f.server.options().demoCode);
        dialog->submitCode();
        // The signal is the point to wait for: token, current account and user id are compared
        // right after it without further waiting, so they must be stored before it is emitted.
        QTRY_COMPARE(signedIn.count(), 1);
        QCOMPARE(f.server.world().userForToken(f.storedToken())->id, added.id);
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::currentAccountId), std::optional<qint64>(added.id));
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::userId), std::optional<qint64>(added.id));
        QVERIFY(f.server.world().devices.holdsAccount(kTestDevice, 2));
        QVERIFY(f.server.world().devices.holdsAccount(kTestDevice, added.id));
    }

    void removingAnAccountClearsOnlyItsHiddenChats()
    {
        SwitcherFixture f({2, 3, 1});
        // Three keys that differ just in their endings. Removing account 2 must drop the one
        // ending in a2 and leave u2 and a1 alone.
        for (const char *key : {"hidden_conversation_ids://a2", "hidden_conversation_ids://u2", "hidden_conversation_ids://a1"})
            f.sandbox.prefs().setStringList(QLatin1String(key), {"5"});
        AccountSwitcherScreen *screen = f.open();
        QTRY_COMPARE(f.cards(screen).size(), 3);
        await(screen->remove(QJsonObject{{"account_id", 1}})); // the current one: nothing
        QVERIFY(!f.modal());
        // Started without awaiting, because the removal finishes only after the confirmation is
        // answered, and that button is pressed further down.
        auto pending = startPending(screen->remove(QJsonObject{{"account_id", 2}}));
        QTRY_VERIFY(f.modal());
        f.pressInModal("Remove");
        QTRY_VERIFY(pending->done);
        QCOMPARE(f.toast(), QStringLiteral("Account removed successfully"));
        QVERIFY(!f.sandbox.prefs().contains("hidden_conversation_ids://a2"));
        QVERIFY(f.sandbox.prefs().contains("hidden_conversation_ids://u2"));
        QVERIFY(f.sandbox.prefs().contains("hidden_conversation_ids://a1"));
        QTRY_COMPARE(f.cards(screen).size(), 2);
        QVERIFY(!f.server.world().devices.holdsAccount(kTestDevice, 2));
    }
};

CORVESSA_TEST(AccountSwitcherTest)
#include "tst_account_switcher.moc"
