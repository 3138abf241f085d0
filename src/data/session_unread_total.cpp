#include "data/session_unread_total.h"

#include "data/chats/chat_list_source.h"
#include "data/chats/sidebar_inbox_bump.h"

SidebarUnreadTotal::SidebarUnreadTotal(ProviderContainer &container) : StateCell<int>(0), _container(container)
{
    const ChatListSource &lists = container.read(chatListSourceProvider);
    QObject::connect(&lists, &ChatListSource::changed, this, [this] { recompute(); });
    QObject::connect(&lists, &ChatListSource::conversationChanged, this, [this] { recompute(); });
    QObject::connect(&lists, &ChatListSource::groupChanged, this, [this] { recompute(); });
    recompute();
}

void SidebarUnreadTotal::recompute()
{
    const ChatListSource &lists = _container.read(chatListSourceProvider);
    const auto &conversations = lists.conversations();
    const auto &groups = lists.groups();
    const int total = conversations.hasValue() && groups.hasValue() ? SidebarInbox::computeUnreadTotal(*conversations.data, *groups.data) : 0;
    if (total != value())
        set(total);
}
