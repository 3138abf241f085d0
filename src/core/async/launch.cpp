#include "core/async/launch.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"

#include <QDebug>

namespace {

QCoro::Task<> runGuarded(QCoro::Task<> task, QString label)
{
    try {
        co_await std::move(task);
    } catch (...) {
        qCDebug(lcCore).noquote() << label + QStringLiteral(": ") + describeException(std::current_exception());
    }
}

} // namespace

void launchGuarded(QCoro::Task<> task, QString label)
{
    // The returned task is dropped on purpose: QCoro keeps a started coroutine running to
    // completion even when nobody holds its Task.
    runGuarded(std::move(task), std::move(label));
}
