#pragma once

#include "core/models/group_summary.h"

#include <functional>

class ChatRepository;
class Clock;
class FilePicker;
class GroupInfoProvider;

// What the group administration screens work with, handed over by the composition. Every
// reference outlives the screens.
struct GroupAdminDeps {
    ChatRepository &chats;
    FilePicker &filePicker;
    // The search debounce runs on it.
    Clock &clock;
    // After a created group was cached: puts it in the sidebar at once, re-fetches the group list
    // quietly, opens it in the main pane and goes to the chats section.
    std::function<void(const GroupSummary &)> showCreatedGroup;
    // The information of each group; the edit page reads it fresh and refreshes it after a save.
    GroupInfoProvider *info = nullptr;
    // The group list fetches itself again quietly (a renamed group shows its new name).
    std::function<void()> refreshGroupList;
};
