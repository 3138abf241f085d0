#pragma once

#include <QString>

// One row of the group and channel list.
struct GroupSummary {
    qint64 id = 0;
    QString name;
};
