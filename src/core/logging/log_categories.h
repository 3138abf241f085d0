#pragma once

#include <QLoggingCategory>

// One logging category per area, so a run can be narrowed with QT_LOGGING_RULES
// (e.g. "corvessa.*=false;corvessa.realtime=true"). Every category prints debug lines by default.
Q_DECLARE_LOGGING_CATEGORY(lcApi)           // corvessa.api: the REST client
Q_DECLARE_LOGGING_CATEGORY(lcRealtime)      // corvessa.realtime: the realtime link and its channels
Q_DECLARE_LOGGING_CATEGORY(lcStore)         // corvessa.store: the local database
Q_DECLARE_LOGGING_CATEGORY(lcChats)         // corvessa.chats: chat data, sending and the outbox
Q_DECLARE_LOGGING_CATEGORY(lcSync)          // corvessa.sync: realtime syncs, catch-up and the bootstrap
Q_DECLARE_LOGGING_CATEGORY(lcNotifications) // corvessa.notifications: desktop notifications and toast taps
Q_DECLARE_LOGGING_CATEGORY(lcAuth)          // corvessa.auth: sign-in, session and secrets
Q_DECLARE_LOGGING_CATEGORY(lcConfig)        // corvessa.config: configuration, preferences and feature flags
Q_DECLARE_LOGGING_CATEGORY(lcConnectivity)  // corvessa.connectivity: network reachability
Q_DECLARE_LOGGING_CATEGORY(lcMedia)         // corvessa.media: video compression and media helpers
Q_DECLARE_LOGGING_CATEGORY(lcShell)         // corvessa.shell: start-up, window, tray, badge, routes, updates
Q_DECLARE_LOGGING_CATEGORY(lcCore)          // corvessa.core: guarded background work
