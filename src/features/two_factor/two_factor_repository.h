#pragma once

#include "core/providers/state_cell.h"

#include <QJsonObject>
#include <QStringList>

class ApiService;

// Whether the account's two-step verification is on, and how many recovery codes are left.
struct TwoFactorStatus {
    bool enabled = false;
    int recoveryCodesCount = 0;

    // "enabled" counts only as the boolean true or the number 1; the count is a number or a
    // numeric text, else 0.
    static TwoFactorStatus fromJson(const QJsonObject &json);
    friend bool operator==(const TwoFactorStatus &, const TwoFactorStatus &) = default;
};

// What turning the setting on starts with: the secret and the payload of the code to scan. The
// secret is shown on screen only; it never reaches a log or a file.
struct TwoFactorSetup {
    QString secret;
    QString qrCodeUrl;

    // Throws when "secret" or "qr_code_url" is not text or "recovery_codes" is not a list.
    static TwoFactorSetup fromJson(const QJsonObject &json);
};

// The account's two-step verification on the service. Failures are thrown as CorvessaException
// with the texts the screen shows; recovery codes are handed back, never stored.
class TwoFactorRepository {
public:
    explicit TwoFactorRepository(ApiService &api) : _api(api) {}

    [[nodiscard]] QCoro::Task<TwoFactorStatus> getStatus();
    [[nodiscard]] QCoro::Task<TwoFactorSetup> setup();
    // The new recovery codes.
    [[nodiscard]] QCoro::Task<QStringList> enable(QString code);
    [[nodiscard]] QCoro::Task<> disable(QString password);
    [[nodiscard]] QCoro::Task<QStringList> regenerateRecoveryCodes(QString password);

private:
    ApiService &_api;
};

extern const Provider<TwoFactorRepository> twoFactorRepositoryProvider;
// Alive for the whole run: fetched when first read and again only after invalidation.
extern const Provider<FutureCell<TwoFactorStatus>> twoFactorStatusProvider;
