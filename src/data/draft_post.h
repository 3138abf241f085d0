#pragma once

#include "core/models/chat_ref.h"
#include "core/models/message.h"
#include "core/models/send_draft.h"

#include <QCoroTask>

class ChatRepository;
struct OutgoingMessage;

// The requests a draft becomes: one body per kind, each under the message's client uuid.
namespace DraftPost {
// A text, media or voice draft as the messages endpoint takes it; none for the other kinds.
[[nodiscard]] std::optional<OutgoingMessage> outgoingOf(const Draft &draft, const QString &clientUuid);
// Uploads the draft's files and posts it; the service's copy, or the failure unchanged.
[[nodiscard]] QCoro::Task<Message> post(ChatRepository &repository, ChatRef chat, Draft draft, QString clientUuid);
// The service's copy of the user's message under `clientUuid`, looked for in the chat's newest
// page (a message cut off on its way is the newest of its chat but for what others sent since).
[[nodiscard]] QCoro::Task<std::optional<Message>> find(ChatRepository &repository, ChatRef chat, QString clientUuid);
} // namespace DraftPost
