#pragma once

#include "core/async/clock.h"
#include "core/models/chat_ref.h"
#include "core/models/message.h"
#include "core/models/user.h"
#include "data/navigation/group_navigation.h"
#include "data/navigation/status_navigation.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// What the caller of a chat view gives it; the view never changes it.
struct ChatViewInputs {
    ChatRef chat;                       // the conversation or group the view opens
    QString title;                      // the peer's or the group's name, or "Saved Messages"
    std::optional<QString> avatarUrl;   // the header's avatar when the peer has none
    std::optional<User> otherUser;      // the peer as the caller knows it (one-to-one only)
    bool isSavedMessages = false;       // no calls, no presence, no peer card, no profile refresh
    std::optional<qint64> scrollToMessageId;
    std::optional<qint64> memberCount;  // a group's members or followers, from its list row
    bool isChannel = false;             // a group's list row says it is a channel
};

// A group member typing or recording a voice note: the name shown, and the member's own timer
// that lets the entry go when no stop comes.
struct MemberActivity {
    qint64 userId = 0;
    QString name;
    std::unique_ptr<Clock::Timer> expiry;
};

// Everything a chat view knows besides its inputs, in one place. The view changes it
// and then repaints the sections that show it.
struct ChatViewState {
    QList<Message> messages;            // the window shown, sorted by creation time, oldest first
    QStringList pendingFiles;           // local files waiting in the composer
    std::optional<qint64> replyToId;    // the message the next send answers
    std::optional<Message> replyingTo;
    // What the next send refers to when the chat was opened to answer a status or, privately, a
    // group message; a send consumes them.
    std::optional<PendingStatusReply> referencedStatus;
    std::optional<PendingGroupMessageReply> referencedGroupMessage;
    bool isLoading = false;             // a full load runs
    bool peerTyping = false;
    bool peerRecording = false;
    std::optional<qint64> currentUserId; // the signed-in user, known before the first paint
    bool hasMoreMessages = true;        // older pages may exist
    bool cacheHasOlder = false;         // the cache may hold messages older than those shown
    bool isLoadingMore = false;         // an older page is being fetched
    bool isBotPeer = false;
    bool peerIsContact = false;
    bool peerProfileLoading = false;    // a profile refresh runs
    std::optional<QString> peerUsername;
    int commonGroupCount = 0;
    QStringList commonGroupNames;
    bool peerCardHidden = false;
    bool isDragging = false;            // files are dragged over the message area
    bool showFormattingToolbar = false; // text is selected in the message field
    bool canSend = false;               // there is text or a file to send
    bool isRecording = false;           // a voice note is being recorded
    bool typingSent = false;            // "typing" went to the service and was not taken back
    std::optional<User> otherUser;      // the peer as the view last learned it
    std::optional<qint64> scrollTarget; // a message to bring into view once it is loaded
    int overscroll = 0;                 // wheel travel past the top, towards a pull to refresh
    std::optional<qint64> highlightedMessageId; // tinted for a moment after a jump
    // A group's members typing and recording, in the order they started; the user never.
    std::vector<MemberActivity> typingMembers;
    std::vector<MemberActivity> recordingMembers;
    // A group's member and sender names by user id, for the sender rows.
    QHash<qint64, QString> senderNames;

    std::unique_ptr<Clock::Timer> markReadTimer;   // 400-ms debounce of the quiet read mark
    std::unique_ptr<Clock::Timer> peerRefreshTimer; // 45-s profile refresh
    std::unique_ptr<Clock::Timer> readEventTimer;   // 800-ms debounce of a group's read events
    // Each typing or recording event clears its own flag later; a later event never postpones
    // an earlier one.
    std::vector<std::unique_ptr<Clock::Timer>> activityClears;
    // Bumped when the conversation changes: answers for the one before are dropped.
    quint64 loadGeneration = 0;
    // Bumped by each profile refresh: an answer overtaken by a newer refresh is dropped.
    quint64 profileGeneration = 0;
};
