/*
 * Gathers the chats a post can be shared to by mapping conversations and groups onto one target
 * type, sorting them together and cutting the list. Conversations are appended before groups, and
 * the stable sort keeps that order wherever times tie or are missing.
 */
#include "features/world_feed/world_share_targets.h"

#include "features/world_feed/world_post.h"

#include <algorithm>

namespace {

std::optional<QString> shareTargetAvatar(const QString &baseUrl, const std::optional<QString> &raw)
{
    if (!raw || raw->isEmpty())
        return std::nullopt;
    return WorldPost::resolveStoragePath(baseUrl, *raw);
}

} // namespace

QList<WorldFeedShareTarget> WorldFeedShareTarget::mergeAndRank(const QString &baseUrl, const QList<ConversationSummary> &conversations,
                                                               const QList<GroupSummary> &groups)
{
    QList<WorldFeedShareTarget> targets;
    for (const ConversationSummary &conversation : conversations)
        if (!conversation.archivedAt)
            targets.append({false, conversation.id, conversation.otherUser.name, shareTargetAvatar(baseUrl, conversation.otherUser.avatarUrl),
                            conversation.lastMessageAt});
    for (const GroupSummary &group : groups)
        targets.append({true, group.id, group.name, shareTargetAvatar(baseUrl, group.avatarUrl), group.lastMessageAt});
    std::stable_sort(targets.begin(), targets.end(), [](const WorldFeedShareTarget &a, const WorldFeedShareTarget &b) {
        if (a.lastActivityAt && b.lastActivityAt)
            return *a.lastActivityAt > *b.lastActivityAt;
        // Two targets without a time compare false both ways and so count as equal, which keeps
        // this a valid strict ordering for the sort.
        return a.lastActivityAt.has_value() && !b.lastActivityAt.has_value();
    });
    // The cut follows the sort, so of 20 chats the 4 lowest ranked go. Without the check, resize
    // would pad a shorter list with blank targets.
    if (targets.size() > kMaxTargets)
        targets.resize(kMaxTargets);
    return targets;
}
