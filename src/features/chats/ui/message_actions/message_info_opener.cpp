/*
 * Defines the provider of the receipt dialog's opener with a factory that throws instead of making
 * one.
 */
#include "features/chats/ui/message_actions/message_info_opener.h"

#include "core/async/exceptions.h"

const Provider<MessageInfoOpener> messageInfoOpenerProvider("messageInfoOpenerProvider", [](ProviderContainer &) -> std::unique_ptr<MessageInfoOpener> {
    throw CorvessaException(QStringLiteral("The message information dialog is not available"));
});
