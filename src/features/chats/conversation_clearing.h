#pragma once

#include <QCoroTask>

class ChatFeed;
class ChatRepository;
class LocalStorageService;

// Clears a one-to-one conversation on the service and then forgets it here: its cached messages
// and the cached row's preview, and the chat session's row and window (through the chat feed), so
// that a cleared chat stays empty when it is opened again, offline too. A failed request changes nothing
// and passes its failure on; the local steps never fail. The three collaborators must outlive the
// returned task. UI thread only.
[[nodiscard]] QCoro::Task<> clearConversationEverywhere(ChatRepository &repository, LocalStorageService &storage, ChatFeed &feed,
                                                        qint64 conversationId);
