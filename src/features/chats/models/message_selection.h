#pragma once

#include "core/models/message.h"

#include <QList>

// Selection rules of the chat views. The selected ids are an insertion-ordered set. A call
// message can only be selected on its own; selecting any other message drops a selected call.

// Whether the bubble of `message` shows its selection control.
[[nodiscard]] bool messageShowsSelectionChrome(const Message &message, const QList<qint64> &selectedIds, bool selectionMode);

// Adds or removes `message` from `selectedIds`; `chatMessages` is the chat's list, used to tell
// which selected ids belong to call messages.
void toggleChatBubbleSelection(const QList<Message> &chatMessages, const Message &message, QList<qint64> &selectedIds);
