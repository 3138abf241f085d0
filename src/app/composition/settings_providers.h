#pragma once

#include "core/providers/provider_container.h"
#include "features/settings/app_language.h"
#include "features/settings/issue_reports.h"
#include "features/settings/settings_records.h"

#include <QJsonObject>

// The settings' services and the records they keep, as the composition builds them.
extern const Provider<AppLanguageNotifier> appLanguageProvider;
extern const Provider<IssueReportRepository> issueReportRepositoryProvider;
extern const Provider<PrivacyRepository> privacyRepositoryProvider;
extern const Provider<StorageRepository> storageRepositoryProvider;
extern const Provider<MediaAutoDownloadRepository> mediaAutoDownloadRepositoryProvider;

// The loaded records, kept after their screen closes and reloaded after a save or "Retry". They
// belong to the signed-in account: every change of account (sign-in, switch, sign-out) drops
// them, so one account's record is never shown to, or saved over, another's.
extern const Provider<FutureCell<QJsonObject>> privacySettingsProvider;
extern const Provider<FutureCell<QJsonObject>> mediaAutoDownloadSettingsProvider;
extern const Provider<FutureCell<QJsonObject>> storageUsageProvider;
