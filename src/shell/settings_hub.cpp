/*
 * Connects the settings hub and its sub-screens to the services of the provider container.
 * makeSettingsScreen collects four things for the hub: cells and values to show, factories for its
 * pages, modal flows, and the actions for leaving an account. The pages and flows are closures, so
 * a sub-screen and its dependencies are put together when it is opened, not with the hub. They
 * hold the container by reference and are valid as long as it lives. The cleanup after an account
 * deletion is also here and works on the stored preferences.
 */
#include "shell/settings_hub.h"

#include "app/composition/settings_providers.h"
#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/config/env_config.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/session/account_scope.h"
#include "core/session/current_user_provider.h"
#include "core/theme/theme_mode_notifier.h"
#include "features/auth/auth_notifier.h"
#include "features/auto_reply/auto_reply_repository.h"
#include "features/auto_reply/ui/auto_reply_screen.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/chats/hidden/ui/hidden_chat_setup_flow.h"
#include "features/chats/manual_unread_marker_store.h"
#include "features/chats/ui/chat_view/media_send_preview.h"
#include "features/contacts/ui/contacts_screen.h"
#include "features/labels/labels_repository.h"
#include "features/labels/ui/labels_screen.h"
#include "features/multi_account/account_repository.h"
#include "features/notifications/ui/notification_settings_screen.h"
#include "features/quick_replies/quick_replies_repository.h"
#include "features/quick_replies/ui/quick_replies_screen.h"
#include "features/settings/ui/birthday_dialog.h"
#include "features/settings/ui/language_settings_screen.h"
#include "features/settings/ui/theme_selector.h"
#include "features/shortcuts/ui/keyboard_shortcuts_dialog.h"
#include "features/status/status_audience.h"
#include "features/updates/app_version_service.h"
#include "features/updates/ui/app_about_dialog.h"
#include "shell/account_security_deps.h"
#include "shell/account_switch.h"
#include "shell/cell_sources.h"
#include "shell/contacts_screen_deps.h"
#include "shell/live_deps.h"
#include "utils/corvessa_chat_link_parser.h"
#include "utils/platform_file_providers.h"
#include "widgets/desktop_theme.h"
#include "widgets/screen_slot.h"

#include <QDebug>

namespace {

// Reduces each stored account to its id and the name inside its "user" object. A missing user or
// name ends as an empty string, because QJsonValue falls back to an empty object and an empty
// string along the chain. The repository is held by reference and must live until the lookup has
// finished.
QCoro::Task<QList<DeviceAccount>> deviceAccounts(AccountRepository &repository)
{
    const QList<QJsonObject> entries = co_await repository.getAccounts();
    QList<DeviceAccount> accounts;
    for (const QJsonObject &entry : entries)
        accounts << DeviceAccount{AccountEntry::idOf(entry), entry.value(QStringLiteral("user")).toObject().value(QStringLiteral("name")).toString()};
    co_return accounts;
}

// What this device kept for a deleted account alone: its locked chats (under its user's and its
// account's scope) and its chats marked unread by hand. Other accounts' values and the device's
// own choices (theme, language) stay, so another account's locked chats stay locked. Never throws.
void forgetDeletedAccount(ProviderContainer &c, std::optional<qint64> userId, std::optional<qint64> accountId)
{
    // The two ids are handled apart. With an account id alone this step still runs and the user's
    // keys are left; with a user id alone the cleanup starts below.
    if (accountId)
        forgetRemovedAccount(c, *accountId);
    if (!userId)
        return;
    try {
        Preferences &prefs = c.read(preferencesProvider);
        // Keys of one user end in this suffix. User 7 gives "://u7", and a key ending in "://u17"
        // does not match, because the suffix includes the separator in front of the number.
        const QString userScope = QStringLiteral("://u") + QString::number(*userId);
        for (const QString &key : prefs.keys())
            if (key.endsWith(userScope))
                prefs.remove(key);
        // The marks for chats set unread by hand are stored under keys of their own, one for
        // conversations and one for groups, so they are removed by name and not left to the suffix
        // test.
        prefs.remove(ManualUnreadMarkerStore::conversationKey(*userId));
        prefs.remove(ManualUnreadMarkerStore::groupKey(*userId));
        // Drop the cached ids before telling the listeners. In the other order a listener that
        // reads the provider at once could still get the deleted account's locked chats.
        c.invalidate(hiddenConversationIdsProvider);
        c.read(hiddenChatServiceProvider).notifyListeners();
    } catch (...) {
        // A failure ends the cleanup where it happened: keys removed so far stay removed, later
        // ones stay stored, and the caller sees no error from this block.
        qCDebug(lcAuth).noquote() << QStringLiteral("⚠️ Local data cleanup after account deletion: ") + describeException(std::current_exception());
    }
}

AccountExitDeps accountExitDeps(ProviderContainer &c)
{
    // The API service and the preferences are read now. The actions read their providers when they
    // are called, so each works with what the container holds at that moment.
    return {.api = c.read(apiServiceProvider),
            .prefs = c.read(preferencesProvider),
            .accounts = [&c] { return deviceAccounts(c.read(accountRepositoryProvider)); },
            .switchTo = [&c](qint64 accountId) { return switchSignedInAccount(c, accountId); },
            .removeAccount = [&c](qint64 accountId) { return removeAccountFromDevice(c, accountId); },
            .forgetDeletedAccount = [&c](std::optional<qint64> userId,
                                         std::optional<qint64> accountId) { forgetDeletedAccount(c, userId, accountId); },
            .signOut = [&c] { return c.read(authProvider).logout(); }};
}

BirthdayDialog::Deps birthdayDeps(ProviderContainer &c)
{
    // Invalidating the user provider discards the profile from before the change, so watchers that
    // read it again get a new value with the saved birthday.
    return {.clock = c.read(clockProvider), .api = c.read(apiServiceProvider), .profileChanged = [&c] { c.invalidate(currentUserProvider); }};
}

SettingsScreen::Flows settingsFlows(ProviderContainer &c)
{
    // Each flow gets the hub as an argument because these closures are made before the hub exists.
    // The vault flow takes it as a QPointer, which becomes null if the hub is deleted while the
    // flow is still waiting.
    return {.profile = [&c](QWidget *hub) { return ProfileEditScreen::showModal(hub, profileEditDeps(c)); },
            .birthday = [&c](QWidget *hub) { return BirthdayDialog::open(hub, birthdayDeps(c)); },
            .lockedChats = [&c](QWidget *hub) { return c.read(hiddenChatSetupFlowProvider).openVault(QPointer<QWidget>(hub)); },
            .issueReport = [&c](QWidget *hub) { return openIssueReportFromSettings(hub, issueReportDeps(c)); },
            .contacts = [&c](QWidget *hub) { return ContactsScreen::showModal(hub, contactsScreenDeps(c)); },
            .theme = [&c](QWidget *hub) { openThemeSelector(hub, c.read(themeModeProvider)); },
            .shortcuts = [](QWidget *hub) { KeyboardShortcutsDialog::open(hub); },
            .about = [&c](QWidget *hub) { showAppAboutDialog(hub, {.check = c.read(appVersionCheckProvider), .urlOpener = c.read(urlOpenerProvider)}); }};
}

} // namespace

// The shared bundle for screens that edit one JSON record: the cell source supplies the record and
// `save` writes it back. The two must belong to the same settings, since nothing here compares
// them.
SettingsRecordScreen::Deps settingsRecordDeps(ProviderContainer &c, const Provider<FutureCell<QJsonObject>> &record,
                                              std::function<QCoro::Task<>(QJsonObject)> save)
{
    return {.theme = c.read(desktopThemeProvider),
            .accountScope = c.read(accountScopeProvider),
            .prefs = c.read(preferencesProvider),
            .record = cellSourceOf(c, record),
            .save = std::move(save)};
}

PrivacySettingsScreen::Deps privacySettingsDeps(ProviderContainer &c)
{
    const auto save = [&c](QJsonObject record) { return c.read(privacyRepositoryProvider).updatePrivacySettings(record); };
    // Brings a stored audience to the spelling used by the choices below, so that a recognised
    // value can be matched with one of them. A value that parse does not know passes through
    // unchanged and is not replaced by a default.
    const auto readStatusAudience = [](const QString &stored) {
        const std::optional<StatusAudience> audience = StatusAudiences::parse(stored);
        return audience ? StatusAudiences::settingsValue(*audience) : stored;
    };
    return {.record = settingsRecordDeps(c, privacySettingsProvider, save),
            .forwardedMark = c.read(showForwardedMarkProvider),
            .statusAudiences = {.values = {StatusAudiences::settingsValue(StatusAudience::contacts),
                                           StatusAudiences::settingsValue(StatusAudience::contactsExcept),
                                           StatusAudiences::settingsValue(StatusAudience::onlyShareWith)},
                                .read = readStatusAudience}};
}

SettingsRecordScreen::Deps mediaAutoDownloadDeps(ProviderContainer &c)
{
    return settingsRecordDeps(c, mediaAutoDownloadSettingsProvider,
                              [&c](QJsonObject record) { return c.read(mediaAutoDownloadRepositoryProvider).updateSettings(record); });
}

StorageUsageScreen::Deps storageUsageDeps(ProviderContainer &c)
{
    // Usage is shown and not edited, so this bundle has a cell source but no save function.
    return {.theme = c.read(desktopThemeProvider), .usage = cellSourceOf(c, storageUsageProvider)};
}

ProfileEditScreen::Deps profileEditDeps(ProviderContainer &c)
{
    // The hub's own profile comes from the same user provider, so invalidating it after an edit
    // concerns the hub as well as this screen.
    return {.theme = c.read(desktopThemeProvider),
            .clock = c.read(clockProvider),
            .filePicker = c.read(filePickerProvider),
            .api = c.read(apiServiceProvider),
            .profileChanged = [&c] { c.invalidate(currentUserProvider); }};
}

IssueReportScreen::Deps issueReportDeps(ProviderContainer &c)
{
    // The version label is a plain value, taken when the bundle is built. The hub's flow builds a
    // new bundle each time the report is opened.
    return {.theme = c.read(desktopThemeProvider),
            .filePicker = c.read(filePickerProvider),
            .repository = c.read(issueReportRepositoryProvider),
            .appVersion = AppVersionService::installedVersionLabel()};
}

SettingsScreen::Pages settingsPages(ProviderContainer &c)
{
    // Each entry is a factory that makes its page when called. The pages built with `new` get no
    // parent here, so the caller has to take ownership. The analytics page asks for the theme at
    // that moment too, so a switch between light and dark after the hub was made is respected.
    return {.quickReplies = [&c] { return new QuickRepliesScreen(c.read(quickRepliesRepositoryProvider)); },
            .labels = [&c] { return new LabelsScreen(c.read(labelsRepositoryProvider)); },
            .autoReplies = [&c] { return new AutoReplyScreen(c.read(autoReplyRepositoryProvider)); },
            .privacy = [&c] { return new PrivacySettingsScreen(privacySettingsDeps(c)); },
            .twoFactor = [&c] { return new TwoFactorScreen(twoFactorDeps(c)); },
            .linkedDevices = [&c] { return new LinkedDevicesScreen(linkedDevicesDeps(c)); },
            .notifications = [&c] { return new NotificationSettingsScreen(c); },
            .storage = [&c] { return new StorageUsageScreen(storageUsageDeps(c)); },
            .mediaAutoDownload = [&c] { return new MediaAutoDownloadScreen(mediaAutoDownloadDeps(c)); },
            .language = [&c] { return new LanguageSettingsScreen({.language = c.read(appLanguageProvider), .theme = c.read(desktopThemeProvider)}); },
            .accountSwitcher = [&c] { return c.read(accountSwitcherSlotProvider).build(); },
            .liveAnalytics = [&c] { return new LiveAnalyticsScreen(liveAnalyticsScreenDeps(c), DesktopTheme::isDark()); }};
}

SettingsScreen *makeSettingsScreen(ProviderContainer &c, std::function<void(const QString &location)> go, QWidget *parent)
{
    // Designated initializers have to follow the order in which the struct declares its members,
    // so a new field goes in at its declared place. The public site is worked out from the
    // configuration once, while the profile is a live cell source.
    return new SettingsScreen({.go = std::move(go),
                               .theme = c.read(desktopThemeProvider),
                               .sounds = c.read(soundsEnabledProvider),
                               .language = c.read(appLanguageProvider),
                               .profile = cellSourceOf(c, currentUserProvider),
                               .urlOpener = c.read(urlOpenerProvider),
                               .publicSite = CorvessaWebHosts::fromConfig(c.read(envConfigProvider)).publicSite,
                               .pages = settingsPages(c),
                               .flows = settingsFlows(c),
                               .exit = accountExitDeps(c)},
                              parent);
}
