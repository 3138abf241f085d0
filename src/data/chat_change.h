#pragma once

#include "core/models/chat_ref.h"

#include <QFlags>
#include <QHash>
#include <QString>

// What moved in one chat since the last flush of the change feed.
struct ChatChange {
    enum Flag {
        Added = 0x1,       // the chat is new to the session
        LastMessage = 0x2, // preview, time, sender or the row's tick
        Unread = 0x4,      // the unread count or the manual mark
        Pinned = 0x8,
        Muted = 0x10,
        Archived = 0x20,
        Labels = 0x40,
        Draft = 0x80,
        Activity = 0x100,  // someone started or stopped typing or recording
        Summary = 0x200,   // name, avatar and the rest of the record
    };
    Q_DECLARE_FLAGS(Flags, Flag)
};
Q_DECLARE_OPERATORS_FOR_FLAGS(ChatChange::Flags)

// What moved in one message since the last flush.
struct MessageChange {
    enum Flag {
        Added = 0x1,
        SendState = 0x2,
        Receipt = 0x4,
        Edited = 0x8,
        Deleted = 0x10,
        Reactions = 0x20,
        Removed = 0x40,  // a pending message the user gave up: gone from the chat
    };
    Q_DECLARE_FLAGS(Flags, Flag)
};
Q_DECLARE_OPERATORS_FOR_FLAGS(MessageChange::Flags)

// One chat as a hash key: a conversation and a group may share a number.
[[nodiscard]] inline quint64 chatKeyOf(ChatRef chat)
{
    return (quint64(chat.id) << 1) | (chat.isGroup() ? 1U : 0U);
}
[[nodiscard]] inline ChatRef chatOfKey(quint64 key)
{
    return (key & 1U) ? ChatRef::group(qint64(key >> 1)) : ChatRef::conversation(qint64(key >> 1));
}

