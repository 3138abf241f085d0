#pragma once

#include "core/providers/state_cell.h"

// The unread total the sidebar shows: 0 while the conversation or group list is not loaded,
// else the sum of the positive unread counts of the non-archived conversations and of the
// groups that are not channels. The chat feature derives it from its sidebar lists; the
// composition root installs that derived value (SidebarUnreadTotal), so a container without the
// chat feature keeps a plain cell of 0.
extern const Provider<StateCell<int>> sidebarUnreadTotalProvider;
