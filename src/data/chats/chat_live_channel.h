#pragma once

#include "core/models/chat_ref.h"
#include "core/models/message.h"
#include "data/chats/chat_live_events.h"
#include "realtime/pusher_frame.h"
#include "realtime/pusher_service.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class ChatFeed;

// What the channel of one open chat says, read once for both kinds of chat: a one-to-one
// conversation and a group name their events apart, but typing, recording, new messages, status
// receipts, edits and deletions arrive in the same shapes. Each event is read here and handed on
// as a typed signal; a payload of the wrong shape ends that event with one debug line and nothing
// else.
//
// A kind binds its events through bindAll (dropping the ones it made before); `unbind` removes
// them all, and so does the destructor. The realtime link must outlive the bindings. Given the
// chat feed, receipts, edits and deletions go there too, so that the chat session keeps the
// cached messages and the chat's row in step. A message event is read only while something
// listens to messageArrived: the chat session reads the inbox's copy of each message (and reports
// it delivered). UI thread only.
class ChatLiveChannel : public QObject {
    Q_OBJECT
public:
    ~ChatLiveChannel() override;

    void unbind();
    // The feed must outlive the channel; none stops handing events there.
    void feedTo(ChatFeed *feed);

    [[nodiscard]] const PusherListenerRegistry &registry() const { return _registry; }
    // The chat bound last.
    [[nodiscard]] ChatRef chat() const { return _chat; }

Q_SIGNALS:
    void typing(std::optional<qint64> userId, bool active);
    void recording(std::optional<qint64> userId, bool active);
    void messageArrived(const Message &message, const QString &clientId);
    void receipt(qint64 messageId, std::optional<QString> status, std::optional<QString> rawDeliveredAt, std::optional<QString> rawReadAt);
    void edited(qint64 messageId, std::optional<QString> body, std::optional<QString> rawEditedAt);
    void deletedForEveryone(qint64 messageId);

protected:
    // `urls` resolves the file addresses of the messages it reads.
    explicit ChatLiveChannel(StorageUrlResolver urls, QObject *parent = nullptr);

    // One event of the channel: its handler is given data that is a map (JSON text holding one is
    // decoded first). A handler that fails writes `failurePrefix` and the failure; without a
    // prefix it writes nothing.
    struct Binding {
        QString event;
        QString failurePrefix;
        std::function<void(const PusherEventData &)> handler;
    };
    void bindAll(PusherService *pusher, ChatRef chat, const QString &channel, const QList<Binding> &bindings);

    // The readers both kinds share (ChatLiveEvents reads the data), each handing on what it read.
    void readTyping(const PusherEventData &data);
    void readRecording(const PusherEventData &data);
    // `applyFailurePrefix` is written when the message itself cannot be read.
    void readMessage(const PusherEventData &data, const QString &applyFailurePrefix);
    void readStatusUpdate(const PusherEventData &data);
    void readEdit(const PusherEventData &data);
    // A group's deletions are always for everyone; a conversation's say so.
    void readDeletion(const PusherEventData &data, bool alwaysForEveryone);
    void emitReceipts(const QList<ChatLiveEvents::Receipt> &receipts);

private:
    void listen(const Binding &binding);

    QPointer<PusherService> _pusher;
    QString _channel;
    ChatRef _chat;
    PusherListenerRegistry _registry;
    StorageUrlResolver _urls;
    QList<QMetaObject::Connection> _feedConnections;
};
