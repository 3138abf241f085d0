#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Where a hit is shown: the two result lists name and describe hits a little differently (the
// sidebar also reads "conversation_name", "match_snippet" and the nested conversation title and
// message body).
enum class SearchColumn { screen, sidebar };

// The ids and display texts of one search hit, read from whichever of its key forms it carries
// ("id" as a bare number or with its kind's prefix, "<kind>_id", nested objects). Ids are read
// leniently (a whole number as is, another number truncated, text parsed as a whole number);
// what cannot be read is no id. Never fails.
namespace SearchHitReaders {
[[nodiscard]] std::optional<qint64> userId(const QJsonObject &hit);
[[nodiscard]] std::optional<qint64> conversationId(const QJsonObject &hit);
[[nodiscard]] std::optional<qint64> groupId(const QJsonObject &hit);
[[nodiscard]] std::optional<qint64> messageId(const QJsonObject &hit);
// The group a message hit was found in: as groupId() without its last step, since the bare "id"
// of a message hit is the message's own.
[[nodiscard]] std::optional<qint64> groupIdOfMessage(const QJsonObject &hit);

// The name to show; "Unknown" when the hit gives none.
[[nodiscard]] QString name(const QJsonObject &hit, SearchColumn column);
// The second line; empty for none.
[[nodiscard]] QString subtitle(const QJsonObject &hit, SearchColumn column);
// The picture to show; none shows the name's initial. The same in both columns.
[[nodiscard]] std::optional<QString> avatar(const QJsonObject &hit);
} // namespace SearchHitReaders
