#include "core/models/tombstone.h"

namespace Tombstone {

Message of(const Message &m)
{
    // Built from what is kept rather than by clearing what is not: a field added to Message
    // later is gone from a deleted message until someone decides it may stay.
    Message t;
    t.id = m.id;
    t.clientId = m.clientId;
    t.conversationId = m.conversationId;
    t.groupId = m.groupId;
    t.senderId = m.senderId;
    t.sender = m.sender;
    t.createdAt = m.createdAt;
    t.replyToId = m.replyToId;
    t.forwardedFromId = m.forwardedFromId;
    if (const Forward *forward = m.parts.find<Forward>())
        t.parts.add(*forward);
    t.sendState = m.sendState;
    t.readAt = m.readAt;
    t.deliveredAt = m.deliveredAt;
    t.isDeleted = true;
    return t;
}

} // namespace Tombstone
