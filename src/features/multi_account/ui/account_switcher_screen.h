#pragma once

#include "widgets/account_page.h"

#include <QJsonObject>

class ProviderContainer;
class SignInNavigator;

// The accounts this device holds: switches to one, removes one from the device, and offers to
// add another. The current account ("Active") is the one "current_account_id" names when the
// screen opens; every opening fetches the list again. Lives in the rail's account dialog and in
// the settings modal.
class AccountSwitcherScreen : public AccountPage {
    Q_OBJECT
public:
    AccountSwitcherScreen(ProviderContainer &container, SignInNavigator &navigator, QWidget *parent = nullptr);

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

    ProviderContainer &_container;
    SignInNavigator &_navigator;
    std::optional<qint64> _currentAccountId;
};
