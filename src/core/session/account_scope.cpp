/*
 * Keeps an ordered list of closers, each tied to the lifetime of a context object. closeAccount()
 * prunes the dead entries, awaits the rest one by one from a snapshot and then emits
 * accountClosed().
 */
#include "core/session/account_scope.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"

#include <QDebug>

void AccountScope::addCloser(QObject *context, Closer closer)
{
    _closers.push_back(Entry{context, std::move(closer)});
}

void AccountScope::dropDead()
{
    std::erase_if(_closers, [](const Entry &e) { return e.context.isNull(); });
}

int AccountScope::closerCount() const
{
    return static_cast<int>(std::count_if(_closers.begin(), _closers.end(), [](const Entry &e) { return !e.context.isNull(); }));
}

QCoro::Task<> AccountScope::closeAccount(QString failurePrefix)
{
    // A closer may destroy this scope while it is awaited, so this pointer is checked after each
    // one, before the signal is emitted.
    QPointer<AccountScope> self(this);
    dropDead();
    // A copy: a closer may register or drop others while we await it.
    const std::vector<Entry> closers = _closers;
    for (const Entry &entry : closers) {
        // The snapshot can outlive a context that died during an earlier closer's await.
        if (entry.context.isNull())
            continue;
        try {
            co_await entry.closer();
        } catch (...) {
            qCDebug(lcAuth).noquote() << failurePrefix + describeException(std::current_exception());
        }
        if (!stillAlive(self))
            co_return;
    }
    Q_EMIT accountClosed();
}

const Provider<AccountScope> accountScopeProvider("accountScopeProvider", [](ProviderContainer &) { return std::make_unique<AccountScope>(); });
