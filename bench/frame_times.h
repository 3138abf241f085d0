#pragma once

// A scroll's frames as a user sees them: each frame timed by the wall clock and by the UI thread's
// CPU time, reported as the median, the 95th and 99th percentiles and the worst, with the frames
// over a 60 Hz display's 16 ms, and the pages the UI thread touched for the first time (page
// faults: each costs far more on a busy or virtual machine than on a quiet one, so frames that
// meet many are the slow ones there). Shared by the scroll benches; header-only.
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace FrameTiming {

// CPU time of this thread: a frame's own work, apart from the time other processes held the core.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Page faults this thread has taken so far (pages it touched for the first time).
inline long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Nearest-rank percentile of sorted times.
inline double percentile(const std::vector<double> &sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

class FrameTimes {
public:
    // A frame in which so many pages were touched for the first time (128 KiB) is a faulting one.
    static constexpr long kFaultingFramePages = 32;

    void add(double wallMs, double cpuMs, long pageFaults)
    {
        _wall.push_back(wallMs);
        _cpu.push_back(cpuMs);
        _pageFaults += pageFaults;
        if (pageFaults >= kFaultingFramePages)
            ++_faultingFrames;
    }

    void report(benchmark::State &state) const
    {
        std::vector<double> wall = _wall;
        std::vector<double> cpu = _cpu;
        std::sort(wall.begin(), wall.end());
        std::sort(cpu.begin(), cpu.end());
        state.counters["frames"] = static_cast<double>(wall.size());
        state.counters["median_frame_ms"] = percentile(wall, 0.5);
        state.counters["p95_frame_ms"] = percentile(wall, 0.95);
        state.counters["p99_frame_ms"] = percentile(wall, 0.99);
        state.counters["worst_frame_ms"] = wall.empty() ? 0 : wall.back();
        state.counters["frames_over_16ms"] = static_cast<double>(wall.end() - std::upper_bound(wall.begin(), wall.end(), 16.0));
        state.counters["p95_frame_cpu_ms"] = percentile(cpu, 0.95);
        state.counters["worst_frame_cpu_ms"] = cpu.empty() ? 0 : cpu.back();
        state.counters["page_faults"] = static_cast<double>(_pageFaults);
        state.counters["faulting_frames"] = static_cast<double>(_faultingFrames);
    }

    [[nodiscard]] std::vector<double> cpuSorted() const
    {
        std::vector<double> cpu = _cpu;
        std::sort(cpu.begin(), cpu.end());
        return cpu;
    }

private:
    std::vector<double> _wall;
    std::vector<double> _cpu;
    long _pageFaults = 0;
    long _faultingFrames = 0;
};

// True on a real window system (xcb under Xvfb or a desktop), where a frame goes to the display.
inline bool onDisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Waits until the shown `window` is mapped and exposed on the display, so its frames reach it.
inline void waitUntilExposed(QWidget &window)
{
    for (int pass = 0; pass < 500 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++pass)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QGuiApplication::sync();
}

// One frame on the display: the viewport painted into the window's backing store, flushed to the X
// server, and the server's round trip awaited, so the time holds the server's drawing too.
inline void putFrameOnDisplay(QWidget &viewport)
{
    viewport.repaint();
    QGuiApplication::sync();
}

} // namespace FrameTiming
