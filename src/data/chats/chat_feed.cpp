/*
 * Defines the provider that builds a ChatFeed, needing nothing from the container.
 */
#include "data/chats/chat_feed.h"

const Provider<ChatFeed> chatFeedProvider("chatFeedProvider", [](ProviderContainer &) { return std::make_unique<ChatFeed>(); });
