/*
 * Turns one provider of a container into three callbacks: read its cell, invalidate it, and hear
 * when it was replaced. The callbacks keep references to both arguments, so the container and the
 * provider must outlive the source.
 */
#pragma once

#include "core/providers/cell_source.h"
#include "core/providers/provider_container.h"

// The source of a cell the container holds: an invalidation of `provider` is its replacement.
template <typename Cell>
CellSource<Cell> cellSourceOf(ProviderContainer &container, const Provider<Cell> &provider)
{
    return {.current = [&container, &provider]() -> Cell & { return container.read(provider); },
            .reload = [&container, &provider] { container.invalidate(provider); },
            .onReplaced =
                [&container, &provider](QObject *context, std::function<void()> onReplaced) {
                    QObject::connect(&container, &ProviderContainer::invalidated, context,
                                     [&provider, onReplaced = std::move(onReplaced)](const ProviderBase *which) {
                                         // The signal reports whichever provider was invalidated,
                                         // so the address tells this one apart.
                                         if (which == &provider)
                                             onReplaced();
                                     });
                }};
}
