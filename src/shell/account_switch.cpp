/*
 * Switches, removes and adds signed-in accounts, and builds the dependencies of the sign-in and
 * account switcher screens. A switch runs through the sign-in state first and only then
 * invalidates the providers that still hold the previous account's data. A removal goes through
 * the account repository first and then clears local data. The screens reach these steps through
 * callbacks that capture the container, the navigator or the sign-in state by reference, so those
 * must outlive the screens.
 */
#include "shell/account_switch.h"

#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/session/current_user_provider.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/sign_in_navigator.h"
#include "features/auth/ui/flag_pictures.h"
#include "data/chats/chat_providers.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/multi_account/account_repository.h"
#include "shell/cell_sources.h"
#include "utils/platform_file_providers.h"
#include "widgets/desktop_theme.h"

#include <QDebug>

// Both references are used after suspension, so the container must live until the task ends.
QCoro::Task<> switchSignedInAccount(ProviderContainer &container, qint64 accountId)
{
    ProviderContainer &c = container;
    // The signed-in account closes before the other one's token is stored, so nothing of it
    // (an outbox flush, a channel) goes out signed by the other account.
    auto storeOtherAccount = [&c, accountId] { return c.read(accountRepositoryProvider).switchAccount(accountId); };
    // The callback is handed over rather than called here, so the sign-in state decides when the
    // token is stored. If this throws, nothing below runs and the cached data stays.
    co_await c.read(authProvider).switchAccount(storeOtherAccount);
    // The chat repository stays: the outbox holds on to it, and what it keeps per account is
    // closed by the sign-in state's account change.
    for (const ProviderBase *stale : {static_cast<const ProviderBase *>(&currentUserProvider), static_cast<const ProviderBase *>(&accountsProvider),
                                      static_cast<const ProviderBase *>(&hiddenConversationIdsProvider)})
        c.invalidate(*stale);
    // Comes after the invalidation, so listeners that read the hidden ids again do not get the
    // previous account's.
    c.read(hiddenChatServiceProvider).notifyListeners();
}

void forgetRemovedAccount(ProviderContainer &container, qint64 accountId)
{
    try {
        // Cleared before the invalidation; the other way round, a read in between could bring the
        // old ids back.
        container.read(hiddenChatServiceProvider).clearScopedDataForAccount(accountId);
        container.invalidate(hiddenConversationIdsProvider);
    } catch (...) {
        // The account is already removed by this point, so a cleanup failure must not look like a
        // failed removal.
        qCDebug(lcAuth).noquote() << QStringLiteral("⚠️ Hidden chat cleanup on account remove: ") + describeException(std::current_exception());
    }
}

QCoro::Task<> removeAccountFromDevice(ProviderContainer &container, qint64 accountId)
{
    // If this throws, the account's local data is left alone.
    co_await container.read(accountRepositoryProvider).removeAccount(accountId);
    forgetRemovedAccount(container, accountId);
}

namespace {

QCoro::Task<> removeAndReloadAccounts(ProviderContainer &c, qint64 accountId)
{
    co_await removeAccountFromDevice(c, accountId);
    // Reached only after a successful removal, so a failure leaves the account list as it was.
    c.invalidate(accountsProvider);
}

} // namespace

// The callbacks read auth.value() at each call, so a token or error set by verifyOtp is seen
// afterwards. They hold `auth` by reference, so it must outlive the session.
AddAccountSignIn::Session addAccountSession(AuthNotifier &auth)
{
    return {.token = [&auth] { return auth.value().token; },
            .verifyOtp = [&auth](QString phone, QString code) { return auth.verifyOtp(std::move(phone), std::move(code)); },
            .error = [&auth] { return auth.value().error; },
            .describe = &AuthNotifier::formatError};
}

QrLoginPanel::Deps qrLoginDeps(ProviderContainer &c)
{
    return {.theme = c.read(desktopThemeProvider),
            .api = c.read(apiServiceProvider),
            .auth = c.read(authProvider),
            .clock = c.read(clockProvider),
            .prefs = c.read(preferencesProvider)};
}

PhoneLoginScreen::Deps phoneLoginDeps(ProviderContainer &c, SignInNavigator &navigator)
{
    // Reduced below to scheme, host and port: a base URL ending in "/api/v1?x=1" loses everything
    // from the path on.
    const QUrl api(c.read(apiServiceProvider).baseUrl());
    return {.theme = c.read(desktopThemeProvider),
            .auth = c.read(authProvider),
            .navigator = navigator,
            .urlOpener = c.read(urlOpenerProvider),
            .webOrigin = api.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString(),
            .qr = qrLoginDeps(c),
            .flags = c.read(flagPicturesProvider)};
}

OtpVerifyScreen::Deps otpVerifyDeps(ProviderContainer &c, SignInNavigator &navigator)
{
    return {.theme = c.read(desktopThemeProvider),
            .auth = c.read(authProvider),
            .clock = c.read(clockProvider),
            .navigator = navigator,
            .accountChanged =
                [&c] {
                    // The casts give the list one element type, as the providers' own types
                    // differ. These chat lists, groups and profile belong to the previous account
                    // and are dropped when the screen reports a change.
                    for (const ProviderBase *stale : {static_cast<const ProviderBase *>(&conversationsProvider),
                                                      static_cast<const ProviderBase *>(&archivedConversationsProvider),
                                                      static_cast<const ProviderBase *>(&groupsProvider),
                                                      static_cast<const ProviderBase *>(&currentUserProvider)})
                        c.invalidate(*stale);
                }};
}

AccountSwitcherScreen::Deps accountSwitcherDeps(ProviderContainer &c, SignInNavigator &navigator)
{
    return {.theme = c.read(desktopThemeProvider),
            .prefs = c.read(preferencesProvider),
            .accounts = cellSourceOf(c, accountsProvider),
            .switchTo = [&c](qint64 accountId) { return switchSignedInAccount(c, accountId); },
            .removeAccount = [&c](qint64 accountId) { return removeAndReloadAccounts(c, accountId); },
            .go = [&navigator](const QString &location) { navigator.go(location); },
            .addAccount = {.api = c.read(apiServiceProvider),
                           .session = addAccountSession(c.read(authProvider)),
                           .qrSignIn =
                               [&c](std::function<void()> signedIn) {
                                   // Created without a parent, so whoever calls this callback
                                   // takes over the panel.
                                   auto *panel = new QrLoginPanel(qrLoginDeps(c));
                                   // With the panel as context, the connection and the stored
                                   // callback go away together with it.
                                   QObject::connect(panel, &QrLoginPanel::signedIn, panel, std::move(signedIn));
                                   return panel;
                               }}};
}
