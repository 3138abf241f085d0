/*
 * Turns a list of messages into the rows of the history: a date divider where the local day
 * changes, a bubble for each message and, while the peer types, a typing bubble at the end. Each
 * bubble gets its neighbours and a shared view of the whole loaded list.
 */
#include "features/chats/ui/history/history_items_builder.h"

#include "features/chats/message_actions/message_action_rules.h"
#include "features/chats/ui/history/date_divider.h"
#include "features/chats/ui/history/typing_indicator_bubble.h"

std::vector<std::unique_ptr<HistoryItem>> buildHistoryItems(const QList<Message> &messages, const HistoryBuildOptions &options)
{
    std::vector<std::unique_ptr<HistoryItem>> rows;
    // A guess at the dividers and the typing row: 100 messages reserve 112 places, and more rows
    // only cost a reallocation.
    rows.reserve(static_cast<size_t>(messages.size()) * 11 / 10 + 2);
    // Made once and shared by pointer, so that the bubbles do not each hold their own list.
    const auto loaded = std::make_shared<const ConversationMessages>(messages);
    QDate day;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const Message &m = messages[i];
        const QDate date = m.createdAt.dateTime.toLocalTime().date();
        // Only the previous message's day is compared, so the messages must come in time order or
        // a day gets several dividers.
        if (date != day) {
            rows.push_back(std::make_unique<DateDivider>(date, options.today));
            day = date;
        }
        MessageBubbleInputs in;
        in.message = m;
        in.currentUserId = options.currentUserId;
        in.isGroupChat = options.isGroupChat;
        in.isChannel = options.isChannel;
        in.channelName = options.channelName;
        in.conversationMessages = loaded;
        in.peerName = options.peerName;
        in.contactNames = options.contactNames;
        in.contacts = options.contacts;
        in.webHosts = options.webHosts;
        in.media = options.media;
        in.selectionMode = options.selectionMode && MessageActionRules::showsSelectionChrome(m, options.selectedIds, true);
        in.isSelected = options.selectedIds.contains(m.id);
        if (i > 0)
            in.previousMessage = messages[i - 1];
        if (i + 1 < messages.size())
            in.nextMessage = messages[i + 1];
        if (options.callbacksFor)
            in.callbacks = options.callbacksFor(m);
        rows.push_back(std::make_unique<MessageBubble>(std::move(in)));
    }
    if (options.peerTyping)
        rows.push_back(std::make_unique<TypingIndicatorBubble>());
    return rows;
}
