#include "features/chats/chat_list_filter.h"

#include <algorithm>
#include <numeric>

namespace ChatListFilter {

namespace {

bool containsLower(const std::optional<QString> &text, const QString &needle)
{
    return text.value_or(QString()).toLower().contains(needle);
}

bool conversationMatches(const ConversationSummary &c, const QString &needle)
{
    return c.otherUser.name.toLower().contains(needle) || containsLower(c.otherUser.phone, needle) ||
           containsLower(c.lastMessagePreview, needle);
}

bool groupMatches(const GroupSummary &g, const QString &needle)
{
    return g.name.toLower().contains(needle) || containsLower(g.lastMessagePreview, needle);
}

struct Rule {
    bool conversations = false;
    bool archived = false;    // conversations with an archived time instead of those without
    bool groups = false;
    bool channels = false;    // channels instead of the other groups
    bool unreadOnly = false;
    std::optional<qint64> label;
};

std::optional<Rule> ruleFor(const QString &key)
{
    if (key == kUnread)
        return Rule{true, false, true, false, true, {}};
    if (key == kGroups)
        return Rule{false, false, true, false, false, {}};
    if (key == kChannels)
        return Rule{false, false, true, true, false, {}};
    if (key == kArchived)
        return Rule{true, true, false, false, false, {}};
    if (key.startsWith(kLabelPrefix)) {
        const auto label = labelIdOf(key);
        if (!label)
            return std::nullopt;
        return Rule{true, false, true, false, false, label};
    }
    return Rule{true, false, true, false, false, {}};
}

// Entries without a last message count as the start of 1970 in local time.
qint64 sortTime(const std::optional<QDateTime> &at)
{
    static const qint64 localEpoch = QDateTime(QDate(1970, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
    return at && at->isValid() ? at->toMSecsSinceEpoch() : localEpoch;
}

} // namespace

bool isChannel(const GroupSummary &group)
{
    return group.type && *group.type == QLatin1String("channel");
}

std::optional<qint64> labelIdOf(const QString &filterKey)
{
    if (!filterKey.startsWith(kLabelPrefix))
        return std::nullopt;
    bool ok = false;
    const qint64 id = QStringView(filterKey).mid(kLabelPrefix.size()).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

QList<ChatListRef> apply(const Inputs &in)
{
    const std::optional<Rule> rule = ruleFor(in.filterKey);
    if (!rule)
        return {};
    const QString needle = in.query.toLower();
    QList<ChatListRef> kept;
    struct Key {
        bool pinned;
        qint64 at;
    };
    QList<Key> keys;
    kept.reserve(in.conversations.size() + in.groups.size());
    keys.reserve(kept.capacity());
    if (rule->conversations) {
        for (int i = 0; i < in.conversations.size(); ++i) {
            const ConversationSummary &c = in.conversations.at(i);
            if (in.hiddenConversationIds.contains(c.id) || c.archivedAt.has_value() != rule->archived)
                continue;
            if (!needle.isEmpty() && !conversationMatches(c, needle))
                continue;
            if (rule->unreadOnly && c.unreadCount < 1 && !in.markers.hasConversation(c.id))
                continue;
            if (rule->label && !c.labelIds.contains(*rule->label))
                continue;
            kept.append({false, i});
            keys.append({c.isPinned, sortTime(c.lastMessageAt)});
        }
    }
    if (rule->groups) {
        for (int i = 0; i < in.groups.size(); ++i) {
            const GroupSummary &g = in.groups.at(i);
            if (isChannel(g) != rule->channels)
                continue;
            if (!needle.isEmpty() && !groupMatches(g, needle))
                continue;
            if (rule->unreadOnly && g.unreadCount < 1 && !in.markers.hasGroup(g.id))
                continue;
            if (rule->label && !g.labelIds.contains(*rule->label))
                continue;
            kept.append({true, i});
            keys.append({g.isPinned, sortTime(g.lastMessageAt)});
        }
    }
    QList<int> order(kept.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
        if (keys[a].pinned != keys[b].pinned)
            return keys[a].pinned;
        return keys[a].at > keys[b].at;
    });
    QList<ChatListRef> sorted;
    sorted.reserve(kept.size());
    for (int i : order)
        sorted.append(kept[i]);
    return sorted;
}

QString emptyMessage(const QString &filterKey, const QString &query)
{
    if (filterKey == kUnread)
        return QStringLiteral("No unread conversations");
    if (filterKey == kGroups)
        return QStringLiteral("No groups");
    if (filterKey == kChannels)
        return QStringLiteral("No channels");
    if (filterKey == kArchived)
        return QStringLiteral("No archived conversations");
    if (filterKey.startsWith(kLabelPrefix))
        return QStringLiteral("No conversations match this filter");
    if (!query.isEmpty())
        return QStringLiteral("No results found");
    return QStringLiteral("No conversations yet");
}

qint64 unreadPillCount(const QList<ConversationSummary> &conversations, const QList<GroupSummary> &groups)
{
    qint64 total = 0;
    for (const ConversationSummary &c : conversations)
        if (!c.archivedAt && c.unreadCount > 0)
            total += c.unreadCount;
    for (const GroupSummary &g : groups)
        if (!isChannel(g) && g.unreadCount > 0)
            total += g.unreadCount;
    return total;
}

} // namespace ChatListFilter
