#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <functional>

// A step of the session's life that a higher layer supplies: the work after a sign-in, the
// outbox flush and the forced background sync when the network returns. Until the owner
// installs its handler, run() writes one debug line and does nothing, so the session code never
// depends on when those layers arrive.
class SessionHook {
public:
    using Handler = std::function<QCoro::Task<>()>;

    explicit SessionHook(QString name) : _name(std::move(name)) {}

    void install(Handler handler) { _handler = std::move(handler); }
    [[nodiscard]] bool isInstalled() const { return static_cast<bool>(_handler); }
    [[nodiscard]] const QString &name() const { return _name; }

    // Runs the handler; its failures reach the caller.
    [[nodiscard]] QCoro::Task<> run();

private:
    QString _name;
    Handler _handler;
};

// The post-sign-in bootstrap: awaited after every completed sign-in and after a confirmed (or,
// with a stored user id, inconclusive) stored-login check. Its handler must not throw.
extern const Provider<SessionHook> bootstrapAfterAuthProvider;
// Drains the offline outbox; started when the network comes back.
extern const Provider<SessionHook> outboxFlushProvider;
// A forced background sync; started when the network comes back.
extern const Provider<SessionHook> forcedBackgroundSyncProvider;
