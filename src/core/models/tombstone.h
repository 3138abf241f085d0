#pragma once

#include "core/models/message.h"

namespace Tombstone {

// What is left of a message deleted for everyone, wherever the deletion is learnt (the user's own
// delete, the realtime link, the cache): the same row, so its key (server id and client id) and
// chat stay; who sent it and when, so the bubble keeps its side, sender and time; what it answered
// or forwarded; and its receipts (status, read and delivered times), so the ticks stay. Nothing
// the sender wrote or attached survives: no body, files, cards, reactions, previews, mentions,
// references, edit time, view-once state or system flag.
[[nodiscard]] Message of(const Message &message);

} // namespace Tombstone
