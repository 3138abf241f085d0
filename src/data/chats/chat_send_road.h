#pragma once

#include "core/models/chat_ref.h"
#include "core/models/send_draft.h"
#include "core/providers/provider_container.h"

#include <functional>

// How the features below the chat session (a toast's reply, a share from another screen) hand a
// message to the session's sender: the one road of every message. The composition installs it;
// until then a send fails.
class ChatSendRoad {
public:
    using Handler = std::function<QString(ChatRef chat, const Draft &draft)>;

    void install(Handler handler) { _handler = std::move(handler); }

    // Keeps the message and returns its client uuid (see ChatSender::send); throws when it could
    // not be kept or no road is installed.
    QString send(ChatRef chat, const Draft &draft) const;

private:
    Handler _handler;
};

extern const Provider<ChatSendRoad> chatSendRoadProvider;
