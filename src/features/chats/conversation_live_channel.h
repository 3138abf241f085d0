#pragma once

#include "core/models/message.h"
#include "features/chats/conversation_live_events.h"
#include "realtime/pusher_frame.h"
#include "realtime/pusher_service.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <optional>

class ChatFeed;

// The realtime events of one open one-to-one conversation, on "conversation.<id>": typing and
// recording, new messages and the echo of the user's own, delivery and read receipts, edits,
// deletions and call signals. Each event is read (by ConversationLiveEvents) and handed on as a
// typed signal; a payload of the wrong shape ends that event with one debug line and nothing else.
//
// `bind` makes the ten bindings through its own listener registry (dropping the ones it made
// before), `unbind` removes them all; the destructor unbinds too. The realtime link must outlive
// the channel's bindings. Given the chat feed, its receipts, edits and deletions go there too, so
// that the chat session keeps the cached messages and the chat's row in step. A message event is
// read only while something listens to messageArrived: the chat session reads the inbox's copy
// of each message (and reports it delivered). UI thread only.
class ConversationLiveChannel : public QObject {
    Q_OBJECT
public:
    // The events bound, in the order they are registered.
    static const QStringList kEvents;

    // `urls` resolves the file addresses of the messages it reads.
    explicit ConversationLiveChannel(StorageUrlResolver urls, QObject *parent = nullptr);
    ~ConversationLiveChannel() override;

    void bind(PusherService *pusher, qint64 conversationId);
    void unbind();
    // The feed must outlive the channel; none stops handing events there.
    void feedTo(ChatFeed *feed);

    [[nodiscard]] const PusherListenerRegistry &registry() const { return _registry; }
    [[nodiscard]] static QString channelName(qint64 conversationId);

Q_SIGNALS:
    void typing(std::optional<qint64> userId, bool active);
    void recording(std::optional<qint64> userId, bool active);
    void messageArrived(const Message &message, const QString &clientId);
    void receipt(qint64 messageId, std::optional<QString> status, std::optional<QString> rawDeliveredAt, std::optional<QString> rawReadAt);
    void edited(qint64 messageId, std::optional<QString> body, std::optional<QString> rawEditedAt);
    void deletedForEveryone(qint64 messageId);
    // A call invitation: the event's data and its payload, both as maps.
    void callInvited(const QJsonObject &data);

private:
    // Each handler is given data that is a map. Most read a few members of it (straight from the
    // frame's text when the map is flat); the message and call events take the decoded map.
    void listen(const QString &event, void (ConversationLiveChannel::*handler)(const PusherEventData &));
    void onTyping(const PusherEventData &data);
    void onRecording(const PusherEventData &data);
    void onMessageSent(const PusherEventData &data);
    void onStatusUpdated(const PusherEventData &data);
    void onDelivered(const PusherEventData &data);
    void onRead(const PusherEventData &data);
    void onEdited(const PusherEventData &data);
    void onDeleted(const PusherEventData &data);
    void onCallSignal(const PusherEventData &data);
    void emitReceipts(const QList<ConversationLiveEvents::Receipt> &receipts);

    QPointer<PusherService> _pusher;
    QString _channel;
    PusherListenerRegistry _registry;
    StorageUrlResolver _urls;
    qint64 _conversationId = 0;
    QList<QMetaObject::Connection> _feedConnections;
};
