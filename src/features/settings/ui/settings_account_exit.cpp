// The hub's two ways out of an account: logout (with the accounts this device holds in mind) and
// the deletion of the account at the service.
#include "features/settings/ui/settings_screen.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "core/session/session_keys.h"
#include "widgets/account_page.h"
#include "widgets/centred_modal.h"
#include "widgets/css_color.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/desktop_theme.h"
#include "widgets/snackbar_helper.h"

#include <QDebug>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr QRgb kDeleteRed = 0xFFE53935;

void logExit(const QString &line)
{
    qCDebug(lcAuth).noquote() << line;
}

QString currentError()
{
    return describeException(std::current_exception());
}

// "Delete Account": the warning and the password. The password comes back as typed; one of
// spaces only counts as none and keeps the card open. None when cancelled or dismissed.
QCoro::Task<std::optional<QString>> askPasswordForDeletion(QWidget *context)
{
    auto *card = new DesktopAlertCard(QStringLiteral("Delete Account"));
    card->setObjectName(QStringLiteral("DeleteAccountDialog"));
    card->addText(QStringLiteral("Are you sure you want to delete your account? This action cannot be undone and all your data will be "
                                 "permanently deleted."));
    auto *field = new QLineEdit(card);
    field->setObjectName(QStringLiteral("passwordField"));
    field->setPlaceholderText(QStringLiteral("Enter your password to confirm"));
    field->setAccessibleName(QStringLiteral("Enter your password to confirm"));
    field->setEchoMode(QLineEdit::Password);
    const ThemeData &theme = DesktopTheme::current();
    field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; background: %1; color: %2; border: 1px solid %3;"
                                        " border-radius: 8px; padding: 10px 12px; font-size: 15px; }"
                                        "QLineEdit:focus { border: 2px solid %4; }")
                             .arg(cssColor(theme.colors.inputFill), cssColor(theme.scheme.onSurface), cssColor(theme.colors.inputBorder),
                                  cssColor(QColor::fromRgba(kDeleteRed))));
    card->addWidget(field, 16);
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    QPushButton *remove = card->addButton(QStringLiteral("Delete"), false);
    remove->setObjectName(QStringLiteral("confirmButton"));
    remove->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(QColor::fromRgba(kDeleteRed))));
    CentredModal *modal = CentredModal::open(context, card);
    field->setFocus();

    auto entered = std::make_shared<std::optional<QString>>();
    QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->finish(0); });
    QObject::connect(remove, &QPushButton::clicked, modal, [modal, card, field, entered] {
        if (field->text().trimmed().isEmpty()) {
            SnackbarHelper::showInfo(card, QStringLiteral("Please enter your password"));
            return;
        }
        // Sent exactly as typed: a password may begin or end with a space.
        *entered = field->text();
        modal->finish(1);
    });
    QObject::connect(modal, &CentredModal::finished, field, &QLineEdit::clear);
    co_await qCoro(modal, &CentredModal::finished);
    co_return *entered;
}

// The account the logout moves to: the first whose id is not the current one, else the first.
const DeviceAccount &otherAccount(const QList<DeviceAccount> &accounts, qint64 currentId)
{
    for (const DeviceAccount &entry : accounts)
        if (entry.id != currentId)
            return entry;
    return accounts.first();
}

// The local sign-out every road of this program takes; a failure of the device's stores is
// written and the sign-out tried once more, so the session does not stay half ended.
QCoro::Task<> signOutOnThisDevice(std::function<QCoro::Task<>()> signOut)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            co_await signOut();
            co_return;
        } catch (...) {
            logExit(QStringLiteral("❌ [LOGOUT] Error during logout: ") + currentError());
        }
    }
}

} // namespace

QCoro::Task<> SettingsScreen::_showLogoutDialog()
{
    QPointer<SettingsScreen> self(this);
    const AccountExitDeps exit = _deps.exit; // copied: the hub may close while the list loads
    // Without the list (offline, a service error) the user can still sign out: nothing tells
    // which other account to move to, so the whole session ends.
    std::optional<QList<DeviceAccount>> accounts;
    try {
        accounts = co_await exit.accounts();
    } catch (...) {
        logExit(QStringLiteral("⚠️ [LOGOUT] Account list not available: ") + currentError());
    }
    if (!stillAlive(self))
        co_return;
    const std::optional<qint64> currentId = exit.prefs.getInt(SessionKeys::currentAccountId);
    const bool several = accounts && accounts->size() > 1;
    const QString title = several ? QStringLiteral("Remove Account") : QStringLiteral("Logout");
    const QString question = several ? QStringLiteral("Are you sure you want to remove this account? You will be switched to another account if available.")
                                     : QStringLiteral("Are you sure you want to logout?");
    const QString action = several ? QStringLiteral("Remove") : QStringLiteral("Logout");
    const bool confirmed = co_await confirmInModal(this, title, question, action, false);
    if (!stillAlive(self) || !confirmed)
        co_return;
    if (!several || !currentId) {
        co_await _performFullLogout();
        co_return;
    }
    co_await removeAndSwitch(*accounts, *currentId);
}

QCoro::Task<> SettingsScreen::removeAndSwitch(QList<DeviceAccount> accounts, qint64 currentId)
{
    QPointer<SettingsScreen> self(this);
    // Copied: the hub may close while the switch and the removal run.
    const AccountExitDeps exit = _deps.exit;
    logExit(QStringLiteral("🔐 [LOGOUT] Removing account %1 (%2 accounts total)").arg(currentId).arg(accounts.size()));
    const DeviceAccount other = otherAccount(accounts, currentId);
    const std::optional<qint64> otherId = other.id;
    if (!otherId) {
        logExit(QStringLiteral("❌ [LOGOUT] Error during logout: ") + QStringLiteral("The other account has no id"));
        if (stillAlive(self))
            co_await _performFullLogout();
        co_return;
    }

    // The switch comes first: leaving the device ends the current account's token, and the
    // switch is asked with that token.
    bool switched = false;
    try {
        co_await exit.switchTo(*otherId);
        switched = true;
    } catch (...) {
        logExit(QStringLiteral("❌ [LOGOUT] Failed to switch to other account: ") + currentError());
    }
    if (!switched) {
        if (stillAlive(self))
            co_await _performFullLogout();
        co_return;
    }
    logExit(QStringLiteral("✅ [LOGOUT] Switched to account %1").arg(*otherId));

    std::optional<QString> removalError;
    try {
        co_await exit.removeAccount(currentId);
        logExit(QStringLiteral("✅ [LOGOUT] Removed account %1 from server").arg(currentId));
    } catch (...) {
        removalError = currentError();
        logExit(QStringLiteral("⚠️ [LOGOUT] Failed to remove account from server: ") + *removalError);
    }
    if (!stillAlive(self))
        co_return;
    // The account stays on this device when the service kept it: no success is claimed then.
    if (removalError) {
        SnackbarHelper::showError(this, QStringLiteral("Failed to remove account: ") + *removalError);
        co_return;
    }
    SnackbarHelper::showSuccess(this, QStringLiteral("Account removed. Switched to ") + (other.name.isEmpty() ? QStringLiteral("another account") : other.name));
}

QCoro::Task<> SettingsScreen::_performFullLogout()
{
    QPointer<SettingsScreen> self(this);
    const auto go = _deps.go;
    const AccountExitDeps exit = _deps.exit;
    logExit(QStringLiteral("🔐 [LOGOUT] Performing full logout"));
    try {
        (void)co_await exit.api.logout();
    } catch (...) {
        logExit(QStringLiteral("Logout API call failed (continuing anyway): ") + currentError());
    }
    co_await signOutOnThisDevice(exit.signOut);
    // Signing out may have replaced the page already; the router then shows the sign-in page.
    if (stillAlive(self) && go)
        go(QStringLiteral("/login"));
}

QCoro::Task<> SettingsScreen::_showDeleteAccountDialog()
{
    QPointer<SettingsScreen> self(this);
    // Copied: signing out replaces the hub while the deletion still has work to do.
    const AccountExitDeps exit = _deps.exit;
    const std::optional<QString> password = co_await askPasswordForDeletion(this);
    if (!stillAlive(self) || !password)
        co_return;
    const bool confirmed = co_await confirmInModal(this, QStringLiteral("Final Confirmation"),
                                                   QStringLiteral("This is your last chance. Your account and all data will be permanently deleted. This cannot be undone."),
                                                   QStringLiteral("Delete Forever"), true);
    if (!stillAlive(self) || !confirmed)
        co_return;
    Preferences &prefs = exit.prefs;
    const std::optional<qint64> userId = prefs.getInt(SessionKeys::userId);
    const std::optional<qint64> accountId = prefs.getInt(SessionKeys::currentAccountId);
    QJsonObject body;
    body.insert(QStringLiteral("password"), *password);
    try {
        (void)co_await exit.api.deleteAccount(body);
    } catch (...) {
        const QString error = currentError();
        if (stillAlive(self))
            SnackbarHelper::showError(this, QStringLiteral("Failed to delete account: ") + error);
        co_return;
    }

    // The account no longer exists at the service: from here on the device signs out of it
    // whatever else fails, and the success is told on the window even when signing out
    // replaced the hub.
    const QPointer<QWidget> window = stillAlive(self) ? this->window() : nullptr;
    const auto go = stillAlive(self) ? _deps.go : std::function<void(const QString &)>();
    if (exit.forgetDeletedAccount)
        exit.forgetDeletedAccount(userId, accountId);
    co_await signOutOnThisDevice(exit.signOut);
    if (stillAlive(self) && go)
        go(QStringLiteral("/login"));
    if (window)
        SnackbarHelper::showSuccess(window, QStringLiteral("Account deleted successfully"));
}
