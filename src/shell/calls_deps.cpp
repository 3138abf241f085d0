/*
 * Assembles the calls screen's dependencies. Call logs and profile are handed over as cell
 * sources, while names and feature flags go through callbacks that ask the container at each call,
 * so later changes are picked up without rebuilding the screen.
 */
#include "shell/calls_deps.h"

#include "core/async/clock.h"
#include "core/feature_flags/feature_flag_service.h"
#include "core/media/image_loader.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_watch.h"
#include "core/session/current_user_provider.h"
#include "features/calls/call_logs_provider.h"
#include "features/calls/chat_call_gateway.h"
#include "features/contacts/contact_display_service.h"
#include "shell/cell_sources.h"

CallsScreen::Deps callsScreenDeps(ProviderContainer &c)
{
    // The callbacks capture the container by reference, so it must outlive the screen. The time
    // zone, by contrast, is taken once here, and a system zone change shows only in dependencies
    // built afterwards.
    return {.logs = cellSourceOf(c, callLogsProvider),
            .calls = c.read(chatCallGatewayProvider),
            .clock = c.read(clockProvider),
            .images = &c.read(imageLoaderProvider),
            .names = [&c](const QString &fallback, qint64 userId,
                          const std::optional<QString> &phone) { return c.read(contactDisplayServiceProvider).resolve(fallback, userId, phone); },
            .zone = QTimeZone::systemTimeZone(),
            .profile = cellSourceOf(c, currentUserProvider),
            .flagEnabled = [&c](const QString &flag) { return featureEnabled(c, flag); },
            .watchFlags = [&c](QObject *context,
                               std::function<void()> onChange) { watchProvider(c, featureFlagsProvider, context, std::move(onChange)); },
            // The program has no host page yet: the section offers no "Go Live".
            .goLive = {}};
}
