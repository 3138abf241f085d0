#pragma once

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class ProviderContainer;

// Base of every observable value held by the container: watchers connect to changed().
class StateCellBase : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

// A value that rebuilds itself in place when a provider it watches changes (an async value reloads
// and keeps its data meanwhile). A watching value that is not rebuildable is replaced instead.
class Rebuildable {
public:
    virtual ~Rebuildable() = default;
    virtual void rebuild() = 0;
};

// A provider is declared once at namespace scope and identified by its address. Its factory
// runs the first time a container reads it; the value then lives as long as that container,
// unless someone invalidates the provider.
struct ProviderBase {
    const char *name;
    // Creates and destroys the value; both are made where the value type is complete, so code
    // that only reads a provider may work with a forward-declared type.
    std::function<void *(ProviderContainer &)> create;
    void (*destroy)(void *);
    // Rebuilds the value in place; none for a value that is replaced instead.
    void (*rebuild)(void *) = nullptr;
};

template <typename T>
struct Provider : ProviderBase {
    using Factory = std::function<std::unique_ptr<T>(ProviderContainer &)>;
    Provider(const char *providerName, Factory factory)
        : ProviderBase{providerName,
                       [factory = std::move(factory)](ProviderContainer &c) -> void * { return factory(c).release(); },
                       [](void *p) { delete static_cast<T *>(p); }, rebuildOf()}
    {
    }

private:
    static void (*rebuildOf())(void *)
    {
        if constexpr (std::is_base_of_v<Rebuildable, T>)
            return [](void *p) { static_cast<T *>(p)->rebuild(); };
        else
            return nullptr;
    }
};

// Holds the app-wide lazily created values (services, state cells, state holders, async values).
// Everything runs on the UI thread. Tests build their own container and override providers.
//
// A factory that watch()es another provider depends on it: when the dependency changes (a state
// cell emits changed(), or the dependency is invalidated or replaced), a rebuildable value
// rebuilds in place and any other value is replaced, and so on down its own watchers. A replaced
// value is destroyed at once, after the values that watch it, exactly as if it had been
// invalidated: whoever keeps it past invalidated() keeps a QPointer (a QObject value) or reads the
// provider again. The next read creates the new value.
class ProviderContainer : public QObject {
    Q_OBJECT
public:
    ProviderContainer() = default;
    ~ProviderContainer() override;

    // The value of `provider`, created on first read. Reading a provider from inside its own
    // factory is a cycle and throws std::logic_error.
    template <typename T>
    T &read(const Provider<T> &provider)
    {
        if (auto it = _values.find(&provider); it != _values.end())
            return *static_cast<T *>(it->second.value.get());
        return *static_cast<T *>(create(provider));
    }

    // Inside a factory: reads `dependency` and makes the provider being created depend on it.
    // Anywhere else it only reads (an async value's later loads keep the edges of its first).
    template <typename T>
    T &watch(const Provider<T> &dependency)
    {
        T &value = read(dependency);
        if (!_building.empty()) {
            StateCellBase *cell = nullptr;
            if constexpr (std::is_base_of_v<StateCellBase, T>)
                cell = &value;
            addWatch(dependency, *_building.back(), cell);
        }
        return value;
    }

    // True when the provider's value exists (was read and not invalidated since).
    [[nodiscard]] bool exists(const ProviderBase &provider) const { return _values.count(&provider) > 0; }

    // Replaces the factory of `provider` in this container; must happen before the first read.
    template <typename T>
    void overrideWith(const Provider<T> &provider, typename Provider<T>::Factory factory)
    {
        _overrides.insert_or_assign(&provider, Provider<T>(provider.name, std::move(factory)));
    }

    // Makes `provider` read as `value`, which the caller owns and keeps alive longer than this
    // container (a test's fake shared by several containers and objects built outside them).
    template <typename T>
    void overrideWithValue(const Provider<T> &provider, std::type_identity_t<T> &value)
    {
        _overrides.insert_or_assign(&provider, ProviderBase{provider.name, [&value](ProviderContainer &) -> void * { return &value; },
                                                            [](void *) {}});
    }

    // Drops the value; the next read creates a fresh one. Watchers hear invalidated(), and the
    // providers watching it rebuild.
    void invalidate(const ProviderBase &provider);

Q_SIGNALS:
    void invalidated(const ProviderBase *provider);

private:
    struct Entry {
        std::shared_ptr<void> value;
        void (*rebuild)(void *) = nullptr;
    };

    void *create(const ProviderBase &provider);
    void addWatch(const ProviderBase &dependency, const ProviderBase &dependent, StateCellBase *cell);
    // Rebuilds or replaces every existing value that watches `dependency`.
    void dependencyChanged(const ProviderBase &dependency);
    void forgetConnection(const ProviderBase &provider);

    std::unordered_map<const ProviderBase *, Entry> _values;
    std::unordered_map<const ProviderBase *, ProviderBase> _overrides;
    std::unordered_set<const ProviderBase *> _creating;
    std::vector<const ProviderBase *> _building; // factories running, innermost last
    // Every value that exists, oldest first (the order they are destroyed in, newest first).
    std::vector<std::shared_ptr<void>> _order;
    std::unordered_map<const ProviderBase *, std::unordered_set<const ProviderBase *>> _watchers;
    QHash<const ProviderBase *, QMetaObject::Connection> _cellConnections;
};
