#pragma once

#include "core/providers/provider_container.h"
#include "widgets/history/message_attachment_section.h"

#include <QObject>

#include <functional>

// The history's tile and card services and the cards the features register in it (polls, calls),
// built by the composition, so a chat screen shows those cards without knowing their features.
struct HistoryCards {
    // The tiles' and cards' services as the program has them now (the account's services change
    // at a switch), with the cards every list shows registered.
    std::function<MediaTileServices()> services;
    // Makes what registers the cards that keep state for one list (a stored poll's votes); that
    // state lives in a child of `list`. The list calls what it gets at each build of its rows.
    std::function<std::function<void(MessageCardRegistry &cards)>(QObject *list)> cardsForList;
};

extern const Provider<HistoryCards> historyCardsProvider;
