#pragma once

#include "widgets/history/message_bubble.h"

#include <QDate>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

// How a conversation's messages become history rows.
struct HistoryBuildOptions {
    qint64 currentUserId = 0;
    bool isGroupChat = false;
    bool isChannel = false;
    std::optional<QString> channelName;
    // A channel's admins: their posts show under the channel's name.
    QSet<qint64> adminIds;
    std::optional<QString> peerName;
    std::shared_ptr<const QHash<qint64, QString>> contactNames;
    ContactNameLookup contacts;
    CorvessaWebHosts webHosts;
    MediaTileServices media;    // what the attachment tiles play, download and open with
    bool selectionMode = false;
    QSet<qint64> selectedIds;
    // Whether a message shows its selection circle in selection mode; unset: every message.
    std::function<bool(const Message &, const QSet<qint64> &selected)> showsSelectionChrome;
    QDate today;                // the user's local date, for the day labels
    bool peerTyping = false;    // the typing bubble closes the list
    // The actions of one message's bubble; none gives a bubble without actions.
    std::function<MessageBubbleCallbacks(const Message &)> callbacksFor;
};

// The rows of a history, oldest first: a date divider before the first message of every local
// calendar day, one bubble per message with its neighbours (dividers skipped) and the typing
// bubble at the end while the peer types. The messages must be in time order.
[[nodiscard]] std::vector<std::unique_ptr<HistoryItem>> buildHistoryItems(const QList<Message> &messages, const HistoryBuildOptions &options);

// The rows of `messages[first, last)` alone, for a list that already shows the others: a divider
// before each message opening a local day (`messages[first]` opens one unless the message before
// it falls on its day); the messages just outside the range still shape the bubbles at its ends.
// `loaded` is what the bubbles look reply quotes up in.
[[nodiscard]] std::vector<std::unique_ptr<HistoryItem>> buildHistoryItems(const QList<Message> &messages, qsizetype first, qsizetype last,
                                                                          const HistoryBuildOptions &options,
                                                                          const std::shared_ptr<const ConversationMessages> &loaded);

// The bubble of `messages[index]` between its neighbours.
[[nodiscard]] std::unique_ptr<MessageBubble> buildMessageBubble(const QList<Message> &messages, qsizetype index, const HistoryBuildOptions &options,
                                                                const std::shared_ptr<const ConversationMessages> &loaded);
