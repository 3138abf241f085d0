#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The polls of the stand-in world (routes_polls): each belongs to one poll message of a group
// (created by POST /groups/{id}/polls) or of a conversation (made by tests), and keeps every
// voter's choices, so totals and percentages are counted, not stored.
struct StandPolls {
    struct Option {
        qint64 id = 0;
        QString text;
    };
    struct Poll {
        qint64 id = 0;
        bool inGroup = false;
        qint64 messageId = 0;
        QString question;
        QList<Option> options;
        bool allowMultiple = false;
        bool isAnonymous = false;
        bool isClosed = false;
        QHash<qint64, QList<qint64>> votes; // voter id -> option ids
    };

    // A new poll with options numbered after every option before it.
    Poll &create(bool inGroup, qint64 messageId, const QString &question, const QStringList &options, bool allowMultiple, bool isAnonymous)
    {
        Poll poll;
        poll.id = ++lastPollId;
        poll.inGroup = inGroup;
        poll.messageId = messageId;
        poll.question = question;
        for (const QString &text : options)
            poll.options.append({++lastOptionId, text});
        poll.allowMultiple = allowMultiple;
        poll.isAnonymous = isAnonymous;
        polls.append(poll);
        return polls.last();
    }

    Poll *byId(qint64 id)
    {
        for (Poll &poll : polls)
            if (poll.id == id)
                return &poll;
        return nullptr;
    }

    Poll *byMessage(bool inGroup, qint64 messageId)
    {
        for (Poll &poll : polls)
            if (poll.inGroup == inGroup && poll.messageId == messageId)
                return &poll;
        return nullptr;
    }

    // The poll as `viewer` sees it: counts, whole percentages of all votes cast, the viewer's own
    // choices marked.
    [[nodiscard]] static QJsonObject toJson(const Poll &poll, qint64 viewer);

    QList<Poll> polls;
    qint64 lastPollId = 500;
    qint64 lastOptionId = 900;
};
