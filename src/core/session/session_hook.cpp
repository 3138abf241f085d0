/*
 * Runs a handler that other code installs later and defines the providers of three such hooks.
 * Each provider builds its hook without a handler, so run() only logs until install() has been
 * called.
 */
#include "core/session/session_hook.h"

#include "core/logging/log_categories.h"

#include <QDebug>

QCoro::Task<> SessionHook::run()
{
    if (!_handler) {
        qCDebug(lcAuth).noquote() << QStringLiteral("%1: nothing installed yet").arg(_name);
        co_return;
    }
    // A copy, so installing another handler while this one runs cannot destroy it mid-flight.
    const Handler handler = _handler;
    co_await handler();
}

namespace {
// The lambda keeps the bare label pointer and reads it when the hook is built, so pass string
// literals.
Provider<SessionHook> hookProvider(const char *name, const char *label)
{
    return Provider<SessionHook>(name, [label](ProviderContainer &) { return std::make_unique<SessionHook>(QString::fromLatin1(label)); });
}
} // namespace

const Provider<SessionHook> bootstrapAfterAuthProvider = hookProvider("bootstrapAfterAuthProvider", "bootstrapAfterAuth");
const Provider<SessionHook> outboxFlushProvider = hookProvider("outboxFlushProvider", "outbox flush");
const Provider<SessionHook> forcedBackgroundSyncProvider = hookProvider("forcedBackgroundSyncProvider", "forced background sync");
