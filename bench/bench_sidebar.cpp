// One inbox event over the sidebar of 1 000 conversations and 200 groups: the chat's entry takes
// the new message, both lists are projected from the chats and sorted, and the unread total is
// counted again.
#include "data/chats.h"
#include "features/chats/chat_list_order.h"
#include "features/chats/sidebar_inbox_bump.h"

#include <benchmark/benchmark.h>

namespace {

const QDateTime kNow(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

QList<ConversationSummary> conversations()
{
    QList<ConversationSummary> list;
    for (int i = 0; i < 1000; ++i) {
        ConversationSummary c;
        c.id = i + 1;
        c.otherUser.name = QStringLiteral("Person %1 Mensah").arg(i);
        c.lastMessagePreview = QStringLiteral("See you at the market tomorrow, number %1").arg(i);
        c.lastMessageAt = kNow.addSecs(-97LL * ((i * 7919) % 1000));
        c.unreadCount = i % 5 == 0 ? i % 13 : 0;
        c.isPinned = i % 150 == 0;
        if (i % 40 == 0)
            c.archivedAt = kNow;
        list.append(c);
    }
    return list;
}

QList<GroupSummary> groups()
{
    QList<GroupSummary> list;
    for (int i = 0; i < 200; ++i) {
        GroupSummary g;
        g.id = 20000 + i;
        g.name = QStringLiteral("Group %1 of friends").arg(i);
        g.type = i % 5 == 0 ? QStringLiteral("channel") : QStringLiteral("group");
        g.lastMessageAt = kNow.addSecs(-131LL * ((i * 104729) % 1000));
        g.unreadCount = i % 3 == 0 ? 4 : 0;
        list.append(g);
    }
    return list;
}

void inboxEvent(benchmark::State &state)
{
    Chats chats;
    for (const ConversationSummary &c : conversations())
        chats.upsert(ChatRef::conversation(c.id), c);
    for (const GroupSummary &g : groups())
        chats.upsert(ChatRef::group(g.id), g);
    qint64 next = 0;
    for (auto _ : state) {
        const qint64 id = 1 + (next++ % 1000);
        ChatEntry &entry = *chats.find(ChatRef::conversation(id));
        entry.setLastMessage(QStringLiteral("new message"), kNow.addSecs(60 + next), false, std::nullopt);
        entry.setUnread(entry.unread() + 1);
        QList<ConversationSummary> listed = chats.conversations();
        listed.removeIf([](const ConversationSummary &c) { return c.archivedAt.has_value(); });
        sortChatList(listed);
        QList<GroupSummary> listedGroups = chats.groups();
        sortChatList(listedGroups);
        benchmark::DoNotOptimize(SidebarInbox::computeUnreadTotal(listed, listedGroups));
    }
}
BENCHMARK(inboxEvent)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
