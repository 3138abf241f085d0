#pragma once

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/providers/provider_container.h"
#include "core/session/next_emission.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

// Base of every observable value held by the container: watchers connect to changed().
class StateCellBase : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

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

// A future provider's value: runs its load at creation and again on refresh(). Answers of a load
// overtaken by a newer one are dropped.
template <typename T>
class FutureCell : public StateCellBase {
public:
    using Loader = std::function<QCoro::Task<T>()>;
    explicit FutureCell(Loader loader) : _loader(std::move(loader)) { refresh(); }

    [[nodiscard]] const AsyncValue<T> &value() const { return _value; }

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
        co_return *self->_value.data;
    }

    void refresh()
    {
        _value.loading = true;
        Q_EMIT changed();
        launchGuarded(run(++_generation), QStringLiteral("FutureCell load"));
    }

private:
    QCoro::Task<> run(quint64 generation)
    {
        QPointer<FutureCell> self(this);
        try {
            T result = co_await _loader();
            if (!stillAlive(self) || generation != _generation)
                co_return;
            _value = AsyncValue<T>{false, std::move(result), std::nullopt};
        } catch (...) {
            if (!stillAlive(self) || generation != _generation)
                co_return;
            _value.loading = false;
            _value.error = describeException(std::current_exception());
        }
        Q_EMIT changed();
    }

    Loader _loader;
    AsyncValue<T> _value;
    quint64 _generation = 0;
};

template <typename T>
Provider<FutureCell<T>> futureProvider(const char *name, std::function<QCoro::Task<T>(ProviderContainer &)> load)
{
    return Provider<FutureCell<T>>(name, [load](ProviderContainer &c) {
        return std::make_unique<FutureCell<T>>([load, &c] { return load(c); });
    });
}
