/*
 * Keeps one state per message id in `_cards` and changes it from two coroutines, which announce
 * each change through `changed`. ensureLoaded() and vote() start them without waiting for the end.
 * A vote builds on the poll that load() has stored, so it does nothing before that.
 */
#include "features/polls/poll_card_store.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>

void PollCardStore::ensureLoaded(qint64 messageId, bool isGroup)
{
    if (_cards.contains(messageId))
        return;
    launchGuarded(load(messageId, isGroup), QStringLiteral("Poll load"));
}

void PollCardStore::vote(qint64 messageId, qint64 optionId)
{
    launchGuarded(sendVote(messageId, optionId), QStringLiteral("Poll vote"));
}

QCoro::Task<> PollCardStore::load(qint64 messageId, bool isGroup)
{
    if (_cards.contains(messageId))
        co_return;
    // Stored before the first wait, so a card painted again while the request runs finds its entry
    // and sends no second request.
    _cards.insert(messageId, PollCardState{});
    if (messageId <= 0) {
        _cards[messageId].loading = false;
        Q_EMIT changed(messageId);
        co_return;
    }
    QPointer<PollCardStore> self(this);
    const QString path = isGroup ? QStringLiteral("/group-messages/%1/poll").arg(messageId) : QStringLiteral("/polls/%1").arg(messageId);
    PollCardState next;
    next.loading = false;
    try {
        const ApiResponse response = co_await _api.get(path);
        if (!self)
            co_return;
        // A poll with a wrong field type throws here and ends in the error state; a body that is
        // no object leaves both poll and error empty.
        if (const std::optional<QJsonObject> map = PollData::unwrap(response.data))
            next.poll = PollData::fromJson(*map);
    } catch (...) {
        if (!self)
            co_return;
        qCDebug(lcChats).noquote() << QStringLiteral("Poll load error: ") + describeException(std::current_exception());
        next.poll.reset();
        next.error = QStringLiteral("Could not load poll");
    }
    _cards.insert(messageId, next);
    Q_EMIT changed(messageId);
}

QCoro::Task<> PollCardStore::sendVote(qint64 messageId, qint64 optionId)
{
    // A copy, so the poll stays valid across the wait even when `_cards` changes meanwhile.
    const PollCardState current = _cards.value(messageId);
    if (!current.poll || current.error || current.poll->isClosed)
        co_return;
    QJsonArray ids;
    const auto tapped = std::find_if(current.poll->options.cbegin(), current.poll->options.cend(),
                                     [optionId](const PollOption &option) { return option.id == optionId; });
    // With option 7 not yet voted for, the body carries [7]; once it is voted for, the list stays
    // empty, which takes the vote back.
    if (tapped == current.poll->options.cend() || !tapped->isVoted)
        ids.append(optionId);
    QPointer<PollCardStore> self(this);
    try {
        QJsonObject body;
        body.insert(QStringLiteral("option_ids"), ids);
        const ApiResponse response = co_await _api.post(QStringLiteral("/polls/%1/vote").arg(current.poll->id), body);
        if (!self)
            co_return;
        const std::optional<QJsonObject> map = PollData::unwrap(response.data);
        if (!map)
            co_return;
        PollData answered = PollData::fromJson(*map);
        _cards[messageId].poll = std::move(answered);
        Q_EMIT changed(messageId);
    } catch (...) {
        // No member is touched here, so this branch needs no check that the store still exists.
        qCDebug(lcChats).noquote() << QStringLiteral("Poll vote error: ") + describeException(std::current_exception());
    }
}
