#pragma once

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/providers/provider_container.h"
#include "core/session/next_emission.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

// A state cell: one value with a fixed initial value that any reader may replace. State holders
// ("notifiers") derive from it and add the methods that change the value.
template <typename V>
class StateCell : public StateCellBase {
public:
    explicit StateCell(V initial = V()) : _value(std::move(initial)) {}
    [[nodiscard]] const V &value() const { return _value; }
    void set(V value)
    {
        _value = std::move(value);
        Q_EMIT changed();
    }

private:
    V _value;
};

// Declares a state-cell provider with its initial value.
template <typename V>
Provider<StateCell<V>> stateProvider(const char *name, V initial = V())
{
    return Provider<StateCell<V>>(name, [initial](ProviderContainer &) { return std::make_unique<StateCell<V>>(initial); });
}

// Declares a state-holder provider for a notifier class with a default constructor.
template <typename N>
Provider<N> notifierProvider(const char *name)
{
    return Provider<N>(name, [](ProviderContainer &) { return std::make_unique<N>(); });
}

// The progress of an asynchronous load: loading, a value, or a failure. While reloading, the
// previous value stays readable (isLoading() and hasValue() are then both true).
template <typename T>
struct AsyncValue {
    bool loading = true;
    std::optional<T> data;
    std::optional<QString> error;

    [[nodiscard]] bool isLoading() const { return loading; }
    [[nodiscard]] bool hasValue() const { return data.has_value(); }
    [[nodiscard]] bool hasError() const { return error.has_value(); }
};

// A future provider's value: runs its load at creation and again on refresh() (or when a provider
// it watches changes), keeping the previous value readable while it reloads. Answers come in
// the order loads started: an answer older than the one shown, or older than the last
// refresh, is dropped, so the value never goes back to older data. A load that stopped because
// the signed-in account changed leaves the value alone.
template <typename T>
class FutureCell : public StateCellBase, public Rebuildable {
public:
    using Loader = std::function<QCoro::Task<T>()>;
    explicit FutureCell(Loader loader) : _loader(std::move(loader)) { refresh(); }

    [[nodiscard]] const AsyncValue<T> &value() const { return _value; }
    // Whether a load is under way. A load that stopped because the account changed leaves the
    // value loading with nothing running: the next silent refresh must start one.
    [[nodiscard]] bool isLoadRunning() const { return _running > 0; }

    // The settled result: waits while a load runs, then returns the value or throws the failure.
    // Every caller shares the one load; a later caller gets the kept result at once.
    [[nodiscard]] QCoro::Task<T> result()
    {
        QPointer<FutureCell> self(this);
        while (self && self->_value.isLoading())
            co_await NextEmission(static_cast<StateCellBase *>(self.data()), &StateCellBase::changed);
        if (!self)
            throw CorvessaException(QStringLiteral("The value was discarded before it loaded"));
        if (self->_value.hasError())
            throw CorvessaException(*self->_value.error);
        co_return T(*self->_value.data); // a copy: co_return would move the kept value out
    }

    // Loads again: the state is loading (with the previous value, when there is one) until the
    // answer arrives. Loads started before are superseded.
    void refresh()
    {
        _value.loading = true;
        _floor = ++_generation;
        Q_EMIT changed();
        launchGuarded(run(_generation), QStringLiteral("FutureCell load"));
    }

    void rebuild() override { refresh(); }

protected:
    // Loads again without a loading state in between: the shown value stays until the answer
    // replaces it; a failure keeps it beside the error. Completes when this load has ended.
    [[nodiscard]] QCoro::Task<> reloadSilently() { return run(++_generation); }

private:
    QCoro::Task<> run(quint64 generation)
    {
        QPointer<FutureCell> self(this);
        std::optional<T> result;
        std::exception_ptr failure;
        ++_running;
        try {
            // Named first: g++ 12 mishandles a co_await inside a call's arguments.
            T loaded = co_await _loader();
            result.emplace(std::move(loaded));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!stillAlive(self))
            co_return;
        --self->_running;
        if (generation < self->_floor || generation <= self->_applied || isAccountChange(failure))
            co_return;
        self->_applied = generation;
        if (result) {
            self->_value = AsyncValue<T>{false, std::move(result), std::nullopt};
        } else {
            self->_value.loading = false;
            self->_value.error = describeException(failure);
        }
        Q_EMIT self->changed();
    }

    static bool isAccountChange(const std::exception_ptr &failure)
    {
        if (!failure)
            return false;
        try {
            std::rethrow_exception(failure);
        } catch (const AccountChangedException &) {
            return true;
        } catch (...) {
        }
        return false;
    }

    Loader _loader;
    AsyncValue<T> _value;
    quint64 _generation = 0; // the last load started
    quint64 _floor = 0;      // the last refresh: older loads are superseded
    quint64 _applied = 0;    // the load whose answer is shown
    int _running = 0;        // loads started and not ended
};

template <typename T>
Provider<FutureCell<T>> futureProvider(const char *name, std::function<QCoro::Task<T>(ProviderContainer &)> load)
{
    return Provider<FutureCell<T>>(name, [load](ProviderContainer &c) {
        return std::make_unique<FutureCell<T>>([load, &c] { return load(c); });
    });
}
