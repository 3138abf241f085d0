#pragma once

#include "core/models/chat_ref.h"
#include "core/models/message.h"
#include "core/models/send_draft.h"
#include "features/chats/ui/media_preview/media_send_request.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>

class ChatSession;
struct SendError;
struct ChatViewDeps;
class QWidget;
struct ChatViewState;

// What a sender needs of the chat view it sends for.
class ChatSendHost {
public:
    virtual ~ChatSendHost() = default;
    [[nodiscard]] virtual ChatViewState &sendState() = 0;
    // The conversation or group the view sends to.
    [[nodiscard]] virtual ChatRef sendChat() const = 0;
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

// The chat view's side of sending: turns what the composer holds into drafts for the account's
// chat sender, empties the composer once the sender kept them, and tells the user what happened
// (queued offline, refused by the service, a file gone on retry). The messages themselves, their
// states and their retries are the sender's: they outlive the view. UI thread only.
class ChatMessageSender : public QObject {
    Q_OBJECT
public:
    ChatMessageSender(const ChatViewDeps &deps, ChatSendHost &host, QObject *parent = nullptr);

    // The field's text and the pending files as one message; nothing when both are empty.
    void sendMessage();
    // One album, or one message per file in turn; the reply target and references go with the
    // first.
    void sendMedia(const MediaSendRequest &request);
    // A recorded voice note: never queued, so offline it fails at once like any refused send
    // (a retry sends it).
    void sendVoiceMessage(const QString &path);
    // A composed poll (a group's): shown at once, then replaced by the service's copy ("Poll
    // sent"). A poll is composed again rather than kept: offline, or when its send fails in any
    // way, it goes with a toast and nothing waits or retries (the chat sender gives it up even
    // when this view has closed meanwhile).
    void sendPoll(const QJsonObject &poll);
    // A shared item (a contact, a place) as one message; like a poll, never kept for later.
    void share(const Draft &draft, const QString &failurePrefix) { sendDrafts({draft}, failurePrefix); }
    // Sends a failed message again with everything it was first sent with. A file that has gone
    // since leaves it failed, with a toast.
    void retryFailedMessage(const Message &failed);
    // What the composer's next message refers to (a status, a group message), left in place.
    [[nodiscard]] SendReferences pendingReferences() const;

    static constexpr auto kQueuedToast = "Message queued. Will be sent when you're online.";
    static constexpr auto kMediaQueuedToast = "Messages queued. Will be sent when you're online.";

private:
    [[nodiscard]] ChatSession *session();
    [[nodiscard]] bool isOnline() const;
    // Hands the drafts to the sender in order; their client uuids when it kept them all, none
    // otherwise. A failure to keep one is toasted with `failurePrefix` and stops the rest.
    QStringList sendDrafts(const QList<Draft> &drafts, const QString &failurePrefix);
    // The reply target and references are used: the composer forgets them.
    void clearAnswer();
    void onRefused(ChatRef chat, const QString &clientId, const QString &text);
    void onDelivered(ChatRef chat, const QString &clientId);
    void onAttemptFailed(ChatRef chat, const QString &clientId, const SendError &error);
    [[nodiscard]] bool peerIsAssistant() const;

    const ChatViewDeps &_deps;
    ChatSendHost &_host;
    QPointer<ChatSession> _listened; // the session whose sender this view hears
    // By client uuid, how a refusal of a message sent or retried from here starts its toast: the
    // road it took (a message, media, a voice note, a retry) has its own words.
    QHash<QString, QString> _refusalPrefixes;
    // The polls sent from here that the service has not taken yet, by client uuid.
    QSet<QString> _polls;
};

// "<prefix><cause>", without repeating a prefix the cause already starts with; without a cause,
// the prefix alone ("Failed to send poll").
[[nodiscard]] QString failureToastText(const QString &prefix, const QString &cause);
