/*
 * Shapes what is handed over for a private reply to a group message, and defines the cells in
 * which group requests wait. toPendingReply cuts the open request down to the reply, and
 * toPreviewMap turns that into the quoted message's map.
 */
#include "data/navigation/group_navigation.h"

QVariantMap PendingGroupMessageReply::toPreviewMap() const
{
    QVariantMap map{{QStringLiteral("group_id"), groupId},
                    {QStringLiteral("group_message_id"), groupMessageId},
                    {QStringLiteral("group_name"), groupName}};
    // Trimming only serves the test: " hi " goes in with its spaces, while "   " leaves the key
    // out.
    if (bodyPreview && !bodyPreview->trimmed().isEmpty())
        map.insert(QStringLiteral("body_preview"), *bodyPreview);
    return map;
}

PendingGroupMessageReply DesktopPendingGroupPrivateOpen::toPendingReply() const
{
    // Filled by position, so the order must match the struct's fields; swapped ids would still
    // compile.
    return {groupId, groupMessageId, groupName, groupMessageBody};
}

const Provider<StateCell<std::optional<GroupMessageTarget>>> pendingDesktopGroupDeepLinkProvider =
    stateProvider<std::optional<GroupMessageTarget>>("pendingDesktopGroupDeepLinkProvider");
const Provider<StateCell<std::optional<GroupSummary>>> pendingDesktopGroupOpenProvider =
    stateProvider<std::optional<GroupSummary>>("pendingDesktopGroupOpenProvider");
const Provider<StateCell<std::optional<DesktopPendingGroupPrivateOpen>>> pendingDesktopGroupPrivateOpenProvider =
    stateProvider<std::optional<DesktopPendingGroupPrivateOpen>>("pendingDesktopGroupPrivateOpenProvider");
const Provider<StateCell<std::optional<qint64>>> pendingDesktopGroupSelectProvider =
    stateProvider<std::optional<qint64>>("pendingDesktopGroupSelectProvider");
