#pragma once

#include "core/providers/state_cell.h"

// The unread total the sidebar shows: 0 while the conversation or group list is not loaded,
// else the sum of the positive unread counts of the non-archived conversations and of the
// groups that are not channels. The sidebar lists write it whenever they change.
extern const Provider<StateCell<int>> sidebarUnreadTotalProvider;
