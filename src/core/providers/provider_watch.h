#pragma once

#include "core/providers/state_cell.h"

#include <QPointer>

#include <functional>
#include <memory>

// Keeps `context` informed about the value of `provider`: `onChange` runs after every change of
// the value and after every invalidation (the provider is then read again at once, so a fresh
// value starts loading). Ends when `context` dies. UI thread only.
template <typename Cell>
void watchProvider(ProviderContainer &container, const Provider<Cell> &provider, QObject *context, std::function<void()> onChange)
{
    auto valueConnection = std::make_shared<QMetaObject::Connection>();
    auto attach = [&container, &provider, context, onChange, valueConnection] {
        QObject::disconnect(*valueConnection);
        *valueConnection = QObject::connect(&container.read(provider), &StateCellBase::changed, context, onChange);
    };
    attach();
    QObject::connect(&container, &ProviderContainer::invalidated, context, [&provider, attach, onChange](const ProviderBase *which) {
        if (which != &provider)
            return;
        attach();
        onChange();
    });
}
