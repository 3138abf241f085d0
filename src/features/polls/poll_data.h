#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One answer of a poll as the service returns it.
struct PollOption {
    qint64 id = 0;
    QString text;
    qint64 voteCount = 0;
    qint64 percentage = 0; // a whole percentage from the service; 0 when it sent none
    bool isVoted = false;  // the signed-in user voted for it

    // Strict on types: `id` must be an integer; `vote_count` and `percentage` integers or absent
    // (33.3 or "34" fail). Throws JsonFormatException.
    [[nodiscard]] static PollOption fromJson(const QJsonObject &json);
};

// A poll as the service returns it: the question, its options in the service's order and the
// totals. Only the JSON value true counts for the flags.
struct PollData {
    qint64 id = 0;
    QString question = QStringLiteral("Poll");
    bool allowMultiple = false;
    bool isAnonymous = false;
    bool isClosed = false;
    qint64 totalVotes = 0;
    QList<PollOption> options;

    // Strict on types: `id` must be an integer; `message_id` and `total_votes` integers or absent;
    // `options` a list of objects or absent. Throws JsonFormatException.
    [[nodiscard]] static PollData fromJson(const QJsonObject &json);

    // The poll in an answer's body: `data` when the body is an object whose `data` is an object,
    // else the body when it is an object; none for any other body.
    [[nodiscard]] static std::optional<QJsonObject> unwrap(const QJsonValue &body);
};

// What the poll card writes for an option and under the poll.
namespace PollTexts {
// The share of the votes: percentage / 100 when above 0, else voteCount / totalVotes when
// votes were cast, else 0. Not clamped.
[[nodiscard]] double share(const PollOption &option, qint64 totalVotes);
// "40%" without votes for the option, else "2 · 40%"; the share × 100 rounded half away from zero.
[[nodiscard]] QString figure(const PollOption &option, qint64 totalVotes);
// "0 votes", "1 vote", "5 votes · Multiple answers".
[[nodiscard]] QString footer(const PollData &poll);
// "Anonymous Poll" or "Poll".
[[nodiscard]] QString header(const PollData &poll);
} // namespace PollTexts
