// Decoding one page of chat history (500 messages, about 1 MB of JSON) through the tolerant
// readers, as the message list does for every page it loads; beside it, in the same iterations,
// its ceiling: QJsonDocument::fromJson of the same page alone.
#include "core/json/json_reader.h"

#include <QElapsedTimer>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

// Builds one synthetic chat page as compact JSON, then repeatedly turns it into plain message
// records while timing two things per iteration: the bare parse, and the parse plus field reading.
// Both work on the same bytes, so their times can be divided directly. Attachments and reactions
// are kept in a record only as counts; their elements are not decoded.
struct DecodedMessage {
    qint64 id = 0;
    qint64 senderId = 0;
    QString body;
    QString type;
    QDateTime createdAt;
    bool isRead = false;
    int attachmentCount = 0;
    int reactionCount = 0;
};

// The content depends only on the loop index, so every run measures an identical page. The body
// text dominates its size: the filler is 57 characters repeated 30 times, 1710 per message, or
// 855,000 bytes over 500 messages.
QByteArray messagePage()
{
    QJsonArray messages;
    const QString filler = QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit. ").repeated(30);
    for (int i = 0; i < 500; ++i) {
        QJsonArray attachments;
        // Gives messages 0, 1 or 2 attachments in turn, 499 over the page, so empty arrays are
        // read too.
        for (int a = 0; a < i % 3; ++a)
            attachments.append(QJsonObject{{"id", i * 10 + a}, {"mime_type", "image/jpeg"}, {"url", QStringLiteral("/storage/a/%1.jpg").arg(a)},
                                           {"size", 123456}});
        // Ids arrive as numbers or numeric text, keys sometimes in camelCase: the readers
        // accept all of them.
        messages.append(QJsonObject{
            {"id", i % 2 ? QJsonValue(QString::number(100000 + i)) : QJsonValue(100000 + i)},
            {i % 5 ? "sender_id" : "senderId", 7 + i % 4},
            {"body", filler + QString::number(i)},
            {"type", "text"},
            {"client_uuid", QStringLiteral("0b7c8e4e-%1-4a1b-9e0f-6d2b3c4d5e6f").arg(i, 4, 10, QLatin1Char('0'))},
            {"created_at", "2026-01-05T10:00:00.123Z"},
            {"is_read", i % 2 ? QJsonValue(true) : QJsonValue(QStringLiteral("0"))},
            {"attachments", attachments},
            {"reactions", QJsonArray{QJsonObject{{"emoji", "👍"}, {"user_id", 3}}}},
        });
    }
    return QJsonDocument(QJsonObject{{"data", QJsonObject{{"messages", messages}, {"has_more", true}}}}).toJson(QJsonDocument::Compact);
}

void decodePage(benchmark::State &state)
{
    const QByteArray page = messagePage();
    double oursSeconds = 0;
    double ceilingSeconds = 0;
    for (auto _ : state) {
        // Keeps the bare parse out of the framework's own time; the separate elapsed timers supply
        // the custom counters.
        state.PauseTiming();
        {
            // The ceiling: the parse alone, the same page into a document and nothing read.
            QElapsedTimer parse;
            parse.start();
            const QJsonDocument doc = QJsonDocument::fromJson(page);
            benchmark::DoNotOptimize(doc.isObject());
            ceilingSeconds += static_cast<double>(parse.nsecsElapsed()) / 1e9;
        }
        state.ResumeTiming();
        QElapsedTimer ours;
        ours.start();
        // This parses the page again instead of reusing the document above, so our time covers the
        // whole path from bytes to records.
        const QJsonObject root = Json::unwrapDataObject(QJsonDocument::fromJson(page).object());
        std::vector<DecodedMessage> decoded;
        const QJsonArray messages = Json::arrayField(root, QStringLiteral("messages"));
        // One allocation up front keeps vector regrowth out of the measured time.
        decoded.reserve(messages.size());
        for (const QJsonValue &value : messages) {
            const QJsonObject m = value.toObject();
            // A field that yields no value takes its default, and the message still counts towards
            // the 500 checked below.
            decoded.push_back({Json::intField(m, QStringLiteral("id")).value_or(0), Json::intField(m, QStringLiteral("sender_id")).value_or(0),
                               Json::stringField(m, QStringLiteral("body")).value_or(QString()),
                               Json::stringField(m, QStringLiteral("type")).value_or(QString()),
                               Json::dateTimeField(m, QStringLiteral("created_at")).value_or(QDateTime()),
                               Json::boolField(m, QStringLiteral("is_read")).value_or(false),
                               static_cast<int>(Json::arrayField(m, QStringLiteral("attachments")).size()),
                               static_cast<int>(Json::arrayField(m, QStringLiteral("reactions")).size())});
        }
        // Makes the records observable, so the compiler cannot drop the decoding as unused work.
        benchmark::DoNotOptimize(decoded.data());
        oursSeconds += static_cast<double>(ours.nsecsElapsed()) / 1e9;
        if (decoded.size() != 500)
            state.SkipWithError("page did not decode to 500 messages");
    }
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(page.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * page.size());
    state.counters["page_bytes"] = static_cast<double>(page.size());
    state.counters["MB_per_s"] = bytes / oursSeconds / 1e6;
    state.counters["ceiling_MB_per_s"] = bytes / ceilingSeconds / 1e6;
    // Both sides handled the same bytes, so the sizes cancel: 4 ms of parsing within 5 ms overall
    // gives 0.8, and values nearer 1 mean cheaper field reading.
    state.counters["ratio"] = ceilingSeconds / oursSeconds;
}

} // namespace

BENCHMARK(decodePage)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
