#pragma once

#include "core/providers/provider_container.h"
#include "core/session/session_hook.h"

#include <QCoroTask>
#include <QPointer>

// The steps of the post-sign-in bootstrap. Each is the operation of a service that lives
// elsewhere, installed by the composition root; a step not installed writes one debug line
// ("<name>: nothing installed yet") and the bootstrap goes on. Handlers may throw: the bootstrap
// catches every failure.
namespace BootstrapHooks {
// Realtime: reconnecting back on, attempt counter zeroed, then connect and wait (at most 15 s).
extern const Provider<SessionHook> realtimeConnectProvider;
// Notification manager ready (or re-wired to the user's channel), then the notification switches.
extern const Provider<SessionHook> notificationsReadyProvider;
// The inbox realtime sync listening on the stored user's channel (skipped when it already is).
extern const Provider<SessionHook> inboxSyncProvider;
// The status realtime sync listening on the status channel (once).
extern const Provider<SessionHook> statusSyncProvider;
// Once per process: the stored dismissed dead-call keys join the in-memory set.
extern const Provider<SessionHook> dismissedCallKeysProvider;
// The incoming-call handler initialised with its resume check (the calls feature owns both).
extern const Provider<SessionHook> incomingCallHandlerProvider;
// The background sync worker attached, then a forced run: outbox flush and inbox catch-up.
extern const Provider<SessionHook> messageSyncProvider;
// The built-in bot contacts loaded (awaited), then their refresh from the service started.
extern const Provider<SessionHook> botContactsProvider;
// The first load of the conversation and group lists, then the search index of the system.
extern const Provider<SessionHook> chatListsProvider;
} // namespace BootstrapHooks

// Everything a signed-in user needs once a bearer token is known, in nine steps run one after
// another. Each step is awaited in its own guard: a failure writes one line,
// "⚠️ Post-auth <step words>: <error>", and the next step runs. Keeps no state; never throws;
// returns when the last step has ended. Safe to run again: every step tolerates repetition.
[[nodiscard]] QCoro::Task<> bootstrapAfterAuth(QPointer<ProviderContainer> container);
