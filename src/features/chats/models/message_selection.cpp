/*
 * Decides which bubbles offer selection and how one click changes the selected ids, from the
 * values passed in alone.
 */
#include "features/chats/models/message_selection.h"

bool messageShowsSelectionChrome(const Message &message, const QList<qint64> &selectedIds, bool selectionMode)
{
    if (message.isSystem)
        return false;
    if (!Message::isCallMessage(message) || !selectionMode)
        return true;
    return selectedIds.isEmpty() || (selectedIds.size() == 1 && selectedIds.first() == message.id);
}

void toggleChatBubbleSelection(const QList<Message> &chatMessages, const Message &message, QList<qint64> &selectedIds)
{
    if (selectedIds.removeAll(message.id) > 0)
        return;
    // With 5 selected, toggling call 9 changes nothing; with nothing selected it gives [9].
    if (Message::isCallMessage(message)) {
        if (selectedIds.isEmpty())
            selectedIds.append(message.id);
        return;
    }
    // Calls are recognised through chatMessages, so a selected id missing from that list stays.
    selectedIds.removeIf([&](qint64 id) {
        return std::any_of(chatMessages.cbegin(), chatMessages.cend(),
                           [id](const Message &m) { return m.id == id && Message::isCallMessage(m); });
    });
    selectedIds.append(message.id);
}
