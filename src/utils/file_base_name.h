#pragma once

#include <QString>

#include <algorithm>

// The file name at the end of `path`, cut at either separator: names from other systems carry
// backslashes.
[[nodiscard]] inline QString fileBaseName(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}
