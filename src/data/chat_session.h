#pragma once

#include "core/async/clock.h"
#include "core/providers/provider_container.h"
#include "data/chat_changes.h"
#include "data/chat_sender.h"
#include "data/chats.h"
#include "data/messages.h"
#include "utils/storage_url.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

class InboxEvent;
class LocalStorageService;
class Preferences;
struct ChatStoreBatch;

// The chat state of one signed-in account: its chats and a window of each chat's messages. It is
// made at sign-in and ends at every change of account; work still running for it (coroutines hold
// a QPointer) stops when it goes, so nothing of one account reaches the next. It is the one writer
// of chats and messages: every source (list pages, the realtime inbox, the chats' channels) hands
// its events to one of the apply operations, which update the state, write the cache through in
// one transaction per event and mark what changed on the feed (changes()), which announces it
// once per event-loop turn. UI thread only; the storage must outlive the session.
class ChatSession : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Tells the sender that its message reached this device (once per id, see the service).
        std::function<void(qint64 messageId)> reportDelivered;
        // Whether the user has this chat open now: its new messages are read at once.
        std::function<bool(ChatRef chat)> isOpen;
        // Times receipts and lapses activity; none: the system's time, and activity lasts until
        // its "off".
        Clock *clock = nullptr;
        // Resolves the storage paths of pushed messages.
        StorageUrlResolver urls;
        // How the user's own messages reach the service; none: they wait.
        ChatSender::Road sending;
    };

    ChatSession(LocalStorageService &storage, std::optional<qint64> userId, Hooks hooks, QObject *parent = nullptr);
    ~ChatSession() override;

    // The user the stored sign-in names (the id may have been stored as text); none signed out.
    [[nodiscard]] static std::optional<qint64> storedUserOf(const Preferences &prefs);

    [[nodiscard]] std::optional<qint64> userId() const { return _userId; }
    [[nodiscard]] const Chats &chats() const { return _chats; }
    [[nodiscard]] const Messages &messages() const { return _messages; }
    [[nodiscard]] ChatChanges &changes() { return _changes; }
    // The one road of the user's own messages to the service.
    [[nodiscard]] ChatSender &sender() { return *_sender; }

    // A list page from the service or the cache: each chat's record as the page has it. What only
    // this device knows (the manual mark, the draft, activity) stays.
    void applyPage(const QList<ConversationSummary> &conversations);
    void applyPage(const QList<GroupSummary> &groups);
    // A page of one chat's messages: they join its window.
    void applyPage(ChatRef chat, const QList<Message> &messages);
    // A message of the user's inbox channel: joins its chat's window, moves the chat's row with
    // one more unread (unless the user sent it, has the chat open or saw it already) and is cached;
    // a peer's message is reported delivered. An event for another account is dropped.
    void applyInbox(const InboxEvent &event, qint64 boundUserId);
    // A delivery or read receipt of the user's own message (status, delivered and read times as
    // the service sends them): the message and, when it is the chat's last, the row's tick.
    void applyReceipt(ChatRef chat, qint64 messageId, std::optional<QString> status, std::optional<QString> rawDeliveredAt,
                      std::optional<QString> rawReadAt);
    void applyEdit(ChatRef chat, qint64 messageId, std::optional<QString> body, std::optional<QString> rawEditedAt);
    void applyDelete(ChatRef chat, qint64 messageId, bool forEveryone);
    void applyReaction(ChatRef chat, qint64 messageId, QList<Reaction> reactions);
    // A member typing or recording (or stopping), lapsing after `lastsMs` unless renewed.
    void applyActivity(ChatRef chat, qint64 memberId, ChatEntry::Activity activity, bool active, qint64 lastsMs);
    // The chats where someone types or records now.
    [[nodiscard]] QList<ChatRef> chatsWithActivity() const;
    // The chat was read here: no unread left, manual mark gone.
    void applyRead(ChatRef chat);
    // A message sent from this device (or the user's own seen elsewhere) is the chat's last.
    void applySent(ChatRef chat, const Message &message, bool fromMe);
    // Messages a catch-up pulled (cached already): they join the window and the newest moves the
    // row, one more unread unless the user sent it or has the chat open.
    void applyCatchUp(ChatRef chat, const QList<Message> &messages, const Message &newest, const QString &preview, bool open);
    // The chat's history was cleared: no message left in the window, none on the row.
    void applyCleared(ChatRef chat);

    // Settled: no change waits to be announced, no write to the cache is deferred, and the
    // sender is settled (see ChatSender::isSettled()). settled() is sent when the last deferred
    // write is done, or the sender settles, and the rest holds too; tests wait for it rather than
    // for a time before they read the cache or what the session shows.
    [[nodiscard]] bool isSettled() const;

    // The user's own messages on their way, as the sender moves them. Each writes the message's
    // row and its send inputs in one transaction before it returns (StorageException otherwise).
    // A message just sent: its pending entry joins its chat and moves the chat's row.
    void applyOutgoing(ChatRef chat, const Message &entry, const PendingSendRow &inputs);
    // The pending entry is now `state` (sending, queued, retrying or failed); its inputs as given.
    void applySendState(ChatRef chat, const QString &clientId, SendState state, const PendingSendRow &inputs);
    // The service took the message: its copy takes the entry's place, the inputs go.
    void applySendConfirmed(ChatRef chat, const QString &clientId, const Message &sent);
    // The user gave the message up: its entry and inputs go.
    void applySendDiscarded(ChatRef chat, const QString &clientId);

Q_SIGNALS:
    // After the session's state was written to the cache: tests and tools wait on it.
    void stored();
    // See isSettled().
    void settled();

private:
    [[nodiscard]] QDateTime now() const;
    // A list page of one kind: each chat's record as the page has it, announced when it changed.
    template <typename Summary>
    void applyListPage(const QList<Summary> &page, ChatRef (*chatOf)(qint64));
    ChatEntry &entryFor(ChatRef chat, const Message &message, const QJsonObject &raw);
    // The batch is written before the cache is next read, at the latest behind the repaints the
    // changes' flush asks for.
    void write(ChatStoreBatch batch);
    void writeAfterRepaints();
    void tellIfSettled();
    // The chat's row shows `message` last: its tick follows the message's receipts.
    void applyRowTick(ChatRef chat, const Message &message, ChatStoreBatch &batch);
    void endActivity(ChatEntry &entry, qint64 memberId);
    // When `message` is the chat's last, its row shows it changed (an edit, a deletion) as
    // `preview`, in its place.
    void showChangedLastMessage(ChatRef chat, const Message &message, const QString &preview, ChatStoreBatch &batch);
    // The pending message with that client id: its window entry, else its stored row; none when
    // it is in neither.
    [[nodiscard]] std::optional<Message> pendingMessage(ChatRef chat, const QString &clientId) const;
    // `message` is in the window (when its chat's window holds it) and in the batch; when it is
    // the chat's last, the row follows it.
    void putOwnMessage(ChatRef chat, const Message &message, ChatStoreBatch &batch, MessageChange::Flags changed);
    // The store row of a message outside the window, changed by `change` (a receipt also moves
    // the row's tick when the message is the chat's newest); announced as `changed`.
    QCoro::Task<> updateStoredOnly(ChatRef chat, qint64 messageId, std::function<bool(QList<Message> &)> change, MessageChange::Flags changed);
    // Applies `change` to one message: in the window, where it is stored and announced as
    // `changed` (the entry is returned), else to its store row only (none is returned).
    // When `rowPreview` is given and the message is the chat's last, its row shows what that says.
    MessageEntry *changeMessage(ChatRef chat, qint64 messageId, const std::function<bool(QList<Message> &)> &change, MessageChange::Flag changed,
                                const QString &what, const std::function<QString(const Message &)> &rowPreview = {});

    LocalStorageService &_storage;
    const std::optional<qint64> _userId;
    Hooks _hooks;
    Chats _chats;
    Messages _messages;
    ChatChanges _changes;
    // Per chat and member, the timer that lapses its activity.
    QHash<QPair<quint64, qint64>, std::shared_ptr<Clock::Timer>> _activityTimers;
    QSet<quint64> _busyChats;
    // Batches handed to the storage and not yet written (or dropped).
    int _unwritten = 0;
    std::unique_ptr<ChatSender> _sender; // last: it reaches the state above while it goes
};

// The signed-in account's session; a new one after every change of account.
extern const Provider<ChatSession> chatSessionProvider;
