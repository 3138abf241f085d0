/*
 * Passes usage actions to the installed recorder, drops them when there is none, and logs a
 * recorder's exception instead of letting it out.
 */
#include "core/analytics/usage_actions.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"

#include <QDebug>

void UsageActions::record(const QString &action, const QString &feature, const QJsonObject &properties) const
{
    // An empty std::function would throw when called, logging each dropped action.
    if (!_recorder)
        return;
    // Reporting is a side matter: it never fails the action it reports.
    try {
        _recorder(action, feature, properties);
    } catch (...) {
        qCDebug(lcCore).noquote() << QStringLiteral("Usage action %1: ").arg(action) + describeException(std::current_exception());
    }
}

const Provider<UsageActions> usageActionsProvider("usageActionsProvider", [](ProviderContainer &) { return std::make_unique<UsageActions>(); });
