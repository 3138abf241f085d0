// What a painted message list does once per message as it enters the view: the markup turned
// into format ranges and the first link the chat acts on looked for; and the loose phone match
// that runs for every contact against a number.
#include "utils/corvessa_chat_link_parser.h"
#include "utils/phone_matcher.h"
#include "utils/text_formatting.h"

#include <benchmark/benchmark.h>

namespace {

const CorvessaWebHosts kHosts{QStringLiteral("chat.corvessa.com"), QStringLiteral("app.corvessa.com")};

// 10 000 bodies of about 300 characters: plain chat, markup, emoji, and one in four with links.
QStringList bodies()
{
    const QStringList pieces{
        QStringLiteral("Hey, are we still on for *tomorrow*? I was thinking we could meet at the _usual place_ around noon. "),
        QStringLiteral("Check ~~this~~ that out: https://example.org/articles/2026/01/some-long-slug?ref=share and tell me. "),
        QStringLiteral("Join us 😀 https://chat.corvessa.com/groups/join/AbC123XyZ. The `code` is in the description, **bold** plans. "),
        QStringLiteral("Nothing special here, just a long message that goes on and on about the weather and the traffic today. "),
    };
    QStringList list;
    list.reserve(10'000);
    for (int i = 0; i < 10'000; ++i) {
        QString body = pieces.at(i % 4) + pieces.at((i / 4) % 4 == 1 ? 3 : (i / 4) % 4) + pieces.at(3);
        body.truncate(300);
        list.append(body + QString::number(i));
    }
    return list;
}

void markupAndFirstLink(benchmark::State &state)
{
    const QStringList texts = bodies();
    const QTextCharFormat base;
    qsizetype links = 0;
    for (auto _ : state) {
        for (const QString &text : texts) {
            const TextFormatting::FormattedText formatted = TextFormatting::parseFormattedText(text, base);
            benchmark::DoNotOptimize(formatted.formats.constData());
            links += parseFirstCorvessaSpecialLink(text, kHosts).has_value();
        }
    }
    benchmark::DoNotOptimize(links);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * texts.size());
    // Per body, in microseconds: the budget is 10.
    state.counters["us_per_body"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(texts.size()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

// The two halves apart, to see where the time goes.
void markupOnly(benchmark::State &state)
{
    const QStringList texts = bodies();
    const QTextCharFormat base;
    for (auto _ : state)
        for (const QString &text : texts)
            benchmark::DoNotOptimize(TextFormatting::parseFormattedText(text, base).formats.constData());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * texts.size());
}

void firstLinkOnly(benchmark::State &state)
{
    const QStringList texts = bodies();
    qsizetype links = 0;
    for (auto _ : state)
        for (const QString &text : texts)
            links += parseFirstCorvessaSpecialLink(text, kHosts).has_value();
    benchmark::DoNotOptimize(links);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * texts.size());
}

void matchesLoose(benchmark::State &state)
{
    const QStringList numbers{QStringLiteral("+233 24 412 3456"), QStringLiteral("0244123456"), QStringLiteral("(020) 123-4567"),
                              QStringLiteral("+1 202 555 0123"), QStringLiteral("0000000001"), QStringLiteral("244123456")};
    qsizetype matches = 0;
    for (auto _ : state) {
        for (const QString &a : numbers)
            for (const QString &b : numbers)
                matches += PhoneMatcher::matchesLoose(a, b);
    }
    benchmark::DoNotOptimize(matches);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * numbers.size() * numbers.size());
}

} // namespace

BENCHMARK(markupAndFirstLink)->Unit(benchmark::kMillisecond);
BENCHMARK(markupOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(firstLinkOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(matchesLoose)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
