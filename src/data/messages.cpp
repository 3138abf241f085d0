#include "data/messages.h"

const MessageEntry *Messages::find(ChatRef chat, qint64 serverId) const
{
    const auto w = _windows.constFind(chatKeyOf(chat));
    if (w == _windows.cend() || serverId <= 0)
        return nullptr;
    for (const MessageEntry &entry : w->entries)
        if (entry.message.id == serverId)
            return &entry;
    return nullptr;
}

MessageEntry *Messages::find(ChatRef chat, qint64 serverId)
{
    return const_cast<MessageEntry *>(std::as_const(*this).find(chat, serverId));
}

MessageEntry *Messages::findByClientId(ChatRef chat, const QString &clientId)
{
    const auto w = _windows.find(chatKeyOf(chat));
    if (w == _windows.end() || clientId.isEmpty())
        return nullptr;
    for (MessageEntry &entry : w->entries)
        if (entry.message.clientId == clientId)
            return &entry;
    return nullptr;
}

bool Messages::upsert(ChatRef chat, const Message &message)
{
    MessageEntry *known = find(chat, message.id);
    if (!known && message.clientId)
        known = findByClientId(chat, *message.clientId);
    if (known) {
        known->message = message;
        return false;
    }
    Window &w = _windows[chatKeyOf(chat)];
    w.entries.push_back(MessageEntry{message});
    while (qsizetype(w.entries.size()) > kWindow)
        w.entries.pop_front();
    return true;
}

QList<Message> Messages::window(ChatRef chat) const
{
    QList<Message> out;
    const auto w = _windows.constFind(chatKeyOf(chat));
    if (w == _windows.cend())
        return out;
    for (const MessageEntry &entry : w->entries)
        out.append(entry.message);
    return out;
}
