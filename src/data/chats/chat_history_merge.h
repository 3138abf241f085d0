#pragma once

#include "core/models/message.h"

#include <QList>

// Folding a fresh page of messages into a cached or shown history. The fresh copy of a message
// always wins; a cached message survives when the fresh page does not cover it, and a message
// still on its way to the service (id below 1, or "queued", "sending", "failed") survives until
// the service echoes its client id. The result is sorted by creation time, oldest first.
namespace ChatHistoryMerge {

struct Result {
    QList<Message> merged;
    // The fresh messages as they stand in `merged` (a quoted preview carried over from the cache):
    // the only rows a save of the merge has to write, since saves never remove rows.
    QList<Message> freshRows;
};

[[nodiscard]] Result merge(const QList<Message> &cached, const QList<Message> &fresh);

// True for a message the service does not have yet.
[[nodiscard]] bool isPending(const Message &message);

} // namespace ChatHistoryMerge
