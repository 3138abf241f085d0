#pragma once

// The chat lists the list benches sign in with (1 000 conversations, a few pinned or archived,
// and 200 groups and channels) and the sidebar as the list source keeps it from a chat session:
// a changed chat's record goes to its place in its list and the model moves that one row.
#include "core/async/clock.h"
#include "data/chat_session.h"
#include "data/chats/chat_list_order.h"
#include "data/chats/sidebar_inbox_bump.h"
#include "features/chats/ui/chat_list_model.h"

#include <benchmark/benchmark.h>

namespace BenchChats {

inline const QDateTime kNow(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

inline QList<ConversationSummary> conversations()
{
    QList<ConversationSummary> list;
    for (int i = 0; i < 1000; ++i) {
        ConversationSummary c;
        c.id = i + 1;
        c.otherUser.id = 5000 + i;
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

inline QList<GroupSummary> groups()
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

// The sidebar's model over the session's chats, counting the rows it moves and repaints.
class SidebarRows {
public:
    SidebarRows(ChatSession &session, Clock &clock) : _session(session), model(clock)
    {
        listed = session.chats().conversations();
        listed.removeIf([](const ConversationSummary &c) { return c.archivedAt.has_value(); });
        sortChatList(listed);
        listedGroups = session.chats().groups();
        sortChatList(listedGroups);
        model.setLists(listed, listedGroups);
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, [this] { ++moves; });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [this] { ++repaints; });
    }

    // The list source's part: the chat's record to its place, then its row.
    void placeRows()
    {
        QObject::connect(&_session.changes(), &ChatChanges::chatChanged, &model, [this](ChatRef chat) {
            const ChatEntry &entry = *_session.chats().find(chat);
            if (const ConversationSummary *c = entry.conversation()) {
                placeInChatList(listed, *c, !c->archivedAt.has_value());
                model.updateChat(*c);
            } else {
                placeInChatList(listedGroups, *entry.group(), true);
                model.updateChat(*entry.group());
            }
            benchmark::DoNotOptimize(SidebarInbox::computeUnreadTotal(listed, listedGroups));
        });
    }

    // The unarchived conversations, lowest row first: each push moves its row the furthest.
    [[nodiscard]] QList<qint64> quietestFirst() const
    {
        QList<qint64> ids;
        for (auto it = listed.crbegin(); it != listed.crend(); ++it)
            if (!it->isPinned)
                ids.append(it->id);
        return ids;
    }

private:
    ChatSession &_session;

public:
    QList<ConversationSummary> listed;
    QList<GroupSummary> listedGroups;
    ChatListModel model;
    int moves = 0;
    int repaints = 0;
};

} // namespace BenchChats
