#pragma once

#include "features/chats/chat_repository.h"
#include "features/chats/optimistic_message.h"
#include "features/chats/ui/media_preview/media_send_request.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class ProviderContainer;
class QWidget;
struct ChatViewState;

// What a sender needs of the chat view it sends for.
class ChatSendHost {
public:
    virtual ~ChatSendHost() = default;
    [[nodiscard]] virtual ChatViewState &sendState() = 0;
    [[nodiscard]] virtual qint64 sendConversationId() const = 0;
    [[nodiscard]] virtual QString composerText() const = 0;
    // Empties the message field without telling the peer anything.
    virtual void clearComposer() = 0;
    // The state changed: repaint what shows it.
    virtual void sendStateChanged() = 0;
    // Only the composer's flags changed (send button, formatting toolbar).
    virtual void composerChanged() = 0;
    virtual void scrollSendToBottom() = 0;
    // Where toasts of the sends show.
    [[nodiscard]] virtual QWidget *sendToastContext() = 0;
};

// The road of the user's own messages in a one-to-one chat: the optimistic entry at once, then
// the service's copy in its place (matched by client UUID or id), or the entry marked failed with
// what it was sent with kept beside it, so a retry sends the same files, references and flags.
// Offline, the message goes to the outbox and shows as queued; the composer is cleared only once
// the outbox took it.
//
// Lives as a child of the view; every step after an await first checks that it still does.
// UI thread only.
class ChatMessageSender : public QObject {
    Q_OBJECT
public:
    ChatMessageSender(ProviderContainer &container, ChatSendHost &host, QObject *parent = nullptr);

    // The field's text and the pending files as one message; nothing when both are empty.
    void sendMessage();
    // One album, or one message per file strictly in turn (online or queued); the reply target
    // and references go with the first. A failed message stops the rest, with one toast.
    void sendMedia(MediaSendRequest request);
    // A recorded voice note: never queued, so offline it fails like any refused send.
    void sendVoiceMessage(const QString &path);
    // Sends a failed entry again with everything it was first sent with. A file that has gone
    // since leaves the entry failed, with a toast.
    void retryFailedMessage(const Message &failed);
    // The referenced status and group message as ids, cleared from the state.
    // What the composer's next message refers to (a status, a group message), left in place.
    [[nodiscard]] OutgoingReferences pendingReferences() const;
    [[nodiscard]] OutgoingReferences consumeOutgoingReferences();
    // The composed message as an entry of `status` in the history, with the composer emptied for
    // the next one (text, files, reply and references) and the sidebar row moved up.
    Message showComposedMessage(const QString &clientUuid, const QString &text, SendState sendState, OptimisticMessage::AttachmentKinds kinds);
    // The entry with that client id becomes "failed"; the caller repaints.
    void markOptimisticSendFailed(const QString &clientUuid);

    // A send under way or failed, as it went out (for a retry); none once it was sent.
    [[nodiscard]] std::optional<OutgoingMessage> sendInputsOf(const QString &clientUuid) const;

    static constexpr auto kQueuedToast = "Message queued. Will be sent when you're online.";
    static constexpr auto kMediaQueuedToast = "Messages queued. Will be sent when you're online.";

private:
    [[nodiscard]] ChatRepository *repository() const;
    [[nodiscard]] bool isOnline() const;
    QCoro::Task<> sendOnline(QString text);
    QCoro::Task<> queueOffline(QString text);
    QCoro::Task<> retry(Message failed);
    // What one media message carries besides its files.
    struct Batch {
        QStringList files;
        std::optional<QString> caption;
        bool attachReply = false;
        std::optional<qint64> replyTo;
        OutgoingReferences references;
        bool viewOnce = false;
        bool online = true;
    };
    QCoro::Task<> sendMediaBatches(MediaSendRequest request);
    QCoro::Task<> sendVoice(QString path);
    // Throws when the message could not be sent or queued.
    QCoro::Task<> sendBatch(Batch batch);
    // Voice notes are refused up front without internet; other sends try the service anyway.
    enum class InternetCheck { none, required };
    // Sends `outgoing`, whose optimistic entry is on screen under its client id, and puts the
    // service's copy in the entry's place (the caller repaints). On failure the entry is marked
    // failed and the error rethrown. None when this sender went away meanwhile.
    QCoro::Task<std::optional<Message>> deliver(qint64 conversationId, OutgoingMessage outgoing, InternetCheck internet);
    // Repaints after a sent message took its entry's place, scrolls to it and moves its sidebar
    // row up.
    void showSent(const Message &sent);
    void bumpSidebar(const Message &message);
    [[nodiscard]] bool peerIsAssistant() const;

    ProviderContainer &_container;
    ChatSendHost &_host;
    // The inputs of each send that has not been confirmed, by client UUID.
    QHash<QString, OutgoingMessage> _inputs;
};

// "<prefix><cause>", without repeating a prefix the cause already starts with.
[[nodiscard]] QString failureToastText(const QString &prefix, const QString &cause);
