#pragma once

#include "core/prefs/dismissed_keys.h"
#include "core/providers/provider_container.h"
#include "features/notices/in_app_notice.h"

#include <QCoroTask>
#include <QList>

class ApiService;
class Preferences;

// The notices the signed-in user has not dismissed on this device. Dismissed keys are kept per
// account ("in_app_notice_dismissed_<account>") and only ever grow; each dismissal is also told to
// the service once, whose failure is only logged. fetchVisible never fails for the service's sake:
// any failure there is one debug line and no notices. UI thread only; `api` and `prefs` must
// outlive it.
class InAppNoticeRepository {
public:
    static inline const QString kDismissedPrefix = QStringLiteral("in_app_notice_dismissed_");

    InAppNoticeRepository(ApiService &api, Preferences &prefs) : _api(api), _dismissed(prefs, kDismissedPrefix) {}

    // GET "/in-app-notices": the `data` list (or a bare list), objects only, in order, without
    // those whose key is empty or dismissed here for the current account.
    [[nodiscard]] QCoro::Task<QList<InAppNotice>> fetchVisible();
    // Stores the key for the current account, then POST "/in-app-notices/dismiss" {notice_key}.
    [[nodiscard]] QCoro::Task<> dismiss(QString noticeKey);

private:
    ApiService &_api;
    DismissedKeys _dismissed;
};

extern const Provider<InAppNoticeRepository> inAppNoticeRepositoryProvider;
