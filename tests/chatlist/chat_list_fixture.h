/*
 * Builds conversation and group records for list tests, with times counted back from one fixed
 * local noon so that their order never depends on the real clock.
 */
#pragma once

#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"

#include <QDateTime>

// Small records for list tests: times are minutes before a fixed local noon.
namespace ChatListFixture {

inline QDateTime noon()
{
    return QDateTime(QDate(2026, 3, 14), QTime(12, 0));
}

inline ConversationSummary conversation(qint64 id, const QString &name, int minutesAgo, qint64 unread = 0)
{
    ConversationSummary c;
    c.id = id;
    // Conversation 5 gets user 105, so mixing up the two ids shows in a test.
    c.otherUser.id = 100 + id;
    c.otherUser.name = name;
    c.lastMessagePreview = QStringLiteral("Hello from ") + name;
    // A negative minutesAgo leaves the time unset, for a chat without a last message.
    if (minutesAgo >= 0)
        c.lastMessageAt = noon().addSecs(-60LL * minutesAgo);
    c.unreadCount = unread;
    return c;
}

inline GroupSummary group(qint64 id, const QString &name, int minutesAgo, qint64 unread = 0, bool channel = false)
{
    GroupSummary g;
    g.id = id;
    g.name = name;
    g.lastMessagePreview = QStringLiteral("News in ") + name;
    if (minutesAgo >= 0)
        g.lastMessageAt = noon().addSecs(-60LL * minutesAgo);
    g.unreadCount = unread;
    // A channel is the same record as a group and differs only in this text.
    g.type = channel ? QStringLiteral("channel") : QStringLiteral("group");
    return g;
}

} // namespace ChatListFixture
