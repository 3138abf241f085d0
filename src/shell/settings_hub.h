#pragma once

#include "features/settings/ui/issue_report_screen.h"
#include "features/settings/ui/privacy_settings_screens.h"
#include "features/settings/ui/profile_edit_screen.h"
#include "features/settings/ui/settings_screen.h"
#include "features/settings/ui/storage_usage_screen.h"

class ProviderContainer;

// The settings hub and its screens with their collaborators taken from `container`, which
// outlives them. The hub's "go" leaves the main window for a location ("/login" after signing out).
[[nodiscard]] SettingsScreen *makeSettingsScreen(ProviderContainer &container, std::function<void(const QString &location)> go,
                                                 QWidget *parent = nullptr);
[[nodiscard]] SettingsRecordScreen::Deps settingsRecordDeps(ProviderContainer &container, const Provider<FutureCell<QJsonObject>> &record,
                                                            std::function<QCoro::Task<>(QJsonObject)> save);
[[nodiscard]] PrivacySettingsScreen::Deps privacySettingsDeps(ProviderContainer &container);
[[nodiscard]] SettingsRecordScreen::Deps mediaAutoDownloadDeps(ProviderContainer &container);
[[nodiscard]] StorageUsageScreen::Deps storageUsageDeps(ProviderContainer &container);
[[nodiscard]] ProfileEditScreen::Deps profileEditDeps(ProviderContainer &container);
[[nodiscard]] IssueReportScreen::Deps issueReportDeps(ProviderContainer &container);
[[nodiscard]] SettingsScreen::Pages settingsPages(ProviderContainer &container);
