#include "core/providers/provider_container.h"

#include <algorithm>

namespace {
ProviderContainer *g_app = nullptr;
}

ProviderContainer::~ProviderContainer()
{
    // Later values may hold references to earlier ones: destroy newest first.
    for (auto it = _order.rbegin(); it != _order.rend(); ++it)
        _values.erase(*it);
}

void ProviderContainer::invalidate(const ProviderBase &provider)
{
    if (_values.erase(&provider) == 0)
        return;
    _order.erase(std::remove(_order.begin(), _order.end(), &provider), _order.end());
    Q_EMIT invalidated(&provider);
}

ProviderContainer &ProviderContainer::app()
{
    static ProviderContainer fallback;
    return g_app ? *g_app : fallback;
}

void ProviderContainer::setApp(ProviderContainer *container)
{
    g_app = container;
}
