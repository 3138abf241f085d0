/*
 * Reads and changes a chat's list record without the caller needing to know whether it belongs to
 * a conversation or a group, and keeps the entries in one hash keyed by chatKeyOf(). The getters
 * and setters of an entry go through one visitor, so both summary types must name the shared
 * fields alike. Lookups hand out pointers into the hash: a later upsert() of a new chat may move
 * the entries, so look them up again after it.
 */
#include "data/chats.h"

namespace {

template <typename F>
decltype(auto) onSummary(auto &entry, F &&f)
{
    // Both alternatives must give the same return type, as std::visit requires.
    return std::visit(std::forward<F>(f), entry.summary);
}

} // namespace

qint64 ChatEntry::unread() const
{
    return onSummary(*this, [](const auto &s) { return s.unreadCount; });
}

bool ChatEntry::pinned() const
{
    return onSummary(*this, [](const auto &s) { return s.isPinned; });
}

bool ChatEntry::muted() const
{
    return onSummary(*this, [](const auto &s) { return s.isMuted; });
}

bool ChatEntry::archived() const
{
    // A group has no conversation record, so it always reads as not archived.
    return conversation() && conversation()->archivedAt.has_value();
}

QList<qint64> ChatEntry::labels() const
{
    return onSummary(*this, [](const auto &s) { return s.labelIds; });
}

std::optional<QDateTime> ChatEntry::lastMessageAt() const
{
    return onSummary(*this, [](const auto &s) { return s.lastMessageAt; });
}

std::optional<QString> ChatEntry::lastMessageOutgoingStatus() const
{
    return onSummary(*this, [](const auto &s) { return s.lastMessageOutgoingStatus; });
}

void ChatEntry::setLastMessage(const QString &preview, const QDateTime &at, bool fromMe, std::optional<QString> outgoingStatus)
{
    // Only the summary changes here; the stored `lastMessage` is the caller's to set, as
    // ChatSession::applyOutgoing() does.
    onSummary(*this, [&](auto &s) {
        s.lastMessagePreview = preview;
        s.lastMessageAt = at;
        s.lastMessageFromMe = fromMe;
        s.lastMessageOutgoingStatus = std::move(outgoingStatus);
    });
}

void ChatEntry::setOutgoingStatus(std::optional<QString> status)
{
    onSummary(*this, [&](auto &s) { s.lastMessageOutgoingStatus = std::move(status); });
}

void ChatEntry::setUnread(qint64 count)
{
    onSummary(*this, [count](auto &s) { s.unreadCount = count; });
}

bool ChatEntry::hasActivity(Activity kind) const
{
    // `expiresAt` is not compared: a lapsed member counts until its entry is removed.
    return std::any_of(activity.cbegin(), activity.cend(), [kind](const MemberActivity &member) { return member.activity == kind; });
}

const ChatEntry *Chats::find(ChatRef chat) const
{
    const auto it = _entries.constFind(chatKeyOf(chat));
    return it == _entries.cend() ? nullptr : &*it;
}

ChatEntry *Chats::find(ChatRef chat)
{
    const auto it = _entries.find(chatKeyOf(chat));
    return it == _entries.end() ? nullptr : &*it;
}

ChatEntry &Chats::upsert(ChatRef chat, const std::variant<ConversationSummary, GroupSummary> &summary, bool *added)
{
    const quint64 key = chatKeyOf(chat);
    auto it = _entries.find(key);
    // Must be read before the insertion, after which `it` no longer equals end().
    if (added)
        *added = it == _entries.end();
    // For a known chat only the summary is replaced, so its draft, manual mark, last message and
    // activity survive a new page.
    if (it == _entries.end())
        it = _entries.insert(key, ChatEntry{chat, summary, std::nullopt, false, QString(), {}});
    else
        it->summary = summary;
    return *it;
}

QList<ConversationSummary> Chats::conversations() const
{
    QList<ConversationSummary> out;
    for (const ChatEntry &entry : _entries)
        if (const ConversationSummary *c = entry.conversation())
            out.append(*c);
    return out;
}

QList<GroupSummary> Chats::groups() const
{
    QList<GroupSummary> out;
    for (const ChatEntry &entry : _entries)
        if (const GroupSummary *g = entry.group())
            out.append(*g);
    return out;
}
