// The coin wallet's shared state, made from the core services.
#include "app/composition/wallet_providers.h"

#include "core/analytics/usage_actions.h"
#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "features/contacts/vask_contact.h"
#include "platform/files/url_opener.h"
#include "utils/corvessa_chat_link_parser.h"
#include "utils/platform_file_providers.h"
#include "utils/storage_url.h"
#include "features/wallet/veko_providers.h"
#include "features/wallet/veko_repository.h"
#include "features/wallet/veko_wallet_notifier.h"

const Provider<VekoRepository> vekoRepositoryProvider("vekoRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<VekoRepository>(c.watch(apiServiceProvider), c.read(usageActionsProvider));
});

// The wallet page and the packs are separate cells over one repository, so each has its own
// loading state and result.
const Provider<FutureCell<VekoWalletPage>> vekoWalletProvider = futureProvider<VekoWalletPage>("vekoWalletProvider", [](ProviderContainer &c) {
    return c.watch(vekoRepositoryProvider).getWallet();
});

const Provider<FutureCell<QList<VekoPack>>> vekoPacksProvider = futureProvider<QList<VekoPack>>("vekoPacksProvider", [](ProviderContainer &c) {
    return c.watch(vekoRepositoryProvider).getPacks();
});

const Provider<VekoWalletNotifier> vekoWalletNotifierProvider("vekoWalletNotifierProvider", [](ProviderContainer &c) {
    return std::make_unique<VekoWalletNotifier>(c.watch(vekoRepositoryProvider));
});

namespace {

// The contacts the search finds that are users of the service: coins go to the contact's user
// id, never to the directory entry's own id.
QCoro::Task<QList<CoinRecipient>> searchCoinRecipients(ApiService &api, const StorageUrlResolver &urls, QString text)
{
    // The text is taken by value, so the coroutine owns it across the wait below. The API service
    // and the URL resolver are references and must outlive the request.
    QueryParameters query;
    query.append({QStringLiteral("search"), text});
    // The limit applies before the filtering below, so fewer can come back: of ten entries, four
    // without a user id leave six recipients.
    query.append({QStringLiteral("limit"), QStringLiteral("10")});
    const ApiResponse response = co_await api.get(QStringLiteral("/contacts"), query);
    // A response that is not an object, or has no "data" array, turns into an empty array in the
    // loop, and so into an empty list. An exception from the request is not caught here and
    // reaches the caller.
    const QJsonValue data = response.data.isObject() ? response.data.toObject().value(QStringLiteral("data")) : QJsonValue();
    QList<CoinRecipient> recipients;
    for (const QJsonValue &element : data.toArray()) {
        if (!element.isObject())
            continue;
        const VaskContact contact = VaskContact::fromJson(element.toObject(), urls);
        // A missing id is tested before it is dereferenced; zero and negative ids are skipped as
        // well.
        if (!contact.contactUserId || *contact.contactUserId <= 0)
            continue;
        // An empty name becomes nullopt, so the receiver can tell "no name" from a name.
        recipients.append({*contact.contactUserId, contact.displayName.isEmpty() ? std::nullopt : std::optional<QString>(contact.displayName),
                           contact.phone, contact.avatarUrl});
    }
    co_return recipients;
}

} // namespace

// The callbacks look their providers up when called, while the preferences are read at once and
// passed as a pointer. All of them hold the container by reference, so it must outlive the sheets.
VekoSheetDeps vekoSheetDeps(ProviderContainer &c)
{
    // The reference return types are needed: without them a lambda would deduce a plain value and
    // try to copy the object.
    return {.repository = [&c]() -> VekoRepository & { return c.read(vekoRepositoryProvider); },
            .wallet = [&c]() -> FutureCell<VekoWalletPage> & { return c.read(vekoWalletProvider); },
            .packs = [&c]() -> FutureCell<QList<VekoPack>> & { return c.read(vekoPacksProvider); },
            .notifier = [&c]() -> VekoWalletNotifier & { return c.read(vekoWalletNotifierProvider); },
            .prefs = &c.read(preferencesProvider),
            .searchRecipients = [&c](QString text) { return searchCoinRecipients(c.read(apiServiceProvider), c.read(storageUrlResolverProvider), std::move(text)); },
            .openTermsUrl = [&c] {
                // A browser that does not open is not the wallet's to report.
                (void)c.read(urlOpenerProvider).openUrl(QUrl(CorvessaWebHosts::fromConfig(c.read(envConfigProvider)).publicSite + QStringLiteral("/terms-of-service")));
            }};
}

// The dependencies are gathered once, when the opener is built, but the callbacks inside them
// still read the container at each use.
const Provider<WalletSheetOpener> walletSheetOpenerProvider("walletSheetOpenerProvider", [](ProviderContainer &c) -> std::unique_ptr<WalletSheetOpener> {
    return std::make_unique<VekoWalletSheetOpener>(vekoSheetDeps(c));
});
