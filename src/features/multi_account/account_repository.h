#pragma once

#include "core/providers/state_cell.h"

#include <QJsonObject>

class ApiService;
class Clock;
class Preferences;

// One account the service keeps for this device, as it sent it ("account_id" or "id", "user"
// with name, phone and avatar, "account_label"). Read through these helpers; no record class.
namespace AccountEntry {
// "account_id" when present (a number, truncated; anything else counts as no id), else "id".
[[nodiscard]] std::optional<qint64> idOf(const QJsonObject &entry);
// Present and not 0: only such accounts can be switched to or removed.
[[nodiscard]] bool hasValidId(const QJsonObject &entry);
// The user's name, else the phone, else "Account".
[[nodiscard]] QString displayName(const QJsonObject &entry);
[[nodiscard]] QString avatarUrl(const QJsonObject &entry);
[[nodiscard]] std::optional<QString> label(const QJsonObject &entry);
} // namespace AccountEntry

// The accounts the service keeps for this device, addressed by the device id. The client never
// keeps that list itself. A switch stores the new account's token as the one bearer token and its
// id as "current_account_id"; nothing else is written.
class AccountRepository {
public:
    AccountRepository(ApiService &api, Preferences &prefs, Clock &clock) : _api(api), _prefs(prefs), _clock(clock) {}

    // The body's "data" list; an answer without one is empty. Throws when "data" holds anything
    // but objects.
    [[nodiscard]] QCoro::Task<QList<QJsonObject>> getAccounts();
    // Throws "No token received from switch account response" when the answer has no token; then
    // nothing is stored.
    [[nodiscard]] QCoro::Task<> switchAccount(qint64 accountId);
    [[nodiscard]] QCoro::Task<> removeAccount(qint64 accountId);

private:
    ApiService &_api;
    Preferences &_prefs;
    Clock &_clock;
};

extern const Provider<AccountRepository> accountRepositoryProvider;
// Alive for the whole run; fetched again only after invalidation.
extern const Provider<FutureCell<QList<QJsonObject>>> accountsProvider;
