#include "data/session_unread_total.h"

#include "data/chats/chat_list_source.h"
#include "data/chats/sidebar_inbox_bump.h"

SidebarUnreadTotal::SidebarUnreadTotal(const ChatListSource &lists) : StateCell<int>(0), _lists(lists)
{
    QObject::connect(&lists, &ChatListSource::changed, this, [this] { recompute(); });
    QObject::connect(&lists, &ChatListSource::conversationChanged, this, [this] { recompute(); });
    QObject::connect(&lists, &ChatListSource::groupChanged, this, [this] { recompute(); });
    recompute();
}

void SidebarUnreadTotal::recompute()
{
    const auto &conversations = _lists.conversations();
    const auto &groups = _lists.groups();
    const int total = conversations.hasValue() && groups.hasValue() ? SidebarInbox::computeUnreadTotal(*conversations.data, *groups.data) : 0;
    if (total != value())
        set(total);
}
