#pragma once

#include "data/chats/chat_live_channel.h"

#include <QJsonObject>

// The realtime events of one open one-to-one conversation, on "conversation.<id>": typing and
// recording, new messages and the echo of the user's own, delivery and read receipts, edits,
// deletions and call signals (ChatLiveChannel reads what groups send alike). `bind` makes the ten
// bindings, dropping the ones it made before. UI thread only.
class ConversationLiveChannel : public ChatLiveChannel {
    Q_OBJECT
public:
    // The events bound, in the order they are registered.
    static const QStringList kEvents;

    explicit ConversationLiveChannel(StorageUrlResolver urls, QObject *parent = nullptr);

    void bind(PusherService *pusher, qint64 conversationId);

    [[nodiscard]] static QString channelName(qint64 conversationId);

Q_SIGNALS:
    // A call invitation: the event's data and its payload, both as maps.
    void callInvited(const QJsonObject &data);

private:
    void onDelivered(const PusherEventData &data);
    void onRead(const PusherEventData &data);
    void onCallSignal(const PusherEventData &data);
};
