/*
 * Runs the installed builder anew on each build() call, and defines the provider that creates the
 * account switcher's slot with no builder in it.
 */
#include "widgets/screen_slot.h"

#include "core/logging/log_categories.h"

#include <QDebug>

QWidget *ScreenSlot::build() const
{
    if (!_builder) {
        qCDebug(lcShell).noquote() << QStringLiteral("No screen installed for ") + _name;
        return nullptr;
    }
    return _builder();
}

const Provider<ScreenSlot> accountSwitcherSlotProvider("accountSwitcherSlotProvider", [](ProviderContainer &) {
    return std::make_unique<ScreenSlot>(QStringLiteral("the account switcher"));
});
