// The floor the program's start-up is measured against: an empty Qt Widgets window, nothing else
// linked. It speaks the program's --startup-probe lines ("first-frame" once painted, then the
// resident memory and the mapped shared objects after three idle seconds), so
// bench/startup_ratio.py reads both the same way; its first frame is timed as the program's is.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "core/diagnostics/process_footprint.h"
#include "widgets/first_exposure_watch.h"

namespace {

void reportIdleFootprintAndQuit()
{
    std::printf("idle-rss-kib=%lld\nidle-private-dirty-kib=%lld\nmapped-objects=%lld\n",
                static_cast<long long>(ProcessFootprint::residentKib()), static_cast<long long>(ProcessFootprint::privateDirtyKib()),
                static_cast<long long>(ProcessFootprint::mappedSharedObjects()));
    std::fflush(stdout);
    QApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1100, 720);
    window.winId(); // makes the native window, watched from its first exposure as the program's is
    new FirstExposureWatch(window.windowHandle(), [] {
        std::printf("first-frame\n");
        std::fflush(stdout);
        QTimer::singleShot(3000, qApp, reportIdleFootprintAndQuit);
    });
    window.show();
    return QApplication::exec();
}
