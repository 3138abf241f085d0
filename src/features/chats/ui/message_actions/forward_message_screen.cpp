/*
 * Defines the provider of the forward picker with a factory that throws, so it never yields a
 * picker.
 */
#include "features/chats/ui/message_actions/forward_message_screen.h"

#include "core/async/exceptions.h"

const Provider<ForwardMessageScreen> forwardMessageScreenProvider("forwardMessageScreenProvider", [](ProviderContainer &) -> std::unique_ptr<ForwardMessageScreen> {
    throw CorvessaException(QStringLiteral("The forward picker is not available"));
});
