#pragma once

#include "utils/local_time_zone.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

// The main() of a benchmark that needs a Qt application object (event loop, QProcess, SQL). The
// local time zone is pinned as the program's main() does.
#define CORVESSA_QT_BENCHMARK_MAIN()                                                                                   \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        LocalTimeZone::pin();                                                                                          \
        QCoreApplication app(argc, argv);                                                                              \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
