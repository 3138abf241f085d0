#pragma once

#include <QHash>
#include <QJsonObject>

// The call sessions started on the stand-in (routes_calls), by session id: id, type, status
// ("pending" until a test changes it), caller_id, call_link and its join_code.
struct StandCalls {
    QHash<qint64, QJsonObject> sessions;
    qint64 nextId = 501;
};
