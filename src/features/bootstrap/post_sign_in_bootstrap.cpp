/*
 * Runs a fixed list of start-up hooks one after another once the user has signed in. Each hook is
 * a provider defined here with a default built from just a label, and is looked up in the
 * container when its turn comes. A failing step is logged and the loop moves on, while the loss of
 * the container ends the whole run.
 */
#include "features/bootstrap/post_sign_in_bootstrap.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"

#include <QDebug>

namespace BootstrapHooks {
namespace {
// The lambda keeps the bare `label` pointer and reads it when the provider creates its hook, so
// the text must live as long as the provider. The string literals passed below do.
Provider<SessionHook> hook(const char *name, const char *label)
{
    return Provider<SessionHook>(name, [label](ProviderContainer &) { return std::make_unique<SessionHook>(QString::fromLatin1(label)); });
}
} // namespace

// The qualified names passed here repeat the variables' own names; keep the two in step when
// renaming one.
const Provider<SessionHook> realtimeConnectProvider = hook("BootstrapHooks::realtimeConnectProvider", "realtime connect");
const Provider<SessionHook> notificationsReadyProvider = hook("BootstrapHooks::notificationsReadyProvider", "notifications ready");
const Provider<SessionHook> inboxSyncProvider = hook("BootstrapHooks::inboxSyncProvider", "inbox realtime sync");
const Provider<SessionHook> statusSyncProvider = hook("BootstrapHooks::statusSyncProvider", "status realtime sync");
const Provider<SessionHook> dismissedCallKeysProvider = hook("BootstrapHooks::dismissedCallKeysProvider", "dismissed call keys");
const Provider<SessionHook> incomingCallHandlerProvider = hook("BootstrapHooks::incomingCallHandlerProvider", "incoming call handler");
const Provider<SessionHook> messageSyncProvider = hook("BootstrapHooks::messageSyncProvider", "message sync");
const Provider<SessionHook> botContactsProvider = hook("BootstrapHooks::botContactsProvider", "bot contacts");
const Provider<SessionHook> chatListsProvider = hook("BootstrapHooks::chatListsProvider", "chat lists");
} // namespace BootstrapHooks

namespace {

// Refers to the provider by address, so the lookup uses the same provider object that is defined
// above and not a copy.
struct Step {
    const Provider<SessionHook> *hook;
    const char *failureWords;
};

// In this order: later steps rely on what earlier ones set up, and none may stop the rest.
const Step kSteps[] = {
    {&BootstrapHooks::realtimeConnectProvider, "Pusher connect failed"},
    {&BootstrapHooks::notificationsReadyProvider, "notification init failed"},
    {&BootstrapHooks::inboxSyncProvider, "InboxRealtimeSync init failed"},
    {&BootstrapHooks::statusSyncProvider, "StatusRealtimeSync init failed"},
    {&BootstrapHooks::dismissedCallKeysProvider, "dismissed call keys hydrate failed"},
    {&BootstrapHooks::incomingCallHandlerProvider, "IncomingCallHandler init failed"},
    {&BootstrapHooks::messageSyncProvider, "message sync failed"},
    {&BootstrapHooks::botContactsProvider, "bot registry sync failed"},
    {&BootstrapHooks::chatListsProvider, "Spotlight index failed"},
};

} // namespace

// Takes the guarded pointer by value, so the coroutine's own copy turns null if the container is
// destroyed during a wait.
QCoro::Task<> bootstrapAfterAuth(QPointer<ProviderContainer> container)
{
    for (const Step &step : kSteps) {
        // Checked before each step, not just once, because the container may have gone while the
        // previous hook was running.
        if (!stillAlive(container))
            co_return;
        try {
            // Both the lookup and the run are inside the try, so a hook that can't even be created
            // counts as a failed step like any other. Each one is awaited to its end before the
            // next starts.
            co_await container->read(*step.hook).run();
        } catch (...) {
            // Both texts go into a single arg() call, so a "%1" inside the error text isn't
            // replaced. A failing seventh step logs "Post-auth message sync failed: " followed by
            // the error.
            qCDebug(lcSync).noquote() << QStringLiteral("⚠️ Post-auth %1: %2")
                                      .arg(QString::fromLatin1(step.failureWords), describeException(std::current_exception()));
        }
    }
}
