#pragma once

#include <QString>

// An endpoint path with its ids filled in: apiPath("/groups/%1/members/%2", groupId, userId).
inline QString apiPath(const char *pattern, qint64 a)
{
    return QString::fromLatin1(pattern).arg(a);
}

inline QString apiPath(const char *pattern, qint64 a, qint64 b)
{
    return QString::fromLatin1(pattern).arg(a).arg(b);
}
