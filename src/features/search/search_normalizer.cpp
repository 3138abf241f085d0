/*
 * Sorts the hits of a search answer into named buckets, creating a bucket the first time its name
 * comes up. Both forms of the answer go through the same lookup, so a name occurs once and
 * hitsOf() can stop at its first match.
 */
#include "features/search/search_normalizer.h"

#include <QJsonArray>

namespace {

QString bucketOfKind(const QString &kind)
{
    static const QHash<QString, QString> buckets{{QStringLiteral("contact"), QStringLiteral("contacts")},
                                                 {QStringLiteral("user"), QStringLiteral("users")},
                                                 {QStringLiteral("group"), QStringLiteral("groups")},
                                                 {QStringLiteral("message"), QStringLiteral("messages")},
                                                 {QStringLiteral("conversation"), QStringLiteral("conversations")}};
    // Kinds outside the table share one bucket, so their hits are kept.
    return buckets.value(kind, QStringLiteral("other"));
}

// The reference points into `buckets` and may dangle after the next append, so callers use it
// before they ask for another bucket.
SearchBucket &bucketNamed(SearchBuckets &buckets, const QString &name)
{
    for (SearchBucket &bucket : buckets)
        if (bucket.name == name)
            return bucket;
    buckets.append({name, {}});
    return buckets.last();
}

} // namespace

SearchBuckets SearchNormalizer::normalize(const std::optional<QJsonObject> &answer)
{
    SearchBuckets buckets;
    if (!answer)
        return buckets;
    const QJsonValue results = answer->value(QStringLiteral("results"));
    if (results.isArray()) {
        for (const QJsonValue &hit : results.toArray()) {
            if (!hit.isObject())
                continue;
            const QJsonValue type = hit.toObject().value(QStringLiteral("type"));
            // A hit without a type becomes "unknown", which the table does not hold, so it ends up
            // in "other".
            const QString kind = type.isNull() || type.isUndefined() ? QStringLiteral("unknown") : type.toVariant().toString();
            bucketNamed(buckets, bucketOfKind(kind)).hits.append(hit.toObject());
        }
    } else if (results.isObject()) {
        const QJsonObject byKind = results.toObject();
        for (auto it = byKind.begin(); it != byKind.end(); ++it) {
            // {"groups": {"id": 3}} is read as a list of one; a null becomes a list whose single
            // entry is dropped below.
            const QJsonArray list = it.value().isArray() ? it.value().toArray() : QJsonArray{it.value()};
            // The key is the bucket's name as it stands, without bucketOfKind(): "user" stays
            // "user". The bucket is made before its hits are read, so {"groups": []} gives an
            // empty "groups" bucket.
            SearchBucket &bucket = bucketNamed(buckets, it.key());
            for (const QJsonValue &hit : list)
                if (hit.isObject())
                    bucket.hits.append(hit.toObject());
        }
    }
    return buckets;
}

QList<QJsonObject> SearchNormalizer::hitsOf(const SearchBuckets &buckets, const QString &name)
{
    for (const SearchBucket &bucket : buckets)
        if (bucket.name == name)
            return bucket.hits;
    return {};
}
