#include "shell/live_deps.h"

#include "core/session/current_user_provider.h"
#include "features/live/live_broadcast_repository.h"
#include "features/live/live_providers.h"
#include "shell/cell_sources.h"

LiveBroadcastScreen::Deps liveBroadcastScreenDeps(ProviderContainer &c)
{
    CellSource<LiveBroadcastsCell> broadcasts = cellSourceOf(c, liveBroadcastsProvider);
    // A reload keeps the cards on screen until the answer replaces them.
    broadcasts.reload = [&c] { c.read(liveBroadcastsProvider).refresh(); };
    // The host and viewer pages are not part of the program yet: the lobby lists the lives and
    // offers neither "Go Live" nor "Watch" until they are handed over here.
    return {.repository = c.read(liveBroadcastRepositoryProvider),
            .broadcasts = std::move(broadcasts),
            .profile = cellSourceOf(c, currentUserProvider),
            .openHost = {},
            .openViewer = {}};
}
