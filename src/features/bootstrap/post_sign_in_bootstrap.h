#pragma once

#include "core/providers/provider_container.h"
#include "core/session/session_hook.h"

#include <QCoroTask>
#include <QPointer>

// Operations of services that the post-sign-in bootstrap starts but that live elsewhere. Each
// service installs its handler when it is created; until then the step writes one debug line
// ("<name>: nothing installed yet") and the bootstrap goes on. Handlers may throw: the
// bootstrap catches every failure.
namespace BootstrapHooks {
// Realtime: reconnecting back on, attempt counter zeroed, then connect and wait (at most 15 s).
extern const Provider<SessionHook> realtimeConnectProvider;
// Notification manager ready (or re-wired to the user's channel), then the notification switches.
extern const Provider<SessionHook> notificationsReadyProvider;
// Once per process: the stored dismissed dead-call keys join the in-memory set.
extern const Provider<SessionHook> dismissedCallKeysProvider;
// The incoming-call handler initialised with its resume check (the calls feature owns both).
extern const Provider<SessionHook> incomingCallHandlerProvider;
// The built-in bot contacts loaded (awaited), then their refresh from the service started.
extern const Provider<SessionHook> botContactsProvider;
// The first load of the conversation and group lists, then the search index of the system.
extern const Provider<SessionHook> chatListsProvider;
} // namespace BootstrapHooks

// Everything a signed-in user needs once a bearer token is known, in nine steps run one after
// another. Each step is awaited in its own guard: a failure writes one line,
// "⚠️ Post-auth <step words>: <error>", and the next step runs. The inbox and status realtime
// syncs and the background sync worker are called directly; the other steps go through the
// hooks above. Keeps no state; never throws; returns when the last step has ended. Safe to run
// again: every step tolerates repetition.
[[nodiscard]] QCoro::Task<> bootstrapAfterAuth(QPointer<ProviderContainer> container);

// Makes `container`'s bootstrapAfterAuthProvider run bootstrapAfterAuth. Called once at start.
void installPostSignInBootstrap(ProviderContainer &container);

// Installs the hook handlers of the services the program has: the realtime link (reconnect
// policy reset, then connect and wait) and the notification manager with its switches. The
// other hooks keep their "nothing installed yet" line until their feature installs them. Called
// once at start, after installPostSignInBootstrap.
void installBootstrapServices(ProviderContainer &container);
