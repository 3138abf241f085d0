#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// What the stand-in keeps of product analytics: the sessions by id and every event accepted,
// in the order they arrived.
struct StandAnalytics {
    struct Session {
        QString platform;
        QString deviceType;
        QString osVersion;
        bool open = false;
        int starts = 0;
        int heartbeats = 0;
    };

    QHash<QString, Session> sessions;
    QJsonArray events;
};
