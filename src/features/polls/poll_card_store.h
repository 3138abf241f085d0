#pragma once

#include "features/polls/poll_data.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>

#include <optional>

class ApiService;

// What a poll card shows: the spinner while its first load runs, then the poll, "Poll
// unavailable" (no poll: a message without a server id, or an answer that was not an object)
// or the error "Could not load poll".
struct PollCardState {
    bool loading = true;
    std::optional<PollData> poll;
    std::optional<QString> error;
};

// The polls of the poll cards that one message list shows, kept per message id so that a card
// painted again (its row rebuilt, scrolled back into view) shows the poll it loaded instead of
// loading it again. A card loads once, after it is first painted: GET /group-messages/{id}/poll
// in a group or channel, GET /polls/{id} elsewhere; it never reloads by itself nor follows
// realtime events. A vote posts {"option_ids": [...]} to /polls/{pollId}/vote and shows the poll
// the service answers; a failed vote changes nothing and only writes a debug line. Answers
// arrive in the order they come; the owner (the list) drops the store with its messages.
//
// UI thread only; the API client must outlive the store.
class PollCardStore : public QObject {
    Q_OBJECT
public:
    explicit PollCardStore(ApiService &api, QObject *parent = nullptr) : QObject(parent), _api(api) {}

    // The card's state; a card never loaded reads as loading.
    [[nodiscard]] PollCardState state(qint64 messageId) const { return _cards.value(messageId); }
    [[nodiscard]] bool isKnown(qint64 messageId) const { return _cards.contains(messageId); }

    // Starts the card's one load unless it ran already. A message id of 0 or less is unavailable
    // at once, without a request.
    void ensureLoaded(qint64 messageId, bool isGroup);
    // Votes for the option, or takes the vote back when the user had voted for it. Nothing while
    // no poll is shown or the poll is closed.
    void vote(qint64 messageId, qint64 optionId);

    // Awaitable forms of the two (tests, callers that must know when it ended).
    [[nodiscard]] QCoro::Task<> load(qint64 messageId, bool isGroup);
    [[nodiscard]] QCoro::Task<> sendVote(qint64 messageId, qint64 optionId);

Q_SIGNALS:
    // The card of `messageId` has something new to show; its size may have changed.
    void changed(qint64 messageId);

private:
    ApiService &_api;
    QHash<qint64, PollCardState> _cards;
};
