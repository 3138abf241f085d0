#pragma once

#include "core/models/message_parts.h"
#include "widgets/history/message_card_rules.h"

#include <QString>

class MessageCardRegistry;

// What the call card of a call message shows: its kind, whether it can be joined, the duration of
// a call that lasted, else the time of an ended one. `localTime` is the message's creation time
// in "H:mm".
[[nodiscard]] MessageCardRules::CallCardContent callCardContent(const CallCard &call, bool isMine, const QString &localTime);

// Registers the call card of call messages; an active call's join pill goes to the card taps.
void registerCallCard(MessageCardRegistry &registry);
