#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// Requests one part of the main window leaves for another (open a chat, quote a message,
// prefill a composer). The consumer clears the provider when it acts, so each is served once.

struct DesktopPendingComposerDraft {
    qint64 conversationId = 0;
    QString text;
};

struct PendingGroupMessageReply {
    qint64 groupId = 0;
    qint64 groupMessageId = 0;
    QString groupName;
    std::optional<QString> bodyPreview;

    // group_id, group_message_id, group_name, and body_preview (untrimmed) unless blank.
    [[nodiscard]] QVariantMap toPreviewMap() const;
};

struct DesktopPendingGroupPrivateOpen {
    qint64 conversationId = 0;
    qint64 groupId = 0;
    qint64 groupMessageId = 0;
    QString groupName;
    std::optional<QString> groupMessageBody;

    [[nodiscard]] PendingGroupMessageReply toPendingReply() const;
};

struct PendingStatusReply {
    qint64 id = 0;
    qint64 userId = 0;
    QString type;
    std::optional<QString> text;
    std::optional<QString> thumbnailUrl;

    // id, user_id, type, text and thumbnail_url unless blank, expired = false; keys in that order.
    [[nodiscard]] QList<QPair<QString, QVariant>> toPreviewMap() const;
};

struct DesktopPendingStatusChatOpen {
    qint64 conversationId = 0;
    PendingStatusReply reply;
    std::optional<QString> draftText; // trimmed; none when blank

    static DesktopPendingStatusChatOpen make(qint64 conversationId, PendingStatusReply reply, const std::optional<QString> &draft);
};
