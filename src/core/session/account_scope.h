#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

// Per-account state beyond the realtime link, the notification manager and the database file
// (which the sign-in state holder closes itself) — in-memory caches, per-account services —
// registers a closer here when it is created. At every change of signed-in account — sign-in,
// switch, sign-out — the sign-in state holder awaits closeAccount() before the new account is
// used, so nothing of the old account outlives it. Closers must be safe to run when nothing is
// open.
//
// One instance per container (accountScopeProvider); UI thread only.
class AccountScope : public QObject {
    Q_OBJECT
public:
    using Closer = std::function<QCoro::Task<>()>;

    // Adds a closer, run after those added before it. It is dropped when `context` dies.
    void addCloser(QObject *context, Closer closer);

    // Runs every closer in order, each awaited on its own: a failure is written as one debug
    // line, `failurePrefix` followed by the error, and does not stop the others. Never throws.
    [[nodiscard]] QCoro::Task<> closeAccount(QString failurePrefix);

    [[nodiscard]] int closerCount() const;

Q_SIGNALS:
    // After every closer of one closeAccount() has ended.
    void accountClosed();

private:
    struct Entry {
        QPointer<QObject> context;
        Closer closer;
    };
    void dropDead();

    std::vector<Entry> _closers;
};

extern const Provider<AccountScope> accountScopeProvider;
