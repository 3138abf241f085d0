#pragma once

#include <coroutine>
#include <deque>

// Serialises coroutines on one thread: `co_await mutex.lock()` waits until every earlier holder
// has called unlock(). Use AsyncMutex::Guard to unlock on every exit path.
class AsyncMutex {
public:
    struct LockAwaiter {
        AsyncMutex &mutex;
        bool await_ready() noexcept
        {
            if (mutex._locked)
                return false;
            mutex._locked = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { mutex._waiters.push_back(handle); }
        void await_resume() noexcept {}
    };

    class Guard {
    public:
        explicit Guard(AsyncMutex &mutex) : _mutex(&mutex) {}
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { _mutex->unlock(); }

    private:
        AsyncMutex *_mutex;
    };

    [[nodiscard]] LockAwaiter lock() { return LockAwaiter{*this}; }
    // Takes the lock when nobody holds it, without waiting; the caller unlocks it later.
    [[nodiscard]] bool tryLock() { return LockAwaiter{*this}.await_ready(); }

    // Hands the lock to the next waiter (which keeps it locked) or releases it.
    void unlock()
    {
        if (_waiters.empty()) {
            _locked = false;
            return;
        }
        auto next = _waiters.front();
        _waiters.pop_front();
        next.resume();
    }

    [[nodiscard]] bool isLocked() const { return _locked; }

private:
    bool _locked = false;
    std::deque<std::coroutine_handle<>> _waiters;
};
