#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One kind of hit of a search answer and its hits, in the answer's order.
struct SearchBucket {
    QString name;
    QList<QJsonObject> hits;
    friend bool operator==(const SearchBucket &, const SearchBucket &) = default;
};

// The hits of a search answer grouped by kind, buckets in the order the answer first names them.
using SearchBuckets = QList<SearchBucket>;

// Reads the service's search answer, whichever of its two forms "results" takes: a list of hits
// each naming its kind in "type" (bucketed as "contacts", "users", "groups", "messages",
// "conversations", or "other"), or an object of lists by kind (a lone value counts as a one-hit
// list; the buckets of an object come in key order, the only order a JSON object keeps). Hits
// that are not objects are dropped; anything else in "results" gives no buckets. Never fails.
namespace SearchNormalizer {
[[nodiscard]] SearchBuckets normalize(const std::optional<QJsonObject> &answer);
// The hits of the bucket named `name`; none when the answer gave no such bucket.
[[nodiscard]] QList<QJsonObject> hitsOf(const SearchBuckets &buckets, const QString &name);
} // namespace SearchNormalizer
