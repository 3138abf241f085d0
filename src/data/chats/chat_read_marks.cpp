/*
 * Marks and queries meet in one hash under the same text key, so a newer mark replaces the chat's
 * older one.
 */
#include "data/chats/chat_read_marks.h"

#include "core/async/clock.h"

void ChatReadMarks::markReadNow(const QString &account, ChatRef chat)
{
    _readAt.insert(key(account, chat), _clock.now());
}

bool ChatReadMarks::readSince(const QString &account, ChatRef chat, const std::optional<QDateTime> &lastMessageAt) const
{
    const auto it = _readAt.constFind(key(account, chat));
    if (it == _readAt.constEnd())
        return false;
    return !lastMessageAt || !lastMessageAt->isValid() || it->toMSecsSinceEpoch() >= lastMessageAt->toMSecsSinceEpoch();
}

QString ChatReadMarks::key(const QString &account, ChatRef chat)
{
    // The letter keeps equal ids apart: group 5 ends in "|g5", conversation 5 in "|c5".
    return account + (chat.isGroup() ? QStringLiteral("|g") : QStringLiteral("|c")) + QString::number(chat.id);
}
