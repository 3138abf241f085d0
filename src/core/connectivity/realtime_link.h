#pragma once

#include "core/providers/state_cell.h"

// The realtime link as the window tells it: up, being brought up (an attempt runs or a
// reconnect waits), or down (signed out, or waiting for the network).
enum class RealtimeLink { Down, Connecting, Up };

// The link's last state, kept by the realtime service once that exists; down before.
extern const Provider<StateCell<RealtimeLink>> realtimeLinkProvider;

// What the window says of the program's connection.
enum class ConnectionStatus {
    Online,
    // The network is up and the realtime link is being brought back.
    Connecting,
    // No network.
    Offline,
};

// The network's online flag first, then the realtime link.
[[nodiscard]] ConnectionStatus connectionStatus(bool online, RealtimeLink link);
// The same for the program's network flag and link (composed in src/app).
[[nodiscard]] ConnectionStatus connectionStatus(ProviderContainer &container);
