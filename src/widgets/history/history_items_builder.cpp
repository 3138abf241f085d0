/*
 * Turns messages into history rows, for the whole list or for a range of it. The whole-list build
 * runs the range build over all messages and then adds the typing bubble. The range build compares
 * local days to place dividers and takes each bubble from buildMessageBubble, which fills the
 * bubble's inputs from the options and the neighbouring messages. The bubbles of one build share a
 * single `loaded`.
 */
#include "widgets/history/history_items_builder.h"

#include "widgets/history/date_divider.h"
#include "widgets/history/typing_indicator_bubble.h"

namespace {

QDate localDayOf(const Message &m)
{
    return m.createdAt.dateTime.toLocalTime().date();
}

} // namespace

std::unique_ptr<MessageBubble> buildMessageBubble(const QList<Message> &messages, qsizetype index, const HistoryBuildOptions &options,
                                                  const std::shared_ptr<const ConversationMessages> &loaded)
{
    // `index` is not checked here; the range build checks its bounds before it loops.
    const Message &m = messages[index];
    MessageBubbleInputs in;
    in.message = m;
    in.currentUserId = options.currentUserId;
    in.isGroupChat = options.isGroupChat;
    in.isChannel = options.isChannel;
    in.channelName = options.channelName;
    in.senderIsChannelAdmin = options.adminIds.contains(m.senderId);
    in.conversationMessages = loaded;
    in.peerName = options.peerName;
    in.contactNames = options.contactNames;
    in.contacts = options.contacts;
    in.webHosts = options.webHosts;
    in.media = options.media;
    in.selectionMode = options.selectionMode && (!options.showsSelectionChrome || options.showsSelectionChrome(m, options.selectedIds));
    in.isSelected = options.selectedIds.contains(m.id);
    if (index > 0)
        in.previousMessage = messages[index - 1];
    if (index + 1 < messages.size())
        in.nextMessage = messages[index + 1];
    if (options.callbacksFor)
        in.callbacks = options.callbacksFor(m);
    return std::make_unique<MessageBubble>(std::move(in));
}

std::vector<std::unique_ptr<HistoryItem>> buildHistoryItems(const QList<Message> &messages, qsizetype first, qsizetype last,
                                                            const HistoryBuildOptions &options,
                                                            const std::shared_ptr<const ConversationMessages> &loaded)
{
    std::vector<std::unique_ptr<HistoryItem>> rows;
    if (first < 0 || last > messages.size() || first >= last)
        return rows;
    // Room for one divider per ten messages and two more: 100 messages reserve 112 rows. More days
    // than that only make the vector grow.
    rows.reserve(static_cast<size_t>(last - first) * 11 / 10 + 2);
    // The null date differs from every real one, so the very first message gets a divider. A range
    // starting at 5 begins with the day of message 4 and so does not repeat that day's divider.
    QDate day = first > 0 ? localDayOf(messages[first - 1]) : QDate();
    for (qsizetype i = first; i < last; ++i) {
        const QDate date = localDayOf(messages[i]);
        if (date != day) {
            rows.push_back(std::make_unique<DateDivider>(date, options.today));
            day = date;
        }
        rows.push_back(buildMessageBubble(messages, i, options, loaded));
    }
    return rows;
}

std::vector<std::unique_ptr<HistoryItem>> buildHistoryItems(const QList<Message> &messages, const HistoryBuildOptions &options)
{
    std::vector<std::unique_ptr<HistoryItem>> rows =
        buildHistoryItems(messages, 0, messages.size(), options, std::make_shared<const ConversationMessages>(messages));
    if (options.peerTyping)
        rows.push_back(std::make_unique<TypingIndicatorBubble>());
    return rows;
}
