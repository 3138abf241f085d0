#pragma once

#include "core/providers/provider_container.h"

#include <QString>

#include <optional>

// Names the user saved for people, as the chat screens show them instead of the names people
// gave themselves. `resolve` answers from memory; until the saved names are loaded (`isReady()`
// false) it gives the fallback. UI thread only.
class ContactDisplayService {
public:
    virtual ~ContactDisplayService() = default;

    // True once the saved names are loaded.
    [[nodiscard]] virtual bool isReady() const = 0;

    // When ready: the name saved for `userId` (when above 0), else the name saved for the first
    // number that matches `phone`. Otherwise, and when nothing is saved, `fallback` trimmed,
    // "Unknown" when that is empty.
    [[nodiscard]] virtual QString resolve(const QString &fallback, qint64 userId, const std::optional<QString> &phone = std::nullopt) const = 0;

    // `fallback` trimmed, or "Unknown" when nothing is left.
    [[nodiscard]] static QString fallbackName(const QString &fallback);
};

// Knows no saved names and never becomes ready: what the program reads until the contact
// directory fills the names in.
class UnloadedContactDisplayService final : public ContactDisplayService {
public:
    [[nodiscard]] bool isReady() const override { return false; }
    [[nodiscard]] QString resolve(const QString &fallback, qint64, const std::optional<QString> &) const override
    {
        return fallbackName(fallback);
    }
};

extern const Provider<ContactDisplayService> contactDisplayServiceProvider;
