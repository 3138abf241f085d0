/*
 * Hands a list of messages to a ChatSender and waits in a coroutine until the fate of each is
 * known or the patience runs out. The sender's signals record outcomes in `_settled` and emit
 * progressed(), and each progressed() makes run() test its condition again. Every run() clears the
 * shared map at its start, so a batch must finish one run before it begins the next.
 */
#include "features/search/chat_send_batch.h"

#include "core/async/exceptions.h"
#include "core/session/next_emission.h"
#include "data/chat_sender.h"

#include <algorithm>

void ChatSendBatch::onAttemptFailed(const QString &clientId, const SendError &error)
{
    Outcome outcome;
    outcome.clientId = clientId;
    // Only a rejection is a refusal. Other failures are recorded with the default state, on its
    // way, so the batch stops waiting for a message the sender still holds.
    if (error.kind == SendError::Kind::Rejected) {
        outcome.state = Outcome::State::refused;
        outcome.error = error.text;
        outcome.status = error.status;
    }
    // Any other failure leaves the message with its road, which sends it when it can.
    _settled.insert(clientId, outcome);
    Q_EMIT progressed();
}

QCoro::Task<QList<ChatSendBatch::Outcome>> ChatSendBatch::run(ChatSender *sender, QList<Item> items)
{
    // The batch or the sender may be deleted while the coroutine is suspended; these pointers turn
    // null then, where `this` and `sender` would dangle.
    QPointer<ChatSendBatch> self(this);
    QPointer<ChatSender> road(sender);
    if (!road)
        throw CorvessaException(QStringLiteral("No connection to the service"));
    _settled.clear();
    // Connected before the first send, so a signal raised inside send() or retry() is recorded
    // too. Messages sent outside this batch also land in the map, but their ids are never looked
    // up.
    const QMetaObject::Connection delivered = connect(road, &ChatSender::delivered, this, [this](ChatRef, const QString &clientId) {
        _settled.insert(clientId, Outcome{{}, clientId, Outcome::State::delivered});
        Q_EMIT progressed();
    });
    const QMetaObject::Connection failed = connect(road, &ChatSender::attemptFailed, this,
                                                   [this](ChatRef, const QString &clientId, const SendError &error) { onAttemptFailed(clientId, error); });
    // The account may go meanwhile (a sign-out): the wait ends with it.
    const QMetaObject::Connection gone = connect(road, &QObject::destroyed, this, &ChatSendBatch::progressed);

    QList<Outcome> outcomes;
    for (const Item &item : std::as_const(items)) {
        Outcome outcome{item.chat, item.retryOf};
        try {
            if (item.draft)
                outcome.clientId = road->send(item.chat, *item.draft);
            else if (const std::optional<QString> gone = road->retry(item.retryOf))
                throw CorvessaException(QStringLiteral("The file %1 is no longer there").arg(*gone));
        } catch (...) {
            // Never kept: nothing to send again, so a retry starts it anew.
            outcome.clientId = QStringLiteral("unsent:%1").arg(outcomes.size());
            outcome.state = Outcome::State::refused;
            outcome.error = describeException(std::current_exception());
            outcome.kept = false;
            // Settled at once under an id made from the item's index (a failing third item gets
            // "unsent:2"), because no signal will come for it and the wait would run to its limit.
            _settled.insert(outcome.clientId, outcome);
        }
        outcomes.append(outcome);
    }

    bool waitedLong = false;
    // The timer emits progressed() to wake the loop when the service stays silent. It is declared
    // after `waitedLong`, which it refers to, so it is destroyed first.
    const std::unique_ptr<Clock::Timer> patience = _clock.singleShot(kSettleMs, this, [this, &waitedLong] {
        waitedLong = true;
        Q_EMIT progressed();
    });
    const auto allSettled = [&] {
        return std::all_of(outcomes.cbegin(), outcomes.cend(), [this](const Outcome &o) { return _settled.contains(o.clientId); });
    };
    // `self` is tested first because allSettled() reads a member. With no items the condition is
    // met at once and nothing is awaited.
    while (self && road && !waitedLong && !allSettled())
        co_await NextEmission(this, &ChatSendBatch::progressed);
    if (!self)
        co_return {};
    // A later run() connects anew; connections left from this one would handle every signal twice.
    disconnect(delivered);
    disconnect(failed);
    disconnect(gone);
    if (!road)
        co_return {};
    for (Outcome &outcome : outcomes) {
        const auto settled = _settled.constFind(outcome.clientId);
        if (settled == _settled.cend())
            continue; // still out: on its way
        outcome.state = settled->state;
        outcome.error = settled->error;
        outcome.status = settled->status;
        outcome.kept = settled->kept;
    }
    co_return outcomes;
}
