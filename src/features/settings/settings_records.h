#pragma once

#include "core/providers/state_cell.h"

#include <QJsonObject>

class ApiService;

// The privacy record of "/privacy-settings": who sees the last-seen time, profile photo, about
// text and status updates. Failures read "Failed to load privacy settings: " or "Failed to update
// privacy settings: " followed by the cause.
class PrivacyRepository {
public:
    explicit PrivacyRepository(ApiService &api) : _api(api) {}
    // The body's "data" object; empty when the body has none (or null).
    [[nodiscard]] QCoro::Task<QJsonObject> getPrivacySettings();
    [[nodiscard]] QCoro::Task<> updatePrivacySettings(QJsonObject settings);

private:
    ApiService &_api;
};

// The auto-download record of "/media-auto-download": on which networks photos, videos,
// documents and audio download by themselves. Failures read "Failed to load settings: " or
// "Failed to update settings: " followed by the cause.
class MediaAutoDownloadRepository {
public:
    explicit MediaAutoDownloadRepository(ApiService &api) : _api(api) {}
    [[nodiscard]] QCoro::Task<QJsonObject> getSettings();
    [[nodiscard]] QCoro::Task<> updateSettings(QJsonObject settings);

private:
    ApiService &_api;
};

// The service's figures of the user's stored media ("/storage-usage"): the total and each kind.
// A failure reads "Failed to load storage usage: " followed by the cause.
class StorageRepository {
public:
    explicit StorageRepository(ApiService &api) : _api(api) {}
    [[nodiscard]] QCoro::Task<QJsonObject> getStorageUsage();

private:
    ApiService &_api;
};

// A byte count as the storage screen shows it: "0 B", else two decimals and the largest unit
// ("B" … "TB") that keeps the number at least 1 ("1.50 KB", "5120.00 TB").
[[nodiscard]] QString formatStorageBytes(qint64 bytes);
