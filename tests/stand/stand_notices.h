#pragma once

#include <QHash>
#include <QStringList>

// What each user dismissed through "/in-app-notices/dismiss" (notices and birthday banners share
// it), by user id, in order (routes_notices).
struct StandNotices {
    QHash<qint64, QStringList> dismissed;
};
