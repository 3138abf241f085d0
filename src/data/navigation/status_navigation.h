#pragma once

#include "core/providers/state_cell.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>

// A reply to a status story that the status screens leave for a conversation: the chat opens
// with the story quoted and the draft in its composer. The chat clears the provider when it
// acts, so each is served once.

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

extern const Provider<StateCell<std::optional<DesktopPendingStatusChatOpen>>> pendingDesktopStatusChatOpenProvider;
