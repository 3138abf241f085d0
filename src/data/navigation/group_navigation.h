#pragma once

#include "core/models/group_summary.h"
#include "core/providers/state_cell.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

// Requests other parts of the main window leave for the group screens (open a group, jump to
// one of its messages, reply privately to a group message). The consumer clears the provider
// when it acts, so each is served once.

using GroupMessageTarget = std::pair<qint64, qint64>; // (group id, message id)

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

extern const Provider<StateCell<std::optional<GroupMessageTarget>>> pendingDesktopGroupDeepLinkProvider;
extern const Provider<StateCell<std::optional<GroupSummary>>> pendingDesktopGroupOpenProvider;
extern const Provider<StateCell<std::optional<DesktopPendingGroupPrivateOpen>>> pendingDesktopGroupPrivateOpenProvider;
extern const Provider<StateCell<std::optional<qint64>>> pendingDesktopGroupSelectProvider;
