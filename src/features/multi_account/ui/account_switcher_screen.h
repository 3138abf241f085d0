#pragma once

#include "core/providers/cell_source.h"
#include "features/multi_account/ui/add_account_dialog.h"
#include "widgets/account_page.h"

#include <QJsonObject>

#include <functional>

class DesktopTheme;
class Preferences;

// The accounts this device holds: switches to one, removes one from the device, and offers to
// add another. The current account ("Active") is the one "current_account_id" names when the
// screen opens; every opening fetches the list again. Lives in the rail's account dialog and in
// the settings modal.
class AccountSwitcherScreen : public AccountPage {
    Q_OBJECT
public:
    struct Deps {
        DesktopTheme &theme;
        Preferences &prefs;
        // This device's accounts; asked again at every opening and after a removal.
        CellSource<FutureCell<QList<QJsonObject>>> accounts;
        // Makes the account the signed-in one; throws on failure.
        std::function<QCoro::Task<>(qint64 accountId)> switchTo;
        // Takes the account off this device at the service and forgets what was kept for it
        // here; throws when the service kept it.
        std::function<QCoro::Task<>(qint64 accountId)> removeAccount;
        // Leaves for `location` ("/chats") once the current event has been handled.
        std::function<void(const QString &location)> go;
        AddAccountDialog::Deps addAccount;
    };
    explicit AccountSwitcherScreen(Deps deps, QWidget *parent = nullptr);

    // The id "current_account_id" held when the screen opened.
    [[nodiscard]] std::optional<qint64> currentAccountId() const { return _currentAccountId; }

    // Switches to the account; nothing for the current one or one without a valid id.
    QCoro::Task<> switchTo(QJsonObject entry);
    // Asks, then removes the account from this device.
    QCoro::Task<> remove(QJsonObject entry);

    // "Add Account": the sign-in of another account in a centred modal; the current account
    // stays until the new one is verified.
    void openAddAccount();

private:
    void render();
    [[nodiscard]] bool isCurrent(const QJsonObject &entry) const;
    [[nodiscard]] QWidget *fewAccounts(bool none);
    [[nodiscard]] QWidget *accountCard(const QJsonObject &entry, QWidget *parent);
    void openMenu(QWidget *anchor, const QJsonObject &entry);

    void goAfterEvent(QObject *page, const QString &location) const;

    Deps _deps;
    std::optional<qint64> _currentAccountId;
};
