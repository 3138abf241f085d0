// The hub's logout and account deletion against the stand-in: the dialogs, logging out of the
// only account, leaving one of several for another, and deleting the account.
#include "../account_security/account_fixture.h"
#include "core/secure/in_memory_secure_store.h"
#include "core/theme/theme_service.h"
#include "features/auth/auth_notifier.h"
#include "features/settings/ui/settings_screen.h"
#include "features/settings/ui/settings_tile.h"
#include "shell/settings_hub.h"
#include "test_registry.h"
#include "theme_rows.h"

#include <QJsonArray>
#include <QLineEdit>

namespace {

// The outer spaces belong to the password. They let the tests tell a password sent as typed from
// one trimmed on the way, which would be "demo pass".
const QString kPassword = QStringLiteral(" demo pass ");
const QString kThemeKey = ThemeService::kPreferenceKey;

// Service failures a test lays on the stand before the flow runs.
enum class Fault { none, accountListDown, logoutRefused, removalRefused, switchRefused };

// Adds the settings hub to the account fixture, with helpers that break single service routes,
// press tiles and read the open dialog. A test signs accounts in through the constructor, lays its
// fault, and calls open() before it touches the hub.
struct ExitFixture : AccountFixture {
    // Locations the hub asked to go to, in order. An empty list means the user never left the hub.
    QStringList visited;
    // Null until open() has run, so tap() and the dialog calls need open() first.
    SettingsScreen *hub = nullptr;

    // Signs `accounts` in on this device in order; the last one is current.
    explicit ExitFixture(const QList<qint64> &accounts, bool dark = false) : AccountFixture(dark)
    {
        window.resize(1000, 760);
        server.world().twoFactor.configure(QStringLiteral("123456"), kPassword);
        for (const qint64 id : accounts)
            signIn(id);
    }
    SettingsScreen *open()
    {
        // Navigation is only recorded, nothing moves. The callback holds this fixture's address,
        // so the fixture must outlive any navigation by the hub.
        hub = show(makeSettingsScreen(container, [this](const QString &location) { visited << location; }));
        return hub;
    }
    void lay(Fault fault)
    {
        // Each fault breaks one method and route, and the other requests are answered as before.
        // That lets a test show which later steps still happen after one of them fails.
        switch (fault) {
        case Fault::none:
            break;
        case Fault::accountListDown:
            server.failWith("GET", "/api/v1/auth/accounts", 503);
            break;
        case Fault::logoutRefused:
            server.failWith("POST", "/api/v1/auth/logout", 500);
            break;
        case Fault::removalRefused:
            // The route pattern covers any account id, so the refusal does not depend on which
            // account is current.
            server.failWith("DELETE", "/api/v1/auth/accounts/{id}", 500);
            break;
        case Fault::switchRefused:
            server.failWith("POST", "/api/v1/auth/switch-account", 403);
            break;
        }
    }
    void tap(const QString &title)
    {
        SettingsTile *tile = hub->tile(title);
        // A failed check here returns from this helper only. The test is marked as failed, but its
        // function goes on with the next line.
        QVERIFY2(tile, qPrintable(title));
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    }
    // The top modal's title and text.
    [[nodiscard]] QStringList dialogTexts() { return modal() ? textsOf(modal()->content()) : QStringList(); }
    // Null while no dialog is open and also when the open dialog has no such field, so tests can
    // poll it to learn that the password dialog has appeared.
    [[nodiscard]] QLineEdit *passwordField() { return modal() ? modal()->findChild<QLineEdit *>(QStringLiteral("passwordField")) : nullptr; }
    [[nodiscard]] QString storedToken() { return sandbox.secrets().values().value(SessionKeys::authToken); }
    [[nodiscard]] bool signedIn() { return container.read(authProvider).value().isSignedIn(); }
    // Waits until the sign-in state holder has confirmed the stored account.
    void waitForSession()
    {
        // Being signed in and having the user id stored are awaited separately. Without the second
        // wait, a later check that the id is gone could pass merely because it had not been
        // written yet.
        QTRY_VERIFY(signedIn());
        QTRY_VERIFY(sandbox.prefs().getInt(SessionKeys::userId).has_value());
    }
    // Types the password into "Delete Account" and confirms both dialogs.
    void deleteWith(const QString &password)
    {
        // The click only starts the flow; its dialogs appear later, so each step below waits for
        // its own dialog before acting.
        tap("Delete Account");
        QTRY_VERIFY(passwordField());
        passwordField()->setText(password);
        pressInModal("Delete");
        // Waiting for the new title keeps the next press from landing on the password dialog.
        QTRY_COMPARE(dialogTexts().value(0), QStringLiteral("Final Confirmation"));
        pressInModal("Delete Forever");
    }
};

// A secure store whose first removal fails, as a locked keyring can.
class RemovalFailsOnce final : public SecureStore {
public:
    explicit RemovalFailsOnce(SecureStore &inner) : _inner(inner) {}
    // Reads and writes go straight to the wrapped store, so the session behaves normally until
    // something is removed.
    QCoro::Task<std::optional<QString>> read(QString key) override { return _inner.read(std::move(key)); }
    QCoro::Task<> write(QString key, QString value) override { return _inner.write(std::move(key), std::move(value)); }
    QCoro::Task<> remove(QString key) override
    {
        if (!_failed) {
            // The flag is set before the throw, so exactly one removal fails and a second attempt
            // reaches the wrapped store. The error surfaces where the returned task is awaited.
            _failed = true;
            throw std::runtime_error("The keyring is locked");
        }
        co_await _inner.remove(std::move(key));
    }

private:
    // Not owned: the wrapped store must outlive this one.
    SecureStore &_inner;
    bool _failed = false;
};

} // namespace

// Lets the enum be used as a test data column. The macro specializes a Qt template and so has to
// stand outside the namespace, ahead of the first column of this type.
Q_DECLARE_METATYPE(Fault)

class AccountExitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void logoutAsksAccordingToTheAccountsOfThisDevice_data()
    {
        QTest::addColumn<QList<qint64>>("accounts");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("action");
        const QStringList logout{"Logout", "Are you sure you want to logout?"};
        QTest::newRow("one account") << QList<qint64>{1} << Fault::none << logout << "Logout";
        // The last account signed in is current, so {2, 1} makes account 1 the one being left and
        // 2 the one to move to.
        QTest::newRow("two accounts") << QList<qint64>{2, 1} << Fault::none
                                      << QStringList{"Remove Account",
                                                     "Are you sure you want to remove this account? You will be switched to another account if available."}
                                      << "Remove";
        // Offline the device still signs out: the list is only needed to move to another account.
        QTest::newRow("account list not available") << QList<qint64>{2, 1} << Fault::accountListDown << logout << "Logout";
    }
    // Cancel leaves everything as it was.
    void logoutAsksAccordingToTheAccountsOfThisDevice()
    {
        QFETCH(QList<qint64>, accounts);
        QFETCH(Fault, fault);
        QFETCH(QStringList, texts);
        QFETCH(QString, action);
        ExitFixture f(accounts);
        f.lay(fault);
        f.open();
        // Taken before the dialog opens, to compare with what is stored after Cancel.
        const QString token = f.storedToken();
        // The flow cannot be awaited here, because it ends only once a button is pressed further
        // down. It is started and its done flag polled instead.
        auto asking = startPending(f.hub->_showLogoutDialog());
        // Compares the title and the question together, so a dialog with the right title but the
        // wording of the other case fails.
        QTRY_COMPARE(f.dialogTexts(), texts);
        QVERIFY(buttonIn(f.modal(), action));
        f.pressInModal("Cancel");
        QTRY_VERIFY(asking->done);
        QVERIFY(!f.modal());
        QCOMPARE(f.storedToken(), token);
        QVERIFY(f.server.requestsTo("POST", "/api/v1/auth/logout").isEmpty());
        // Looks at every recorded request, so removal of any account and deletion of the account
        // itself are both ruled out.
        for (const StandRequest &r : f.server.requests())
            QVERIFY(r.method != QLatin1String("DELETE"));
        QVERIFY(f.visited.isEmpty());
    }

    void aFullLogoutEndsOnTheSignInPage_data()
    {
        QTest::addColumn<QList<qint64>>("accounts");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("withCurrentId");
        QTest::newRow("one account") << QList<qint64>{1} << Fault::none << true;
        // An error from the service must not keep the user signed in: the local session is cleared
        // all the same.
        QTest::newRow("logout refused by the service") << QList<qint64>{1} << Fault::logoutRefused << true;
        QTest::newRow("account list not available") << QList<qint64>{2, 1} << Fault::accountListDown << true;
        // Two accounts are signed in, but with no current account id the flow ends in a full
        // logout instead of a switch.
        QTest::newRow("two accounts, no current account id") << QList<qint64>{2, 1} << Fault::none << false;
        // When the move to the other account is refused, the flow falls back to a full logout and
        // does not leave the user halfway.
        QTest::newRow("switch refused") << QList<qint64>{2, 1} << Fault::switchRefused << true;
    }
    void aFullLogoutEndsOnTheSignInPage()
    {
        QFETCH(QList<qint64>, accounts);
        QFETCH(Fault, fault);
        QFETCH(bool, withCurrentId);
        ExitFixture f(accounts);
        // Only the current account id goes; the user id is a separate key, and waitForSession()
        // still depends on it.
        if (!withCurrentId)
            f.sandbox.prefs().remove(SessionKeys::currentAccountId);
        f.waitForSession();
        // Laid after the session is confirmed, so the fault meets the logout flow and not the
        // sign-in.
        f.lay(fault);
        f.open();
        // Must be read now, since the logout removes it from the store.
        const QString token = f.storedToken();
        f.tap("Logout");
        QTRY_VERIFY(f.modal());
        // The dialog's wording depends on the row, so the button is picked by title: "Logout" for
        // the plain dialog, "Remove" for the other.
        f.pressInModal(f.dialogTexts().value(0) == QLatin1String("Logout") ? QStringLiteral("Logout") : QStringLiteral("Remove"));
        QTRY_COMPARE(f.visited, QStringList{"/login"});
        QVERIFY(!f.signedIn());
        QVERIFY(!f.sandbox.secrets().values().contains(SessionKeys::authToken));
        for (const QString &key : {SessionKeys::userId, SessionKeys::currentAccountId})
            QVERIFY2(!f.sandbox.prefs().contains(key), qPrintable(key));
        // The service was told, with the session's own token.
        const QList<StandRequest> told = f.server.requestsTo("POST", "/api/v1/auth/logout");
        // Exactly one request in every row, so the logout that the service answers with 500 is not
        // sent again.
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().bearerToken(), token);
    }

    void leavingOneOfSeveralSwitchesToAnother_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("otherHasName");
        QTest::addColumn<QString>("toast");
        // The name in the message comes from the other account's user; the next row shows the
        // wording when the list gives none.
        QTest::newRow("named other account") << Fault::none << true << "Account removed. Switched to Ben Sample";
        QTest::newRow("other account without user") << Fault::none << false << "Account removed. Switched to another account";
        // The service kept the account on the device: the user is on the other account all the
        // same, the account keeps its locked chats, and no removal is claimed.
        QTest::newRow("removal refused") << Fault::removalRefused << true << "Failed to remove account: The server answered with status 500";
    }
    // The whole switch: the other account's token, user, profile and locked chats; the removed
    // account leaves the device with its locked chats; the user stays on the hub.
    void leavingOneOfSeveralSwitchesToAnother()
    {
        QFETCH(Fault, fault);
        QFETCH(bool, otherHasName);
        QFETCH(QString, toast);
        const qint64 other = 2, current = 1;
        ExitFixture f({other, current});
        f.waitForSession();
        // Replaces the account list with entries that hold ids only. Account 2 can still be
        // switched to, but there is no name to show.
        if (!otherHasName) {
            f.server.overrideRoute("GET", "/api/v1/auth/accounts", [](const StandRequest &) {
                return StandResponse::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"account_id", 1}}, QJsonObject{{"account_id", 2}}}}});
            });
        }
        f.lay(fault);
        // Both accounts get the same entry, so whichever key remains at the end shows whose data
        // was cleared.
        for (const QString &key : {QStringLiteral("hidden_conversation_ids://a1"), QStringLiteral("hidden_conversation_ids://a2")})
            f.sandbox.prefs().setStringList(key, {"5"});
        f.open();
        f.tap("Logout");
        QTRY_VERIFY(buttonIn(f.modal(), "Remove"));
        f.pressInModal("Remove");
        // The message marks the end of the switch, so the checks that follow can mostly compare at
        // once. The user id and the profile name may arrive later and are polled.
        QTRY_COMPARE(f.toast(), toast);
        // Account 1 was current, so it is the one to remove. The request is sent once, also in the
        // row where it is refused.
        QCOMPARE(f.server.requestsTo("DELETE", "/api/v1/auth/accounts/1").size(), 1);
        QCOMPARE(f.server.requestsTo("POST", "/api/v1/auth/switch-account").first().json().value("account_id").toInteger(), other);
        // Asks the service whose token is stored. Comparing with the old token would prove a
        // change, but not that it belongs to account 2.
        QCOMPARE(f.server.world().userForToken(f.storedToken())->id, other);
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::currentAccountId), std::optional<qint64>(other));
        QTRY_COMPARE(f.sandbox.prefs().getInt(SessionKeys::userId), std::optional<qint64>(other));
        QTRY_COMPARE(f.hub->profileName(), QStringLiteral("Ben Sample"));
        // The key of the account left behind stays only if the service refused the removal; in the
        // other two rows it must be gone.
        QCOMPARE(f.sandbox.prefs().contains("hidden_conversation_ids://a1"), fault == Fault::removalRefused);
        QVERIFY(f.sandbox.prefs().contains("hidden_conversation_ids://a2"));
        QVERIFY(f.visited.isEmpty());
        QVERIFY(f.hub->isVisible());
        // Leaving one of several accounts is a removal and a switch, so the logout route stays
        // unused.
        QVERIFY(f.server.requestsTo("POST", "/api/v1/auth/logout").isEmpty());
    }

    void deletionWantsAPasswordOtherThanSpaces_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("nothing") << "";
        // Spaces count as part of a real password, yet a password made of nothing else is treated
        // as missing.
        QTest::newRow("spaces only") << "   ";
    }
    void deletionWantsAPasswordOtherThanSpaces()
    {
        QFETCH(QString, typed);
        ExitFixture f({1});
        f.open();
        auto deleting = startPending(f.hub->_showDeleteAccountDialog());
        QTRY_VERIFY(f.passwordField());
        QCOMPARE(f.dialogTexts().value(0), QStringLiteral("Delete Account"));
        QCOMPARE(f.passwordField()->echoMode(), QLineEdit::Password);
        f.passwordField()->setText(typed);
        f.pressInModal("Delete");
        // Read without waiting: the check happens on the press itself, before any request.
        QCOMPARE(f.toast(), QStringLiteral("Please enter your password"));
        // The dialog stays open after the message, so the user can type again.
        QVERIFY(f.passwordField());
        f.pressInModal("Cancel");
        // Done turns true only when the whole flow has returned, so the checks below cannot run
        // ahead of a late request.
        QTRY_VERIFY(deleting->done);
        QVERIFY(!f.modal());
        QVERIFY(f.server.requestsTo("DELETE", "/api/v1/account").isEmpty());
    }

    void deletionEndsOnlyAfterTheLastChance()
    {
        ExitFixture f({1});
        f.open();
        auto deleting = startPending(f.hub->_showDeleteAccountDialog());
        QTRY_VERIFY(f.passwordField());
        // The correct password is used, so only the cancelled second dialog can be what stops the
        // deletion.
        f.passwordField()->setText(kPassword);
        f.pressInModal("Delete");
        QTRY_COMPARE(f.dialogTexts(), (QStringList{"Final Confirmation",
                                                   "This is your last chance. Your account and all data will be permanently deleted. This cannot be undone."}));
        f.pressInModal("Cancel");
        QTRY_VERIFY(deleting->done);
        QVERIFY(!f.modal());
        QVERIFY(f.server.requestsTo("DELETE", "/api/v1/account").isEmpty());
        // Checks the account on the service as well, not just the absence of a request.
        QVERIFY(f.server.world().userById(1).has_value());
    }

    void aRefusedDeletionKeepsEverything()
    {
        ExitFixture f({1});
        f.waitForSession();
        f.open();
        const QString token = f.storedToken();
        // The password as the service holds it, but trimmed: not the same password.
        f.deleteWith(kPassword.trimmed());
        QTRY_COMPARE(f.toast(), QStringLiteral("Failed to delete account: The password is incorrect."));
        // The request did go out with the trimmed text, so the refusal comes from the service and
        // not from a check in the dialog.
        QCOMPARE(f.server.requestsTo("DELETE", "/api/v1/account").first().json().value("password").toString(), kPassword.trimmed());
        QVERIFY(f.server.world().userById(1).has_value());
        // The same token and no navigation: a refused deletion must not sign the device out.
        QCOMPARE(f.storedToken(), token);
        QVERIFY(f.signedIn());
        QVERIFY(f.visited.isEmpty());
    }

    void aDeletedAccountLeavesTheDeviceAndOthersKeepTheirData_data()
    {
        QTest::addColumn<bool>("keyringLocksOnce");
        QTest::newRow("sign-out succeeds") << false;
        // Once the service deleted the account the device signs out of it whatever fails locally.
        QTest::newRow("first sign-out attempt fails") << true;
    }
    void aDeletedAccountLeavesTheDeviceAndOthersKeepTheirData()
    {
        QFETCH(bool, keyringLocksOnce);
        // Account 1 is current and will be deleted, while 2 is the neighbour whose data must
        // survive.
        ExitFixture f({2, 1});
        std::unique_ptr<RemovalFailsOnce> locking;
        if (keyringLocksOnce) {
            // Wraps the sandbox's own store, so the checks below on the sandbox's secrets still
            // see the real result.
            locking = std::make_unique<RemovalFailsOnce>(f.sandbox.secrets());
            // Set before waitForSession() reads the sign-in state. The cast passes the wrapper as
            // the base type rather than as its own class.
            f.container.overrideWithValue(secureStoreProvider, static_cast<SecureStore &>(*locking));
        }
        f.waitForSession();
        // Ben's locked chats and the device's theme; Ada's own locked chats and unread marks.
        f.sandbox.prefs().setStringList(QStringLiteral("hidden_conversation_ids://u2"), {"5"});
        f.sandbox.prefs().setString(QStringLiteral("hidden_chat_secret_code_hash://u2"), QStringLiteral("hash-of-ben"));
        f.sandbox.prefs().setString(kThemeKey, QStringLiteral("classic_dark"));
        // Three different key forms for the same account; clearing just one of them would leave
        // data of a deleted account on the device.
        for (const char *key : {"hidden_conversation_ids://u1", "hidden_conversation_ids://a1", "manual_unread_conversation_ids_1"})
            f.sandbox.prefs().setStringList(QLatin1String(key), {"9"});
        f.open();
        // The password goes out exactly as typed, its spaces included.
        f.deleteWith(kPassword);
        // Reached in both rows, so the failed first removal neither stops the flow nor changes its
        // success message.
        QTRY_COMPARE(f.visited, QStringList{"/login"});
        QTRY_COMPARE(f.toast(), QStringLiteral("Account deleted successfully"));
        QCOMPARE(f.server.requestsTo("DELETE", "/api/v1/account").first().json().value("password").toString(), kPassword);
        QVERIFY(!f.server.world().userById(1).has_value());
        QVERIFY(!f.signedIn());
        // In the row with the locked keyring this proves a further removal took place, since the
        // first one threw.
        QVERIFY(!f.sandbox.secrets().values().contains(SessionKeys::authToken));
        for (const QString &key : {SessionKeys::userId, SessionKeys::currentAccountId, QStringLiteral("hidden_conversation_ids://u1"),
                                   QStringLiteral("hidden_conversation_ids://a1"), QStringLiteral("manual_unread_conversation_ids_1")})
            QVERIFY2(!f.sandbox.prefs().contains(key), qPrintable(key));
        // Clearing must go by the deleted account's own keys. Wiping everything with the shared
        // beginning would also take these.
        QCOMPARE(f.sandbox.prefs().getStringList(QStringLiteral("hidden_conversation_ids://u2")), QStringList{"5"});
        QCOMPARE(f.sandbox.prefs().getString(QStringLiteral("hidden_chat_secret_code_hash://u2")), std::optional<QString>(QStringLiteral("hash-of-ben")));
        QCOMPARE(f.sandbox.prefs().getString(kThemeKey), std::optional<QString>(QStringLiteral("classic_dark")));
        // The device id belongs to the device, not to the account, so it outlasts the deletion.
        QCOMPARE(f.sandbox.prefs().getString(SessionKeys::deviceId), std::optional<QString>(kTestDevice));
    }

    void dialogsInLightAndDark_data()
    {
        addThemeRows();
    }
    void dialogsInLightAndDark()
    {
        const ThemeRow theme = themeRow();
        ExitFixture f({2, 1}, theme.dark);
        f.open();
        // Each dialog is answered "Cancel" and its flow awaited to its end.
        const auto cancelled = [&f](QCoro::Task<> flow, const QString &picture) {
            auto pending = startPending(std::move(flow));
            // A failed check returns from this lambda only, and the test continues with the next
            // dialog.
            QVERIFY(QTest::qWaitFor([&f] { return f.modal() != nullptr; }));
            saveScreenshot(&f.window, picture);
            f.pressInModal("Cancel");
            // The flow must be over before the next one starts, or two dialogs could be open
            // together.
            QTRY_VERIFY(pending->done);
        };
        // Taken while the account list still works, so two accounts are found and the removal
        // wording appears.
        cancelled(f.hub->_showLogoutDialog(), theme.picture(QStringLiteral("settings_remove_account_dialog")));
        // Laid only between the two pictures: with the list failing, the same call shows the plain
        // logout dialog.
        f.lay(Fault::accountListDown);
        cancelled(f.hub->_showLogoutDialog(), theme.picture(QStringLiteral("settings_logout_dialog")));

        auto deleting = startPending(f.hub->_showDeleteAccountDialog());
        QTRY_VERIFY(f.passwordField());
        // Any text other than spaces gets past the first dialog. It need not be the right
        // password, because the flow is cancelled before anything is sent.
        f.passwordField()->setText(QStringLiteral("secret"));
        saveScreenshot(&f.window, theme.picture(QStringLiteral("settings_delete_account_dialog")));
        f.pressInModal("Delete");
        QTRY_COMPARE(f.dialogTexts().value(0), QStringLiteral("Final Confirmation"));
        // Saved only once the new title is there, otherwise the picture could still show the
        // password dialog.
        saveScreenshot(&f.window, theme.picture(QStringLiteral("settings_delete_account_final")));
        f.pressInModal("Cancel");
        QTRY_VERIFY(deleting->done);
    }
};

CORVESSA_TEST(AccountExitTest)
#include "tst_account_exit.moc"
