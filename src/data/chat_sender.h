#pragma once

#include "core/async/clock.h"
#include "core/database/row_records.h"
#include "core/models/chat_ref.h"
#include "core/models/message.h"
#include "core/models/send_draft.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

class ChatSession;
class LocalStorageService;

// Why a send did not go through, and so what happens next.
struct SendError {
    enum class Kind {
        Offline,   // no network: the message waits for it
        Rejected,  // the service refused it (4xx): failed, with the service's text, until the user retries
        Transient, // 5xx, a time-out or a dropped connection: tried again after a pause, for as long as the program runs
        AuthLost,  // the account is no longer signed in: the message waits for that account
    };
    Kind kind = Kind::Transient;
    QString text;
    // The service itself answered (with an error status), as against not being reached at all.
    // Answered without a status: it took the request but sent no message back (no cause to tell).
    bool answered = false;
    // The status it answered with, when it did.
    std::optional<int> status{};

    // The kind of a failure thrown by a post; `online` tells a dropped connection from no network.
    [[nodiscard]] static SendError of(const std::exception_ptr &failure, bool online);
};

// The one road of the user's own messages to the service, for one account (its session owns it).
//
// send() first writes the pending message (shown at once, "sending", or "queued" offline) and what
// it was sent with (the draft: texts, ids, local files) in one transaction, so a message is never
// only in memory. Then it waits its turn in its chat's queue: one post in flight per chat, chats
// independent, and a chat's queue stops at its first failure, so the service gets a chat's
// messages in the order they were written. Every post carries the message's client uuid, under
// which the service keeps one copy whatever the repeats; the service's copy then takes the
// pending message's place (same row), or the failure decides (see SendError): the pause between
// tries doubles from 1 s to 60 s and the message says "retrying" once the service has failed it
// for a minute. A waiting queue tries again when the network returns or the realtime link
// reconnects (resume()), on its timer, and, when the service could not be reached, as soon as
// any request to it succeeds (serviceAnswered()). Messages left
// from an earlier run are picked up by start() in the order they were sent.
//
// Polls and shared contacts and places go only while the user waits for them: send() refuses
// them offline, and their first failed try, or the network going while they wait their turn,
// gives them up: their pending message and their inputs go, whether or not a screen is still
// there to say so, before attemptFailed() tells (draftOf() then has none).
//
// UI thread only; the storage must outlive it.
class ChatSender : public QObject {
    Q_OBJECT
public:
    // What the sender needs of the world.
    struct Road {
        // Uploads the draft's files and posts it under the client uuid; the service's copy comes
        // back. A failure is thrown as it happened (an ApiException tells the status).
        std::function<QCoro::Task<Message>(ChatRef chat, Draft draft, QString clientUuid)> post;
        // Whether the device has a network now; none: always.
        std::function<bool()> isOnline;
        // The service's copy of the message it keeps under the client uuid in the chat, if any.
        // A run that ended while a post was on the wire cannot tell whether the service took it,
        // and not every service keeps one copy per client uuid: such a message is looked up
        // before it is posted again. None: it is posted again.
        std::function<QCoro::Task<std::optional<Message>>(ChatRef chat, QString clientUuid)> find = {};
    };

    static constexpr qint64 kFirstPauseMs = 1000;
    static constexpr qint64 kLongestPauseMs = 60 * 1000;
    // How long the service fails a message before its bubble says it is retrying.
    static constexpr qint64 kRetryingAfterMs = 60 * 1000;

    ChatSender(ChatSession &session, LocalStorageService &storage, Road road, Clock &clock);
    ~ChatSender() override;

    // Keeps the message (see above) and returns its client uuid. Throws StorageException when it
    // could not be kept, and CorvessaException ("No internet connection") for a poll or a shared
    // item while offline: nothing is shown then and the caller keeps what the user wrote.
    QString send(ChatRef chat, const Draft &draft);
    // Sends a failed message again with what it was first sent with. When one of its files is
    // gone, the message stays failed, says which, and the file's name is returned.
    std::optional<QString> retry(const QString &clientId);
    // Fails a message that waits, as a refusal of the service would, with `text`: a voice note
    // recorded without a network is not left waiting for one. Nothing for a message on the wire.
    void fail(const QString &clientId, const QString &text);
    // Gives a message that was not sent up: its pending message and its inputs go.
    void discard(const QString &clientId);
    // Picks up the messages an earlier run left on their way, then sends what can go.
    void start();
    // Every waiting queue tries now (the network or the realtime link is back).
    void resume();
    // A request to the service succeeded: the queues that wait because it could not be reached
    // try now (those it answered with an error keep their pause).
    void serviceAnswered();

    // The draft a message on its way was sent with; none once the service took it.
    [[nodiscard]] std::optional<Draft> draftOf(const QString &clientId) const;
    // How many messages are on their way.
    [[nodiscard]] qsizetype pendingCount() const { return _pending.size(); }
    // Settled: no post on the wire and no queue that could post now. What still waits does so
    // for the clock (a pause), the network, its account or the user. settled() is sent when a
    // try ends and leaves the sender settled; tests wait for it instead of for a time.
    [[nodiscard]] bool isSettled() const;

Q_SIGNALS:
    // The service refused a message (kept failed, with the service's text).
    void refused(ChatRef chat, const QString &clientId, const QString &text);
    // A message went out: the service took it.
    void delivered(ChatRef chat, const QString &clientId, const Message &sent);
    // A try of a message failed; `error` tells what happens next (a refusal also emits refused()).
    void attemptFailed(ChatRef chat, const QString &clientId, const SendError &error);
    // A try ended and nothing is left to go now (see isSettled()).
    void settled();

private:
    struct Pending {
        ChatRef chat;
        Draft draft;
        PendingSendRow row;
        // An earlier run may have posted it and ended before the answer: every try looks it up
        // first (an empty answer may only mean the lookup could not see it yet).
        bool mayBeAtService = false;
    };
    struct Queue {
        QStringList order;                    // client ids, oldest first
        bool posting = false;
        qint64 pauseMs = 0;                   // the next pause after a failure; 0: none yet
        std::optional<QDateTime> failingSince;
        bool unreachable = false;             // the last try did not reach the service
        std::shared_ptr<Clock::Timer> timer;  // the pause before the next try
    };

    void enqueue(Pending pending);
    // The queues `which` picks try now: their pause ends.
    void wake(const std::function<bool(const Queue &)> &which);
    // Posts the head of the chat's queue when it may go now.
    void pump(ChatRef chat);
    QCoro::Task<> post(ChatRef chat, QString clientId);
    void onPosted(ChatRef chat, const QString &clientId, const Message &sent);
    void onFailed(ChatRef chat, const QString &clientId, const SendError &error);
    // Whether the queue's head would be posted by pump() now.
    [[nodiscard]] bool canPostNow(const Queue &queue) const;
    void tellIfSettled();
    void setState(Pending &pending, SendState state);
    // The message stays failed with `text` until the user retries it.
    void refuse(Pending &pending, const QString &text);
    // The file of the draft that is gone, if any.
    [[nodiscard]] static std::optional<QString> missingFile(const Draft &draft);
    [[nodiscard]] bool isOnline() const;

    ChatSession &_session;
    LocalStorageService &_storage;
    Road _road;
    Clock &_clock;
    QHash<QString, Pending> _pending;
    QHash<quint64, Queue> _queues;
    bool _started = false;
};
