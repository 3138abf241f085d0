#pragma once

#include "utils/storage_url.h"

#include <QJsonObject>
#include <QVariantMap>

#include <optional>

// The call invites the incoming-call flow takes, read from what announces a call: a tapped call
// toast, a "CallSignal" on an open conversation's channel and a chat message that carries a call.
// Pure: each takes what came from outside and gives the invite, none when it names no call.
// An invite is {"action": "invite", "session_id", "call_id", "type", "conversation_id",
// "group_id", "caller": {"id", "name", "avatar", "phone"}}.

// A tapped call toast (its payload and the tap's members, keys as text); none without a session
// id ("session_id", else "call_id"). `urls` resolves the caller's avatar address.
[[nodiscard]] std::optional<QVariantMap> callInviteFromNotification(const QVariantMap &tapped, const StorageUrlResolver &urls);

// A "CallSignal" invite's data: its "payload" (a map or JSON text of one) with the conversation
// id; none when the payload holds nothing.
[[nodiscard]] std::optional<QVariantMap> callInviteFromConversationSignal(const QJsonObject &eventData, qint64 conversationId);

// A chat message's call data: an invite when its status can still be joined ("calling",
// "ongoing"), it has a session id and the caller ("caller_id", else the sender's "id") is not
// `currentUserId`. Only positive conversation and group ids are kept.
[[nodiscard]] std::optional<QVariantMap> callInviteFromCallMessage(const QJsonObject &callData, std::optional<qint64> conversationId,
                                                                   std::optional<qint64> groupId, const std::optional<QJsonObject> &sender,
                                                                   std::optional<qint64> currentUserId);
