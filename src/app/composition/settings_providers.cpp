/*
 * Builds the settings' repositories over the shared API service, the language notifier over the
 * preferences, and three JSON records loaded through those repositories. The records share one
 * helper, which wraps a loader in a FutureCell and registers a closer with the account scope. That
 * closer invalidates the record's provider, so a later read gets a new cell and loads again. The
 * repositories and the notifier register no closer here.
 */
#include "app/composition/settings_providers.h"

#include "core/api/api_service.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/session/account_scope.h"

namespace {

// A record cache dropped at every change of account, before the next account is used.
std::unique_ptr<FutureCell<QJsonObject>> accountRecord(ProviderContainer &c, const Provider<FutureCell<QJsonObject>> &provider,
                                                       std::function<QCoro::Task<QJsonObject>()> load)
{
    auto cell = std::make_unique<FutureCell<QJsonObject>>(std::move(load));
    // The closer keeps references to the container and the provider, so both must outlive it. The
    // callers below pass namespace-scope providers; a temporary would leave the reference
    // dangling.
    c.read(accountScopeProvider).addCloser(cell.get(), [&c, &provider]() -> QCoro::Task<> {
        c.invalidate(provider);
        // This makes the lambda a coroutine, as its Task return type requires; nothing in the body
        // awaits.
        co_return;
    });
    return cell;
}

} // namespace

const Provider<AppLanguageNotifier> appLanguageProvider("appLanguageProvider", [](ProviderContainer &c) {
    return std::make_unique<AppLanguageNotifier>(c.read(preferencesProvider));
});

const Provider<IssueReportRepository> issueReportRepositoryProvider("issueReportRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<IssueReportRepository>(c.read(apiServiceProvider));
});

const Provider<StorageRepository> storageRepositoryProvider("storageRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<StorageRepository>(c.read(apiServiceProvider));
});

const Provider<PrivacyRepository> privacyRepositoryProvider("privacyRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<PrivacyRepository>(c.read(apiServiceProvider));
});

const Provider<MediaAutoDownloadRepository> mediaAutoDownloadRepositoryProvider("mediaAutoDownloadRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<MediaAutoDownloadRepository>(c.read(apiServiceProvider));
});

// The builder names its own provider because the helper has to know which one to invalidate. The
// loader looks the repository up when it runs, not when the cell is made.
const Provider<FutureCell<QJsonObject>> privacySettingsProvider("privacySettingsProvider", [](ProviderContainer &c) {
    return accountRecord(c, privacySettingsProvider, [&c] { return c.read(privacyRepositoryProvider).getPrivacySettings(); });
});

const Provider<FutureCell<QJsonObject>> mediaAutoDownloadSettingsProvider("mediaAutoDownloadSettingsProvider", [](ProviderContainer &c) {
    return accountRecord(c, mediaAutoDownloadSettingsProvider, [&c] { return c.read(mediaAutoDownloadRepositoryProvider).getSettings(); });
});

const Provider<FutureCell<QJsonObject>> storageUsageProvider("storageUsageProvider", [](ProviderContainer &c) {
    return accountRecord(c, storageUsageProvider, [&c] { return c.read(storageRepositoryProvider).getStorageUsage(); });
});
