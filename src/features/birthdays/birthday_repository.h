#pragma once

#include "core/prefs/dismissed_keys.h"
#include "core/providers/provider_container.h"
#include "features/birthdays/birthday_summary.h"

#include <QCoroTask>

class ApiService;
class Preferences;

// Birthdays as the main window needs them. None of the operations fails: a summary that cannot be
// had is the empty one, a lookup that fails is none. UI thread only.
class BirthdayRepository {
public:
    virtual ~BirthdayRepository() = default;

    [[nodiscard]] virtual QCoro::Task<BirthdaySummary> fetchSummary() = 0;
    // Hides the banner of `dismissKey` on this device for this account and tells the service; an
    // empty key does nothing.
    [[nodiscard]] virtual QCoro::Task<> dismissBanner(QString dismissKey) = 0;
    // The celebrant's conversation, started with the service when they have none yet.
    [[nodiscard]] virtual QCoro::Task<std::optional<qint64>> resolveConversationId(BirthdayCelebrant celebrant) = 0;
};

// Over the service: GET "/birthdays/summary" (wrapped in `data` or not), the dismissed banner keys
// per account ("birthday_banner_dismissed_<account>", a summary whose key is among them comes
// back with its banner off), POST "/in-app-notices/dismiss" and POST "/conversations/start".
// Failures are one debug line each. `api` and `prefs` must outlive it.
class ServiceBirthdayRepository final : public BirthdayRepository {
public:
    static inline const QString kDismissedPrefix = QStringLiteral("birthday_banner_dismissed_");

    ServiceBirthdayRepository(ApiService &api, Preferences &prefs) : _api(api), _dismissed(prefs, kDismissedPrefix) {}

    QCoro::Task<BirthdaySummary> fetchSummary() override;
    QCoro::Task<> dismissBanner(QString dismissKey) override;
    QCoro::Task<std::optional<qint64>> resolveConversationId(BirthdayCelebrant celebrant) override;

private:
    ApiService &_api;
    DismissedKeys _dismissed;
};

extern const Provider<BirthdayRepository> birthdayRepositoryProvider;
