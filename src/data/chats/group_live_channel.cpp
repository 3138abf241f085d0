/*
 * Connects the events of one group's realtime channel to the readers of ChatLiveChannel. The work
 * is done by bind, which hands bindAll the group's reference, its channel name and a table whose
 * rows hold an event name, an error text and a handler; reading the payload is left to the base
 * class.
 */
#include "data/chats/group_live_channel.h"

// The same seven events in the same order as the table in bind. The two lists are separate, so an
// event added to one has to be added to the other.
const QStringList GroupLiveChannel::kEvents{
    QStringLiteral("GroupMessageSent"), QStringLiteral("MessageStatusUpdated"), QStringLiteral("GroupMessageEdited"),
    QStringLiteral("GroupMessageDeleted"), QStringLiteral("TypingInGroup"), QStringLiteral("GroupTyping"), QStringLiteral("UserRecording"),
};

GroupLiveChannel::GroupLiveChannel(StorageUrlResolver urls, QObject *parent) : ChatLiveChannel(urls, parent) {}

QString GroupLiveChannel::channelName(qint64 groupId)
{
    return QStringLiteral("group.") + QString::number(groupId);
}

void GroupLiveChannel::bind(PusherService *pusher, qint64 groupId)
{
    // Typing arrives under two event names, and both rows copy this one handler. Like the other
    // handlers it captures this, so the bindings must not outlive the object.
    const auto typingEvent = [this](const PusherEventData &data) { readTyping(data); };
    bindAll(pusher, ChatRef::group(groupId), channelName(groupId),
            {
                {QStringLiteral("GroupMessageSent"), QStringLiteral("GroupChatView: error handling GroupMessageSent: "),
                 [this](const PusherEventData &data) { readMessage(data, QStringLiteral("GroupChatView: error applying real-time message: ")); }},
                {QStringLiteral("MessageStatusUpdated"), QStringLiteral("GroupChatView: error handling MessageStatusUpdated: "),
                 [this](const PusherEventData &data) { readStatusUpdate(data); }},
                {QStringLiteral("GroupMessageEdited"), QStringLiteral("GroupChatView: error handling GroupMessageEdited: "),
                 [this](const PusherEventData &data) { readEdit(data); }},
                // A group's deletion event names only the message: it is gone for everyone.
                {QStringLiteral("GroupMessageDeleted"), QStringLiteral("GroupChatView: error handling GroupMessageDeleted: "),
                 [this](const PusherEventData &data) { readDeletion(data, true); }},
                {QStringLiteral("TypingInGroup"), QString(), typingEvent},
                {QStringLiteral("GroupTyping"), QString(), typingEvent},
                {QStringLiteral("UserRecording"), QString(), [this](const PusherEventData &data) { readRecording(data); }},
            });
}
