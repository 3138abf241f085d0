#pragma once

#include "core/providers/state_cell.h"

class ChatListSource;

// The unread total of both sidebar lists (the chat session's chats), kept up to date as they
// change; announced only when the number itself changes. It is the value of
// sidebarUnreadTotalProvider, installed by the composition root (the badge and the rail read that
// cell from below this layer). The lists must outlive it.
class SidebarUnreadTotal : public StateCell<int> {
public:
    explicit SidebarUnreadTotal(const ChatListSource &lists);

private:
    void recompute();
    const ChatListSource &_lists;
};
