// The service's search answers through the readers both result lists use: the answer grouped
// into buckets, then every hit's ids, texts and tap target in both columns.
#include "fuzz_input.h"

#include "features/search/search_hit_readers.h"
#include "features/search/search_hit_target.h"
#include "features/search/search_normalizer.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fromRawData does not copy, so the document is parsed straight from the fuzzer's buffer.
    // Malformed JSON or a top-level array yields an empty object, which still goes through the
    // normalizer.
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size))).object();
    const SearchBuckets buckets = SearchNormalizer::normalize(answer);
    for (const SearchBucket &bucket : buckets) {
        // An empty bucket name passes only when "results" is an object; if it is an array or
        // absent, each bucket must be named.
        FUZZ_CHECK(!bucket.name.isEmpty() || answer.value(QStringLiteral("results")).isObject(), "a list's hits have a bucket name");
        for (const QJsonObject &hit : bucket.hits) {
            for (const SearchColumn column : {SearchColumn::screen, SearchColumn::sidebar}) {
                // Holds even for a hit with no fields, so a reader needs a fallback name in both
                // columns.
                FUZZ_CHECK(!SearchHitReaders::name(hit, column).isEmpty(), "every hit has a name");
                (void)SearchHitReaders::subtitle(hit, column);
                (void)SearchHitTarget::of(hit, bucket.name, column);
            }
            // A hit without a picture must give no value, not an empty one.
            if (const auto avatar = SearchHitReaders::avatar(hit))
                FUZZ_CHECK(!avatar->isEmpty(), "an avatar is never empty");
            (void)SearchHitReaders::userId(hit);
            (void)SearchHitReaders::conversationId(hit);
            (void)SearchHitReaders::groupId(hit);
            (void)SearchHitReaders::messageId(hit);
        }
    }
    return 0;
}
