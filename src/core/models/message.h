#pragma once

#include "core/models/chat_date_time.h"
#include "core/json/json_reader.h"
#include "core/models/message_parts.h"
#include "core/models/send_state.h"
#include "utils/storage_url.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// An emoji reaction on a message.
struct Reaction {
    qint64 userId = 0;
    QString emoji;

    // "user_id" (must be an integer when present, 0 when absent) and "emoji" ("👍" when absent).
    [[nodiscard]] static Reaction fromJson(const QJsonObject &json);
    friend bool operator==(const Reaction &, const Reaction &) = default;
};

// One file of a message. The kind flags are inferred from "type", the MIME type and the file
// extension; several may hold at once.
struct MessageAttachment {
    qint64 id = 0;
    QString url;
    QString mimeType;
    bool isImage = false;
    bool isVideo = false;
    bool isAudio = false;
    bool isDocument = false;
    std::optional<QString> originalName;
    bool sharedAsDocument = false;
    bool isVoicenote = false;
    std::optional<QString> compressionStatus;
    std::optional<QString> compressedUrl;
    std::optional<QString> thumbnailUrl;
    std::optional<qint64> originalSize;
    std::optional<qint64> compressedSize;
    std::optional<QString> compressionLevel;

    [[nodiscard]] bool isCompressing() const;
    // Throws JsonFormatException when "original_name", "compression_status" or
    // "compression_level" is present and not a text. File addresses are resolved by `urls`.
    [[nodiscard]] static MessageAttachment fromJson(const QJsonObject &json, const StorageUrlResolver &urls);
    friend bool operator==(const MessageAttachment &, const MessageAttachment &) = default;
};

struct MessageChanges;

// One message of a one-to-one or group chat, as the service sends it. An immutable value: change
// it through copyWith(). Where it is on its way in `sendState` (none when the service did not say);
// its cards, previews and references in `parts`.
struct Message {
    qint64 id = 0;
    std::optional<QString> clientId;
    std::optional<qint64> conversationId;
    std::optional<qint64> groupId;
    qint64 senderId = 0;
    std::optional<MessageSender> sender;
    QString body;
    ChatDateTime createdAt;
    std::optional<qint64> replyToId;
    std::optional<qint64> forwardedFromId;
    QList<MessageAttachment> attachments;
    std::optional<ChatDateTime> readAt;
    std::optional<ChatDateTime> deliveredAt;
    QList<Reaction> reactions;
    MessageParts parts;
    bool isDeleted = false;
    bool deletedForMe = false;
    std::optional<SendState> sendState;
    bool isSystem = false;
    std::optional<QString> systemAction;
    qint64 mentionCount = 0;
    std::optional<QString> messageType;
    std::optional<qint64> referencedStatusId;
    std::optional<qint64> referencedGroupId;
    std::optional<qint64> referencedGroupMessageId;
    std::optional<ChatDateTime> editedAt;
    bool isViewOnce = false;
    bool viewOnceOpened = false;
    std::optional<ChatDateTime> scheduledAt;

    // Throws JsonFormatException with "Message missing sender_id" when no sender id can be found
    // for a message that is not a system message, and when a key of the message itself holds the
    // wrong kind of value. A part that cannot be read is left out with a debug line.
    [[nodiscard]] static Message fromJson(const QJsonObject &json, const StorageUrlResolver &urls);

    // A copy with every given replacement; a replacement left empty keeps the current value.
    [[nodiscard]] Message copyWith(const MessageChanges &changes) const;

    // "" when the message has attachments and the body is only a media placeholder caption.
    [[nodiscard]] static QString normalizeBody(const QString &body, bool hasAttachments);
    [[nodiscard]] static bool isSyntheticMediaCaption(const QString &text);
    [[nodiscard]] static bool isCallMessage(const Message &message);

    // The stable id a message without a server id gets from its client id or creation time.
    [[nodiscard]] static qint64 syntheticId(const QString &seed);

    friend bool operator==(const Message &, const Message &) = default;
};

struct MessageChanges {
    std::optional<QString> clientId = std::nullopt;
    std::optional<qint64> conversationId = std::nullopt;
    std::optional<qint64> groupId = std::nullopt;
    std::optional<QString> messageType = std::nullopt;
    std::optional<Poll> poll = std::nullopt;
    std::optional<QList<Reaction>> reactions = std::nullopt;
    std::optional<ReplyPreview> replyPreview = std::nullopt;
    std::optional<SendState> sendState = std::nullopt;
    std::optional<bool> viewOnceOpened = std::nullopt;
};
