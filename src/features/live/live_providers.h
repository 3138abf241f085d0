#pragma once

#include "core/providers/state_cell.h"

#include <QJsonObject>
#include <QList>

class LiveBroadcastRepository;
class MediaPermissions;

using LiveBroadcastsCell = FutureCell<QList<QJsonObject>>;
using LiveCreatorAnalyticsCell = FutureCell<QJsonObject>;

// Made by the composition. The repository is built once over the app's REST client and lives as
// long as the app. The active broadcasts load on first use and keep their value (or failure) until
// refreshed: the lobby refreshes them after a start, a join of an ended live, "Retry" and its
// refresh gesture; the host and viewer screens when a live ends. No timer reloads them. The
// analytics belong to the analytics screen. Both belong to the signed-in account.
extern const Provider<LiveBroadcastRepository> liveBroadcastRepositoryProvider;
extern const Provider<LiveBroadcastsCell> liveBroadcastsProvider;
extern const Provider<LiveCreatorAnalyticsCell> liveCreatorAnalyticsProvider;
// The camera and microphone a live needs, asked before one is started and again by the host page.
extern const Provider<MediaPermissions> mediaPermissionsProvider;
