// One inbox event over the sidebar of 1 000 conversations and 200 groups: the patch map written
// anew (as every write publishes a copy), both lists merged with their patches and overrides and
// sorted, and the unread total counted again. Fifty chats already carry a patch, as after a busy
// hour.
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
    const QList<ConversationSummary> fetchedConversations = conversations();
    const QList<GroupSummary> fetchedGroups = groups();
    SidebarPatchMap patches;
    for (int i = 0; i < 50; ++i)
        patches.insert(i * 20 + 1, {QStringLiteral("earlier %1").arg(i), kNow.addSecs(-i), false, std::nullopt});
    const SidebarUnreadOverrides overrides{{7, 0}, {20003, 0}};
    qint64 next = 0;
    for (auto _ : state) {
        const qint64 id = 1 + (next++ % 1000);
        SidebarPatchMap written = patches;
        written.insert(id, {QStringLiteral("new message"), kNow.addSecs(60), false, std::nullopt});
        const QList<ConversationSummary> merged = SidebarInbox::mergeConversationPatches(fetchedConversations, written, overrides);
        const QList<GroupSummary> mergedGroups = SidebarInbox::mergeGroupPatches(fetchedGroups, {}, overrides);
        benchmark::DoNotOptimize(SidebarInbox::computeUnreadTotal(merged, mergedGroups));
    }
}
BENCHMARK(inboxEvent)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
