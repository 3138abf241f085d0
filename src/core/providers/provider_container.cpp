/*
 * Creates values on first read, records which provider watches which, and carries changes down
 * those edges. While a factory runs, its provider is on top of a stack, which is how a watch knows
 * whose dependency to record. A cell's signal and an invalidation both end in dependencyChanged(),
 * which rebuilds a dependent in place or invalidates it, and so recurses down the graph.
 */
#include "core/providers/provider_container.h"

#include <algorithm>

ProviderContainer::~ProviderContainer()
{
    for (const QMetaObject::Connection &c : std::as_const(_cellConnections))
        disconnect(c);
    // Destroys nothing yet, because _order still shares ownership of each value.
    _values.clear();
    // Later values may hold references to earlier ones: destroy newest first.
    while (!_order.empty())
        _order.pop_back();
}

void *ProviderContainer::create(const ProviderBase &provider)
{
    // If A's factory reads B and B's reads A, the second insert of A fails here.
    if (!_creating.insert(&provider).second)
        throw std::logic_error(std::string("provider cycle at ") + provider.name);
    auto ov = _overrides.find(&provider);
    // An override supplies only the functions; the maps stay keyed by the original provider's
    // address.
    const ProviderBase &source = ov != _overrides.end() ? ov->second : provider;
    void *created = nullptr;
    _building.push_back(&provider);
    try {
        created = source.create(*this);
    } catch (...) {
        _building.pop_back();
        _creating.erase(&provider);
        throw;
    }
    _building.pop_back();
    _creating.erase(&provider);
    std::shared_ptr<void> value(created, source.destroy);
    _values.insert_or_assign(&provider, Entry{value, source.rebuild});
    // Appended after the factory returns, so whatever it read comes earlier: if A reads B, the
    // order is B, A and A is destroyed first.
    _order.push_back(std::move(value));
    return created;
}

void ProviderContainer::addWatch(const ProviderBase &dependency, const ProviderBase &dependent, StateCellBase *cell)
{
    _watchers[&dependency].insert(&dependent);
    // One connection per dependency serves all its watchers.
    if (cell && !_cellConnections.contains(&dependency)) {
        const ProviderBase *key = &dependency;
        _cellConnections.insert(key, connect(cell, &StateCellBase::changed, this, [this, key] { dependencyChanged(*key); }));
    }
}

void ProviderContainer::forgetConnection(const ProviderBase &provider)
{
    if (const auto it = _cellConnections.constFind(&provider); it != _cellConnections.constEnd()) {
        disconnect(*it);
        _cellConnections.erase(it);
    }
}

void ProviderContainer::dependencyChanged(const ProviderBase &dependency)
{
    const auto watchers = _watchers.find(&dependency);
    if (watchers == _watchers.end())
        return;
    // Copied because a rebuild or a listener may run factories that add watchers to this set.
    const std::unordered_set<const ProviderBase *> dependents = watchers->second;
    for (const ProviderBase *dependent : dependents) {
        const auto it = _values.find(dependent);
        if (it == _values.end())
            continue;
        if (it->second.rebuild) {
            // Rebuilt in place; its own changed() reaches its watchers.
            it->second.rebuild(it->second.value.get());
            continue;
        }
        // Replaced: dropped like an invalidated value, so it is destroyed after its own watchers.
        invalidate(*dependent);
    }
}

void ProviderContainer::invalidate(const ProviderBase &provider)
{
    const auto it = _values.find(&provider);
    if (it == _values.end())
        return;
    // Keeps the value alive until this function returns, after its watchers have been dropped.
    const std::shared_ptr<void> value = it->second.value;
    // Erased before the signal, so a listener that reads the provider again gets a new value.
    _values.erase(it);
    forgetConnection(provider);
    _order.erase(std::remove(_order.begin(), _order.end(), value), _order.end());
    Q_EMIT invalidated(&provider);
    dependencyChanged(provider);
}

