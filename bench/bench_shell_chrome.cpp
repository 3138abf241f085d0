// Painting the shell chrome that sits under scrolling lists: the doodle background over a
// 1280 × 720 window from its cached tile (behind every message list, so it must stay far inside
// a frame), and one chat-list row shell with its avatar frame, time column and menu chevron
// (a viewport paints a dozen of them per frame).
#include "widgets/corvessa_doodle_background.h"
#include "widgets/desktop_chat_list_item_shell.h"
#include "widgets/desktop_typography.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

void doodleOverWindow(benchmark::State &state)
{
    const bool dark = state.range(0) != 0;
    QImage window(1280, 720, QImage::Format_ARGB32_Premultiplied);
    window.fill(dark ? 0xFF0B141A : 0xFFECE5DD);
    // The tile is made once per brightness and pixel ratio; the frame only repeats it.
    (void)CorvessaDoodleBackground::tile(dark, 1.0);
    for (auto _ : state) {
        QPainter p(&window);
        CorvessaDoodleBackground::paintArea(p, window.rect(), dark);
        p.end();
        benchmark::DoNotOptimize(window.constBits());
    }
}
BENCHMARK(doodleOverWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void chatRowShell(benchmark::State &state)
{
    const bool dark = state.range(0) != 0;
    QImage list(380, 72, QImage::Format_ARGB32_Premultiplied);
    const QImage avatar = DesktopListAvatar::initialsImage(QStringLiteral("Mary Ann"));
    const TextStyle time = DesktopTypography::listTime(true, dark);
    const ChatListRowLook look{true, true, true, dark};
    for (auto _ : state) {
        list.fill(dark ? 0xFF111B21 : 0xFFFFFFFF);
        QPainter p(&list);
        DesktopChatListItemShell::paint(p, list.rect(), look);
        const QRect content = DesktopChatListItemShell::contentRect(list.rect());
        DesktopListAvatar::paint(p, QPointF(content.left(), content.top()), avatar, look.selected, dark);
        const QRect column = DesktopChatListTimeMenuColumn::rect(content, time, QStringLiteral("12:41"));
        DesktopChatListTimeMenuColumn::paint(p, column, QStringLiteral("12:41"), time, look.hovered, true, dark);
        p.end();
        benchmark::DoNotOptimize(list.constBits());
    }
}
BENCHMARK(chatRowShell)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Painting needs the GUI application (fonts) but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    DesktopTypography::preloadNow();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
