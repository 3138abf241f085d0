#pragma once

#include "core/providers/provider_container.h"

class DesktopNotifier;
class NotificationManager;
class NotificationNavigator;
class NotificationRealtimeLink;
class NotificationWindowProbe;

// The realtime link the desktop notifications listen on (the shared realtime connection).
extern const Provider<NotificationRealtimeLink> notificationRealtimeLinkProvider;
// What the should-notify rule asks about the main window (the root view registers its window).
extern const Provider<NotificationWindowProbe> notificationWindowProbeProvider;
// Where tapped toasts send the program (the shell installs the router's operations).
extern const Provider<NotificationNavigator> notificationNavigatorProvider;
// The desktop's toast service (the session bus's notification server; tests install a fake).
extern const Provider<DesktopNotifier> desktopNotifierProvider;
// The notification manager; sign-out invalidates it.
extern const Provider<NotificationManager> notificationManagerProvider;
