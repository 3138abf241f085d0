#pragma once

#include "core/async/exceptions.h"
#include "test_support.h"

#include <QCoroTask>
#include <QString>

// The text of the exception `task` ends with; empty when it succeeds.
template <typename T>
QString statusFailureOf(QCoro::Task<T> task)
{
    auto run = [](QCoro::Task<T> t) -> QCoro::Task<QString> {
        try {
            co_await std::move(t);
        } catch (...) {
            co_return describeException(std::current_exception());
        }
        co_return QString();
    };
    return await(run(std::move(task)));
}
