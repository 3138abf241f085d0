#pragma once

#include "core/models/message.h"

#include <QCoroTask>
#include <QList>

#include <optional>

class ChatCallGateway;
class DismissedDeadCalls;

// How many joinable call messages one reconciliation asks the service about.
inline constexpr int kMaxCallStatusChecksPerList = 3;

// Checks the newest joinable call messages of a loaded list against the service (at most three
// status requests, newest first). Each whose session the service no longer reports joinable is
// remembered as a dismissed dead call and comes back as a copy whose call data is ended. A failed
// status request leaves its message alone. Returns `messages` unchanged when nothing changed.
// `dismissed` and `gateway` must outlive the task.
[[nodiscard]] QCoro::Task<QList<Message>> reconcileStaleJoinableCallMessages(DismissedDeadCalls &dismissed, ChatCallGateway &gateway,
                                                                             QList<Message> messages);

// The newest call message of the chat that can still be joined (joinable status, a call link, not
// dismissed as dead), for the join banner. A group chat passes its group id; a one-to-one chat
// passes none and skips group calls.
[[nodiscard]] std::optional<Message> newestJoinableActiveCallMessage(const QList<Message> &messages, const DismissedDeadCalls &dismissed,
                                                                     std::optional<qint64> groupId);
