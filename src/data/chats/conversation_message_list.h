#pragma once

#include "core/models/message.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The rules by which an open chat keeps the window of messages it is given: one entry per message
// however many times it arrives (the optimistic entry, the send answer, the realtime echo, the
// inbox copy, in any order), always sorted by creation time, oldest first. What a message says
// (its receipts, edits, deletion) is never worked out here: the copy given is the one kept.
//
// "Unsent" means the service has not stored the entry: an id below 1, or the status "sending",
// "queued" or "failed" (a queued entry read back from the cache carries an id made from its
// client id).
namespace ConversationMessageList {

[[nodiscard]] bool isUnsent(const Message &message);

// Of two copies of one message (same server id, or an unsent entry whose client id the service's
// copy carries, or two unsent entries with one client id) the one nearer the end stays.
void dedupe(QList<Message> &messages);
// By creation time, oldest first; equal times keep their order.
void sortByTime(QList<Message> &messages);
// `older` (a page read before the oldest shown message) put into the sorted, deduplicated
// `shown`, with the same result as sorting and deduplicating the two together. A page wholly
// before `shown` that settles none of its entries (the usual case) goes in front without
// `shown` being copied or sorted again.
void putOlderInFront(QList<Message> &shown, QList<Message> older);

// Where a message given to the list stands after `applyIncoming`, and which entry it took the
// place of (none when it was appended).
struct Placement {
    qsizetype index = -1;
    qsizetype replacedIndex = -1;
    std::optional<Message> replaced;
};

// A message from the service (realtime echo, inbox copy): replaces the entry with its id or its
// client id (`clientId`, else its own), else, for the user's own message, the first unsent
// "sending" or "queued" entry of the user with the same body; otherwise it is appended. The
// message is taken as given: what it says about itself is the service's word.
Placement applyIncoming(QList<Message> &messages, const Message &message, const QString &clientId, std::optional<qint64> currentUserId);

// The user's own message before the service has it (status "sending" or "queued"); dropped
// when the service's copy with its client id is already loaded.
void addOptimistic(QList<Message> &messages, const Message &optimistic);

// The send answer: replaces the entry with `clientUuid` or the answer's id; appended when
// neither is loaded.
void mergeSent(QList<Message> &messages, const Message &sent, const QString &clientUuid);

// A delivery or read receipt. `rawReadAt` / `rawDeliveredAt` are the event's texts: a text that
// does not parse keeps the old time. A read message stays read when "delivered" arrives late.
// Times the receipt implies but does not carry become `now`.
bool applyReceipt(QList<Message> &messages, qint64 messageId, std::optional<QString> status, std::optional<QString> rawDeliveredAt,
                  std::optional<QString> rawReadAt, const QDateTime &now);

// An edit from the service: the new body (the old one when none is given) and the edit time
// (absent when `rawEditedAt` is given and does not parse; unchanged when not given).
bool applyEdit(QList<Message> &messages, qint64 messageId, const std::optional<QString> &body, const std::optional<QString> &rawEditedAt);

// A deletion for everyone: the entry becomes the tombstone every road shows.
bool applyDeleteForEveryone(QList<Message> &messages, qint64 messageId);

} // namespace ConversationMessageList
