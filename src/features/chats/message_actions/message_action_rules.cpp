#include "features/chats/message_actions/message_action_rules.h"

#include "data/chats/conversation_message_list.h"

#include <QSet>

namespace MessageActionRules {

QList<Reaction> toggledReactions(const QList<Reaction> &reactions, qint64 userId, const QString &emoji)
{
    QList<Reaction> out = reactions;
    const Reaction mine{userId, emoji};
    if (const qsizetype same = out.indexOf(mine); same >= 0) {
        out.removeAt(same);
        return out;
    }
    out.removeIf([userId](const Reaction &r) { return r.userId == userId; });
    out.append(mine);
    return out;
}

bool offersDeleteForEveryone(const Message &message, std::optional<qint64> currentUserId, const QDateTime &now)
{
    if (!currentUserId || message.senderId != *currentUserId || Message::isCallMessage(message))
        return false;
    const qint64 seconds = std::max<qint64>(message.createdAt.dateTime.secsTo(now), 0);
    // Whole hours, truncated toward zero: anything under 3600 s, and the future, is hour 0.
    return seconds / 3600 == 0;
}

bool isUnsentEntry(const Message &message)
{
    return ConversationMessageList::isUnsent(message);
}

qsizetype indexOfId(const QList<Message> &messages, qint64 id)
{
    for (qsizetype i = 0; i < messages.size(); ++i)
        if (messages[i].id == id)
            return i;
    return -1;
}

QList<qint64> toggledSelection(const QList<Message> &messages, const Message &message, QList<qint64> selected)
{
    if (selected.removeOne(message.id))
        return selected;
    if (Message::isCallMessage(message)) {
        if (selected.isEmpty())
            selected.append(message.id);
        return selected;
    }
    QSet<qint64> calls;
    for (const Message &m : messages)
        if (Message::isCallMessage(m))
            calls.insert(m.id);
    selected.removeIf([&calls](qint64 id) { return calls.contains(id); });
    selected.append(message.id);
    return selected;
}

bool showsSelectionChrome(const Message &message, const QSet<qint64> &selected, bool selectionMode)
{
    if (message.isSystem)
        return false;
    if (!Message::isCallMessage(message) || !selectionMode)
        return true;
    return selected.isEmpty() || (selected.size() == 1 && selected.contains(message.id));
}

QList<Message> selectedMessages(const QList<Message> &messages, const QList<qint64> &selected)
{
    const QSet<qint64> ids(selected.begin(), selected.end());
    QList<Message> out;
    for (const Message &m : messages)
        if (ids.contains(m.id))
            out.append(m);
    return out;
}

bool selectionIsCallOnly(const QList<Message> &messages, const QList<qint64> &selected)
{
    const QList<Message> chosen = selectedMessages(messages, selected);
    if (chosen.isEmpty())
        return false;
    return std::all_of(chosen.begin(), chosen.end(), [](const Message &m) { return Message::isCallMessage(m); });
}

} // namespace MessageActionRules
