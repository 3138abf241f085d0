#include "features/bootstrap/post_sign_in_bootstrap.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "core/providers/core_providers.h"
#include "features/notifications/desktop_inbox_notification.h"
#include "features/notifications/notification_manager.h"
#include "features/status/status_realtime_sync.h"
#include "realtime/pusher_service.h"
#include "services/background_sync_worker.h"
#include "services/inbox_realtime_sync.h"
#include "services/realtime_sync_providers.h"

#include <QDebug>

namespace BootstrapHooks {
namespace {
Provider<SessionHook> hook(const char *name, const char *label)
{
    return Provider<SessionHook>(name, [label](ProviderContainer &) { return std::make_unique<SessionHook>(QString::fromLatin1(label)); });
}
} // namespace

const Provider<SessionHook> realtimeConnectProvider = hook("BootstrapHooks::realtimeConnectProvider", "realtime connect");
const Provider<SessionHook> notificationsReadyProvider = hook("BootstrapHooks::notificationsReadyProvider", "notifications ready");
const Provider<SessionHook> dismissedCallKeysProvider = hook("BootstrapHooks::dismissedCallKeysProvider", "dismissed call keys");
const Provider<SessionHook> incomingCallHandlerProvider = hook("BootstrapHooks::incomingCallHandlerProvider", "incoming call handler");
const Provider<SessionHook> botContactsProvider = hook("BootstrapHooks::botContactsProvider", "bot contacts");
const Provider<SessionHook> chatListsProvider = hook("BootstrapHooks::chatListsProvider", "chat lists");
} // namespace BootstrapHooks

namespace {

using StepRun = QCoro::Task<> (*)(ProviderContainer &);

struct Step {
    StepRun run;
    const char *failureWords;
};

template <const Provider<SessionHook> *hook>
QCoro::Task<> runHook(ProviderContainer &c)
{
    return c.read(*hook).run();
}

QCoro::Task<> initializeInboxSync(ProviderContainer &c)
{
    return c.read(inboxRealtimeSyncProvider).initialize(false);
}

QCoro::Task<> initializeStatusSync(ProviderContainer &c)
{
    return c.read(statusRealtimeSyncProvider).initialize();
}

QCoro::Task<> forcedMessageSync(ProviderContainer &c)
{
    BackgroundSyncWorker::instance().attach(&c);
    return BackgroundSyncWorker::instance().triggerSync(true);
}

// In this order: later steps rely on what earlier ones set up, and none may stop the rest.
const Step kSteps[] = {
    {&runHook<&BootstrapHooks::realtimeConnectProvider>, "Pusher connect failed"},
    {&runHook<&BootstrapHooks::notificationsReadyProvider>, "notification init failed"},
    {&initializeInboxSync, "InboxRealtimeSync init failed"},
    {&initializeStatusSync, "StatusRealtimeSync init failed"},
    {&runHook<&BootstrapHooks::dismissedCallKeysProvider>, "dismissed call keys hydrate failed"},
    {&runHook<&BootstrapHooks::incomingCallHandlerProvider>, "IncomingCallHandler init failed"},
    {&forcedMessageSync, "message sync failed"},
    {&runHook<&BootstrapHooks::botContactsProvider>, "bot registry sync failed"},
    {&runHook<&BootstrapHooks::chatListsProvider>, "Spotlight index failed"},
};

} // namespace

QCoro::Task<> bootstrapAfterAuth(QPointer<ProviderContainer> container)
{
    for (const Step &step : kSteps) {
        if (!stillAlive(container))
            co_return;
        try {
            co_await step.run(*container);
        } catch (...) {
            qCDebug(lcSync).noquote() << QStringLiteral("⚠️ Post-auth %1: %2")
                                      .arg(QString::fromLatin1(step.failureWords), describeException(std::current_exception()));
        }
    }
}

void installPostSignInBootstrap(ProviderContainer &container)
{
    QPointer<ProviderContainer> guarded(&container);
    container.read(bootstrapAfterAuthProvider).install([guarded] { return bootstrapAfterAuth(guarded); });
}

namespace {

// The reset matters after a sign-out: that stopped reconnecting, and a plain connect would leave
// the link without its back-off once it drops again.
QCoro::Task<> connectRealtime(QPointer<ProviderContainer> container)
{
    co_await container->read(pusherServiceProvider).resetReconnectPolicyAndConnect();
}

QCoro::Task<> prepareNotifications(QPointer<ProviderContainer> container)
{
    ApiService *api = &container->read(apiServiceProvider);
    co_await NotificationManager::ensureReady(api, container.data());
    if (stillAlive(container))
        co_await DesktopInboxNotification::loadFromApi(api);
}

} // namespace

void installBootstrapServices(ProviderContainer &container)
{
    QPointer<ProviderContainer> guarded(&container);
    container.read(BootstrapHooks::realtimeConnectProvider).install([guarded] { return connectRealtime(guarded); });
    container.read(BootstrapHooks::notificationsReadyProvider).install([guarded] { return prepareNotifications(guarded); });
}
