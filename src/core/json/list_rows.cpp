/*
 * Reports rows dropped while reading a list, as unquoted debug lines of category lcApi.
 */
#include "core/json/list_rows.h"

#include "core/logging/log_categories.h"

#include <QDebug>

namespace ListRows {

void logSkipped(const QString &list, const QString &reason)
{
    qCDebug(lcApi).noquote() << QStringLiteral("Skipping an unreadable row of the %1 list: %2").arg(list, reason);
}

} // namespace ListRows
