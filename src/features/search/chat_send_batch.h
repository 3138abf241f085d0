#pragma once

#include "core/async/clock.h"
#include "core/models/chat_ref.h"
#include "core/models/send_draft.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <optional>

class ChatSender;
struct SendError;

// Several messages handed to the send road at once, and what became of each: the pickers send
// through the account's ChatSender like any composer (kept, queued per chat, retried), and wait
// here to tell the user how it went.
class ChatSendBatch : public QObject {
    Q_OBJECT
public:
    // One message for one chat: a new draft, or a refused message of an earlier batch sent again
    // (its pending copy in the chat is reused, so no second bubble shows).
    struct Item {
        ChatRef chat;
        std::optional<Draft> draft{};
        QString retryOf{};
    };
    struct Outcome {
        enum class State {
            delivered, // the service took it
            onItsWay,  // not yet: it waits for the network or a retry and goes out by itself
            refused,   // the service refused it; `clientId` sends it again
        };
        ChatRef chat;
        QString clientId;
        State state = State::onItsWay;
        QString error{};                 // refused: the service's text
        std::optional<int> status{};     // refused: the status it answered with
        bool kept = true;                // false: the sender could not keep it, a retry sends it anew
    };

    // How long a batch waits for the service before it counts what is still out as on its way.
    static constexpr qint64 kSettleMs = 15000;

    explicit ChatSendBatch(Clock &clock, QObject *parent = nullptr) : QObject(parent), _clock(clock) {}

    // Hands every item to `sender` at once and waits until each one settled; the outcomes come
    // in the items' order. A message the sender cannot keep counts as refused with its reason.
    // Ends with no outcomes when the batch or the sender goes first.
    [[nodiscard]] QCoro::Task<QList<Outcome>> run(ChatSender *sender, QList<Item> items);

Q_SIGNALS:
    void progressed();

private:
    void onAttemptFailed(const QString &clientId, const SendError &error);

    Clock &_clock;
    QHash<QString, Outcome> _settled; // by client id
};
