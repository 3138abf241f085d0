#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>

// Each user's contact directory (routes_contact_directory): 250 entries seeded at the first look,
// in the order they were added (not by name), some of them registered users of the service.
struct StandContactDirectory {
    static constexpr int kSeeded = 250;

    QHash<qint64, QList<QJsonObject>> entries; // by owner id
    qint64 lastId = 1000;
};
