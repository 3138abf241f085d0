#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class ProviderContainer;

// A provider is declared once at namespace scope and identified by its address. Its factory
// runs the first time a container reads it; the value then lives as long as that container,
// unless someone invalidates the provider.
struct ProviderBase {
    const char *name;
    // Creates and destroys the value; both are made where the value type is complete, so code
    // that only reads a provider may work with a forward-declared type.
    std::function<void *(ProviderContainer &)> create;
    void (*destroy)(void *);
};

template <typename T>
struct Provider : ProviderBase {
    using Factory = std::function<std::unique_ptr<T>(ProviderContainer &)>;
    Provider(const char *providerName, Factory factory)
        : ProviderBase{providerName,
                       [factory = std::move(factory)](ProviderContainer &c) -> void * { return factory(c).release(); },
                       [](void *p) { delete static_cast<T *>(p); }}
    {
    }
};

// Holds the app-wide lazily created values (services, state cells, state holders, async values).
// Everything runs on the UI thread. Tests build their own container and override providers.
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
            return *static_cast<T *>(it->second.get());
        if (!_creating.insert(&provider).second)
            throw std::logic_error(std::string("provider cycle at ") + provider.name);
        auto ov = _overrides.find(&provider);
        const ProviderBase &source = ov != _overrides.end() ? ov->second : static_cast<const ProviderBase &>(provider);
        void *created = nullptr;
        try {
            created = source.create(*this);
        } catch (...) {
            _creating.erase(&provider);
            throw;
        }
        _creating.erase(&provider);
        _values.emplace(&provider, std::shared_ptr<void>(created, source.destroy));
        _order.push_back(&provider);
        return *static_cast<T *>(created);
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

    // Drops the value; the next read creates a fresh one. Watchers hear invalidated().
    void invalidate(const ProviderBase &provider);

    // The container the running program lives in (set by main; tests may set their own).
    static ProviderContainer &app();
    static void setApp(ProviderContainer *container);

Q_SIGNALS:
    void invalidated(const ProviderBase *provider);

private:
    std::unordered_map<const ProviderBase *, std::shared_ptr<void>> _values;
    std::unordered_map<const ProviderBase *, ProviderBase> _overrides;
    std::unordered_set<const ProviderBase *> _creating;
    std::vector<const ProviderBase *> _order;
};
