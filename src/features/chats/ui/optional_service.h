#pragma once

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "core/providers/provider_container.h"

#include <QDebug>

// Reads a service a chat screen can live without: a container that cannot make it (a screen test
// without a realtime link or a database) gives none, with one debug line.
template <typename T>
T *tryRead(ProviderContainer &container, const Provider<T> &provider)
{
    try {
        return &container.read(provider);
    } catch (...) {
        qCDebug(lcChats).noquote() << QString::fromLatin1(provider.name) + QStringLiteral(" unavailable to a chat screen: ") +
                                          describeException(std::current_exception());
        return nullptr;
    }
}
