#pragma once

#include "core/providers/provider_container.h"

#include <QString>

// The invitation "Invite to Corvessa" hands to the share service.
namespace Invitation {
inline const QString kSubject = QStringLiteral("Invitation to Corvessa");
// The invitation, pointing at the service's public web address.
[[nodiscard]] QString text(const QString &publicWebUrl);
} // namespace Invitation

// The service's public web address (".env" PUBLIC_WEB_URL; "https://corvessa.com" when unset).
extern const Provider<QString> publicWebUrlProvider;
