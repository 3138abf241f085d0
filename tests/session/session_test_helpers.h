#pragma once

#include "test_support.h"

#include <exception>

// Runs a task that may fail and gives its failure (null when it succeeded). await() of the test
// support never returns when the awaited task throws, so failing tasks go through this.
template <typename T>
std::exception_ptr awaitFailure(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    auto guarded = [](QCoro::Task<T> t, std::exception_ptr *out) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            *out = std::current_exception();
        }
    };
    await(guarded(std::move(task), &failure));
    return failure;
}

template <typename E>
bool failsWith(const std::exception_ptr &failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
}
