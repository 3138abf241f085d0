#pragma once

#include <QHash>
#include <QJsonArray>

// Each user's quick replies and auto-reply rules, in the service's shapes (routes_message_tools).
struct StandMessageTools {
    QHash<qint64, QJsonArray> quickReplies; // by user id; seeded with one reply at the first look
    QHash<qint64, QJsonArray> autoReplies;  // by user id
    qint64 nextId = 1;
};
