// Polls: created in a group as a poll message (pushed to the members like any other message),
// loaded by the message (group or conversation), voted on with totals and percentages.
#include "stand_chat_access.h"
#include "stand_chat_pushes.h"
#include "stand_json.h"
#include "stand_server.h"

#include <cmath>

// Creates, loads and counts votes for polls that live inside chat messages. A poll stores only who
// chose which options; this method derives counts, percentages and the viewer's own marks each
// time, so a vote changes no stored totals. Creation has a fixed order: the message is added first
// because the poll needs its id, then the poll's JSON goes into the message, and only then is the
// message serialised, pushed and returned. Loading and voting both go through canSee, which ties
// access to a poll to membership of its chat.
QJsonObject StandPolls::toJson(const Poll &poll, qint64 viewer)
{
    QHash<qint64, int> counts;
    int total = 0;
    for (const QList<qint64> &choices : poll.votes)
        for (qint64 option : choices) {
            // A missing count starts at 0. The total counts choices and not people: one voter with
            // two options in a multiple-answer poll adds 2.
            ++counts[option];
            ++total;
        }
    QJsonArray options;
    for (const Option &option : poll.options) {
        const int count = counts.value(option.id);
        // The test for a zero total avoids a division by zero before the first vote. Each share is
        // rounded by itself, so they need not add up to 100: one vote on each of three options
        // gives 33, 33 and 33. is_voted depends on the viewer, so the result must not be reused
        // for another user.
        options.append(QJsonObject{{"id", option.id},
                                   {"text", option.text},
                                   {"vote_count", count},
                                   {"percentage", total > 0 ? qRound(count * 100.0 / total) : 0},
                                   {"is_voted", poll.votes.value(viewer).contains(option.id)}});
    }
    // Voter ids are not part of the answer, whatever is_anonymous says.
    return QJsonObject{{"id", poll.id},
                       {"message_id", poll.messageId},
                       {"question", poll.question},
                       {"allow_multiple", poll.allowMultiple},
                       {"is_anonymous", poll.isAnonymous},
                       {"is_closed", poll.isClosed},
                       {"total_votes", total},
                       {"options", options}};
}

namespace {

using namespace StandJson;

// Whether `user` may see the chat that holds the poll's message.
bool canSee(StandServer &s, const StandPolls::Poll &poll, qint64 user)
{
    // The kind has to go with the message id, because group and conversation messages are looked
    // up separately.
    const auto kind = poll.inGroup ? StandChatWorld::Kind::Group : StandChatWorld::Kind::Conversation;
    const StandChatWorld::Chat *chat = s.world().chats().chatOfMessage(kind, poll.messageId);
    return chat && chat->hasMember(user);
}

StandResponse pollOf(StandServer &s, const StandRequest &r, bool inGroup)
{
    return StandChatAccess::withCaller(s, r, [&](qint64 caller) {
        // The path's id is the message's id here, not the poll's. A poll in a chat the caller is
        // not in gives the same 404 as no poll at all.
        const StandPolls::Poll *poll = s.world().polls.byMessage(inGroup, id(r));
        if (!poll || !canSee(s, *poll, caller))
            return StandResponse::error(404, QStringLiteral("Poll not found."));
        return data(StandPolls::toJson(*poll, caller));
    });
}

void installPollsRoutes(StandServer &s)
{
    // {question, options, allow_multiple, is_anonymous, client_id}: a poll message in the group.
    s.api(QStringLiteral("POST"), "/groups/{id}/polls", StandMessagePosts::taking(s, StandChatWorld::Kind::Group, [&s](const StandRequest &r) {
        return StandChatAccess::withCaller(s, r, [&](qint64 caller) {
            // Someone outside the group gets the same answer as for a group that does not exist.
            StandChatWorld::Chat *group = s.world().chats().chat(StandChatWorld::Kind::Group, id(r));
            if (!group || !group->hasMember(caller))
                return StandResponse::error(404, QStringLiteral("Group not found."));
            const QJsonObject body = r.json();
            const QString question = body.value("question").toString().trimmed();
            QStringList options;
            // Blank and non-text options are dropped before counting: "Yes", " ", "No" passes as
            // two options, while "Yes" with an empty one is refused.
            for (const QJsonValue &option : body.value("options").toArray())
                if (!option.toString().trimmed().isEmpty())
                    options.append(option.toString().trimmed());
            // This check must stay ahead of addMessage, or a refused poll would leave a message
            // behind in the group.
            if (question.isEmpty() || options.size() < 2 || options.size() > 10)
                return StandResponse::json(QJsonObject{{"message", "A poll needs a question and 2 to 10 options."}}, 422);
            // The reference lets the lines below complete the message in place; it starts as a
            // text message holding the question.
            StandChatWorld::Message &message = s.world().chats().addMessage(*group, caller, question);
            message.type = QStringLiteral("poll");
            message.clientUuid = body.value("client_id").toString();
            const StandPolls::Poll &poll = s.world().polls.create(true, message.id, question, options, body.value("allow_multiple").toBool(),
                                                                  body.value("is_anonymous").toBool());
            // No one has voted at this point, so the embedded poll shows zero counts. It has to be
            // in place before the message is serialised below.
            message.extra.insert("poll_data", StandPolls::toJson(poll, caller));
            // The same JSON, built for the caller, is both pushed and returned.
            const QJsonObject sent = s.world().chats().messageJson(*group, message, caller);
            StandChatPushes::pushNewMessage(s, sent, QStringLiteral("group_id"));
            return data(sent, 201);
        });
    }));
    s.api(QStringLiteral("GET"), "/group-messages/{id}/poll", [&s](const StandRequest &r) { return pollOf(s, r, true); });
    // {id} is the id of a conversation message in this route, while the vote route under the same
    // prefix takes the poll's own id.
    s.api(QStringLiteral("GET"), "/polls/{id}", [&s](const StandRequest &r) { return pollOf(s, r, false); });

    // {"option_ids": [...]}: an empty list takes the caller's votes back; a single-answer poll
    // keeps only the new choice, a multiple-answer poll adds or removes the options sent.
    s.api(QStringLiteral("POST"), "/polls/{id}/vote", [&s](const StandRequest &r) {
        return StandChatAccess::withCaller(s, r, [&](qint64 caller) {
            StandPolls::Poll *poll = s.world().polls.byId(id(r));
            if (!poll || !canSee(s, *poll, caller))
                return StandResponse::error(404, QStringLiteral("Poll not found."));
            // This comes after the membership check, so an outsider does not learn that the poll
            // exists or is closed.
            if (poll->isClosed)
                return StandResponse::json(QJsonObject{{"message", "This poll is closed."}}, 422);
            QList<qint64> chosen;
            // All ids are checked before any vote changes, so one unknown option leaves the
            // caller's earlier votes intact.
            for (const QJsonValue &value : r.json().value("option_ids").toArray()) {
                const qint64 option = value.toInteger();
                if (std::none_of(poll->options.cbegin(), poll->options.cend(), [option](const StandPolls::Option &o) { return o.id == option; }))
                    return StandResponse::json(QJsonObject{{"message", "Unknown option."}}, 422);
                chosen.append(option);
            }
            // Creates an empty entry for a first-time voter. With several ids sent, a
            // single-answer poll takes the first; a multiple-answer poll toggles each, so votes 1
            // and 2 with 2 and 3 sent become 1 and 3.
            QList<qint64> &mine = poll->votes[caller];
            if (chosen.isEmpty())
                mine.clear();
            else if (!poll->allowMultiple)
                mine = QList<qint64>{chosen.first()};
            else
                for (qint64 option : chosen)
                    mine.contains(option) ? void(mine.removeAll(option)) : mine.append(option);
            // Drops the entry once no vote is left. `mine` refers into that entry and must not be
            // used after this.
            if (mine.isEmpty())
                poll->votes.remove(caller);
            return data(StandPolls::toJson(*poll, caller));
        });
    });
}

StandRouteModule pollsRoutes(installPollsRoutes);

} // namespace
