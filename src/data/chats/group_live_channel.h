#pragma once

#include "data/chats/chat_live_channel.h"

// The realtime events of one open group or channel, on "group.<id>": new messages and the echo of
// the user's own, status receipts, edits, deletions for everyone, typing and recording. Their
// payloads are the conversation's (ChatLiveChannel reads both). `bind` makes the bindings,
// dropping the ones it made before. UI thread only.
class GroupLiveChannel : public ChatLiveChannel {
    Q_OBJECT
public:
    // The events bound, in the order they are registered. The link drops a leading ".", so
    // ".UserRecording" is the "UserRecording" binding.
    static const QStringList kEvents;

    explicit GroupLiveChannel(StorageUrlResolver urls, QObject *parent = nullptr);

    void bind(PusherService *pusher, qint64 groupId);

    [[nodiscard]] static QString channelName(qint64 groupId);
};
