#include "features/contacts/contact_display_service.h"

const Provider<ContactDisplayService> contactDisplayServiceProvider("contactDisplayServiceProvider", [](ProviderContainer &) {
    return std::make_unique<UnloadedContactDisplayService>();
});

QString ContactDisplayService::fallbackName(const QString &fallback)
{
    const QString trimmed = fallback.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Unknown") : trimmed;
}
