/*
 * Selects and orders the chats of the sidebar list. The filter key is turned into a Rule, the rule
 * and the lower-cased query are tested against each conversation and group, and apply sorts what
 * remains by place. keeps and placeOf answer for a single chat with the same helpers, so an update
 * of one row agrees with a full run. Results refer to chats by list and index, and so hold only as
 * long as the input lists are unchanged.
 */
#include "features/chats/chat_list_filter.h"

#include <algorithm>

namespace ChatListFilter {

namespace {

// The needle must already be lower-cased, as only the text is lowered here. A missing text reads
// as empty.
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

// ruleFor fills these fields by position, so a new or moved field means changing each of its
// initializers.
struct Rule {
    bool conversations = false;
    bool archived = false;    // conversations with an archived time instead of those without
    bool groups = false;
    bool channels = false;    // channels instead of the other groups
    bool unreadOnly = false;
    std::optional<qint64> label;
};

// None means that nothing can match, as for "label-x". A key not known here, kBroadcast among
// them, gets the last rule and behaves like kAll.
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

} // namespace

// A group without a type counts as an ordinary group.
bool isChannel(const GroupSummary &group)
{
    return group.type && *group.type == QLatin1String("channel");
}

std::optional<qint64> labelIdOf(const QString &filterKey)
{
    if (!filterKey.startsWith(kLabelPrefix))
        return std::nullopt;
    bool ok = false;
    // "label-12" gives 12; "label-" alone fails to parse and gives none.
    const qint64 id = QStringView(filterKey).mid(kLabelPrefix.size()).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

namespace {

// Whether the rule keeps a chat; `needle` is the query lower-cased.
bool ruleKeeps(const Inputs &in, const Rule &rule, const QString &needle, const ConversationSummary &c)
{
    // The archived test works both ways: the archive rule demands an archived time and the other
    // rules forbid one. Under the unread rule a manual mark is enough, even with a count of 0.
    return rule.conversations && !in.hiddenConversationIds.contains(c.id) && c.archivedAt.has_value() == rule.archived &&
           (needle.isEmpty() || conversationMatches(c, needle)) && (!rule.unreadOnly || c.unreadCount >= 1 || in.markers.hasConversation(c.id)) &&
           (!rule.label || c.labelIds.contains(*rule.label));
}

bool ruleKeeps(const Inputs &in, const Rule &rule, const QString &needle, const GroupSummary &g)
{
    // Channels pass only under the channels rule. The all, unread and label rules leave channels
    // false, so a channel is missing there even when it is unread or carries the label.
    return rule.groups && isChannel(g) == rule.channels && (needle.isEmpty() || groupMatches(g, needle)) &&
           (!rule.unreadOnly || g.unreadCount >= 1 || in.markers.hasGroup(g.id)) && (!rule.label || g.labelIds.contains(*rule.label));
}

} // namespace

// The index must lie within the list that isGroup selects, since at does not accept others.
bool keeps(const Inputs &in, ChatListRef chat)
{
    const std::optional<Rule> rule = ruleFor(in.filterKey);
    if (!rule)
        return false;
    const QString needle = in.query.toLower();
    return chat.isGroup ? ruleKeeps(in, *rule, needle, in.groups.at(chat.index))
                        : ruleKeeps(in, *rule, needle, in.conversations.at(chat.index));
}

ChatListPlace placeOf(const Inputs &in, ChatListRef chat)
{
    return chat.isGroup ? chatListPlaceOf(in.groups.at(chat.index), true, chat.index)
                        : chatListPlaceOf(in.conversations.at(chat.index), false, chat.index);
}

QList<ChatListRef> apply(const Inputs &in)
{
    const std::optional<Rule> rule = ruleFor(in.filterKey);
    if (!rule)
        return {};
    const QString needle = in.query.toLower();
    // The place is worked out once per chat and kept beside it, not anew for each comparison of
    // the sort.
    struct Kept {
        ChatListRef chat;
        ChatListPlace place;
    };
    QList<Kept> kept;
    kept.reserve(in.conversations.size() + in.groups.size());
    for (int i = 0; i < in.conversations.size(); ++i)
        if (ruleKeeps(in, *rule, needle, in.conversations.at(i)))
            kept.append({{false, i}, placeOf(in, {false, i})});
    for (int i = 0; i < in.groups.size(); ++i)
        if (ruleKeeps(in, *rule, needle, in.groups.at(i)))
            kept.append({{true, i}, placeOf(in, {true, i})});
    // std::sort keeps no order between equal elements, so the conversations-first order of
    // appending settles nothing; comesBefore alone decides, and it must be a strict ordering.
    std::sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) { return a.place.comesBefore(b.place); });
    QList<ChatListRef> sorted;
    sorted.reserve(kept.size());
    for (const Kept &k : kept)
        sorted.append(k.chat);
    return sorted;
}

// The pill is tested before the query: a search without hits under Unread still says "No unread
// conversations". "No results found" is left for keys such as kAll.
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

// Sums messages, not chats: conversations with 3 and 2 unread, an archived one with 4 and a
// channel with 7 give 5.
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
