#pragma once

#include "core/models/chat_ref.h"
#include "core/models/message.h"
#include "data/chats/chat_live_events.h"
#include "realtime/pusher_frame.h"
#include "realtime/pusher_service.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class ChatFeed;

// The realtime events of one open chat, on its channel ("conversation.<id>" or "group.<id>", with
// a group's call signals on "group.<id>.call"). A conversation and a group name their events
// apart, but typing, recording, new messages, status receipts, edits and deletions arrive in the
// same shapes: each event is read here and handed on as a typed signal; a payload of the wrong
// shape ends that event with one debug line and nothing else.
//
// `bind` makes the bindings of the chat's kind (see kConversationEvents and kGroupEvents),
// dropping the ones it made before; `unbind` removes them all, and so does the destructor. The
// realtime link must outlive the bindings. Given the chat feed, receipts, edits and deletions go
// there too, so that the chat session keeps the cached messages and the chat's row in step. A
// message event is read only while something listens to messageArrived: the chat session reads
// the inbox's copy of each message (and reports it delivered). UI thread only.
class ChatLiveChannel : public QObject {
    Q_OBJECT
public:
    // The events bound for each kind, in the order they are registered. The link drops a leading
    // "." of an event name, so a group's ".UserRecording" is its "UserRecording" binding. A
    // group's "CallSignal" lies on its call channel.
    static const QStringList kConversationEvents;
    static const QStringList kGroupEvents;

    // `urls` resolves the file addresses of the messages it reads.
    explicit ChatLiveChannel(StorageUrlResolver urls, QObject *parent = nullptr);
    ~ChatLiveChannel() override;

    void bind(PusherService *pusher, ChatRef chat);
    void unbind();
    // The feed must outlive the channel; none stops handing events there.
    void feedTo(ChatFeed *feed);

    [[nodiscard]] static QString channelName(ChatRef chat);
    [[nodiscard]] static QString callChannelName(qint64 groupId);
    [[nodiscard]] const PusherListenerRegistry &registry() const { return _registry; }
    // The chat bound last.
    [[nodiscard]] ChatRef chat() const { return _chat; }

Q_SIGNALS:
    void typing(std::optional<qint64> userId, bool active, const QString &name);
    void recording(std::optional<qint64> userId, bool active, const QString &name);
    void messageArrived(const Message &message, const QString &clientId);
    void receipt(qint64 messageId, std::optional<QString> status, std::optional<QString> rawDeliveredAt, std::optional<QString> rawReadAt);
    void edited(qint64 messageId, std::optional<QString> body, std::optional<QString> rawEditedAt);
    void deletedForEveryone(qint64 messageId);
    // A conversation's call invitation: the event's data and its payload, both as maps.
    void callInvited(const QJsonObject &data);
    // Members of a group read something: its receipts are worth fetching again.
    void groupRead();
    // A group call ended: the call messages of that session show it ended.
    void groupCallEnded(const ChatLiveEvents::CallEnd &end);

private:
    // One event of a channel: its handler is given data that is a map (JSON text holding one is
    // decoded first). A handler that fails writes `failurePrefix` and the failure; without a
    // prefix it writes nothing.
    struct Binding {
        QString event;
        QString failurePrefix;
        std::function<void(const PusherEventData &)> handler;
        QString channel = {}; // the chat's own channel when empty
    };
    [[nodiscard]] QList<Binding> conversationBindings();
    [[nodiscard]] QList<Binding> groupBindings();
    void listen(const Binding &binding);

    void readTyping(const PusherEventData &data);
    void readRecording(const PusherEventData &data, bool strict);
    // `applyFailurePrefix` is written when the message itself cannot be read.
    void readMessage(const PusherEventData &data, const QString &applyFailurePrefix);
    void readStatusUpdate(const PusherEventData &data);
    void readEdit(const PusherEventData &data);
    // A group's deletions are always for everyone; a conversation's say so.
    void readDeletion(const PusherEventData &data, bool alwaysForEveryone);
    void readDeliveries(const PusherEventData &data);
    void readReads(const PusherEventData &data);
    void readCallSignal(const PusherEventData &data);
    void readGroupCallSignal(const PusherEventData &data);
    void emitReceipts(const QList<ChatLiveEvents::Receipt> &receipts);

    QPointer<PusherService> _pusher;
    QString _channel;
    ChatRef _chat;
    PusherListenerRegistry _registry;
    StorageUrlResolver _urls;
    QList<QMetaObject::Connection> _feedConnections;
};
