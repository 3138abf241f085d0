#pragma once

#include "core/database/row_records.h"
#include "core/models/message.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// How the message cache stores a chat Message in a MessageRow and back. Each part is stored as
// a map under the keys its fromJson reads, so a stored part reads back through the same parser.
// Parts without a column of their own (the poll and the "extras": references, edit and schedule
// times, view-once state, coin transfer, forward chain, reply preview) travel in
// link_previews_json beside the link previews, each in a marker entry. Stored JSON that cannot be
// decoded never fails a read: that part or field is left out.
namespace MessageRowCodec {

// Compact JSON texts in the stored key order.
[[nodiscard]] QString attachmentsJson(const QList<MessageAttachment> &attachments);
[[nodiscard]] QString reactionsJson(const QList<Reaction> &reactions);
[[nodiscard]] QString attachmentToCacheMap(const MessageAttachment &attachment);
// The extras object as text, none when it would be empty.
[[nodiscard]] std::optional<QString> extrasPayloadForSave(const Message &message);
// The packed list as text, none when it would be empty.
[[nodiscard]] std::optional<QString> linkPreviewsJsonListForSave(const Message &message);

struct PackedList {
    std::optional<QJsonObject> extras;
    QList<QJsonObject> previews;
    std::optional<QJsonObject> pollData;
};
[[nodiscard]] PackedList parseLinkPreviewsJsonField(const std::optional<QString> &text);

// The row of `message` under `key` with the given chat ids and body; every other column from the
// message, last_synced_at = `syncedAt`.
[[nodiscard]] MessagesCompanion toCompanion(const Message &message, const QString &key, std::optional<qint64> conversationId,
                                            std::optional<qint64> groupId, const QString &body, const QDateTime &syncedAt);

// The status, read and delivered columns of `message`: all that a receipt changes.
void writeTicks(MessagesCompanion &row, const Message &message);

[[nodiscard]] Message storedRowToChatModel(const MessageRow &row);

} // namespace MessageRowCodec
