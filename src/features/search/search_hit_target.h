#pragma once

#include "features/search/search_hit_readers.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Where a tap on a search hit leads: a conversation or a group (at a message, for message hits
// of the sidebar), a person whose conversation must be found or started first, or nowhere (a hit
// without a usable id does nothing).
struct SearchHitTarget {
    enum class Kind { none, conversation, group, person };
    Kind kind = Kind::none;
    qint64 id = 0;
    std::optional<qint64> messageId{};
    friend bool operator==(const SearchHitTarget &, const SearchHitTarget &) = default;

    // The tap rule of a result list. `bucket` is the list's bucket the row was shown under
    // ("groups", "messages", "contacts"…): a row counts as a group or message hit by its "type"
    // or by its bucket. Only the sidebar opens a message hit at the message.
    [[nodiscard]] static SearchHitTarget of(const QJsonObject &hit, const QString &bucket, SearchColumn column);
};
