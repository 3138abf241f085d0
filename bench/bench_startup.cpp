// Cold start of the program as a user sees it: from launching the executable to the first painted
// frame of the sign-in screen, and the resident memory once it has sat idle for three seconds.
// Each run gets fresh, empty user directories (no saved theme, token or cache) and the offscreen
// platform. Targets on this machine kind: first frame within 500 ms, under 90 MiB idle.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "bench_qt_main.h"

namespace {

// Reads lines from the probe until one starts with `prefix`; returns it, or empty on time-out.
QByteArray waitForLine(QProcess &program, const QByteArray &prefix, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        while (program.canReadLine()) {
            const QByteArray line = program.readLine().trimmed();
            if (line.startsWith(prefix))
                return line;
        }
        program.waitForReadyRead(50);
    }
    return {};
}

void BM_ColdStartToFirstFrame(benchmark::State &state)
{
    const QString executable = QCoreApplication::applicationDirPath() + QStringLiteral("/corvessa");
    double rssKib = 0;
    for (auto _ : state) {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.setStandardErrorFile(QProcess::nullDevice());

        QElapsedTimer clock;
        clock.start();
        program.start(executable, {QStringLiteral("--startup-probe")});
        if (waitForLine(program, "first-frame", 10000).isEmpty()) {
            state.SkipWithError("the program painted no frame within 10 s");
            program.kill();
            program.waitForFinished();
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        const QByteArray rss = waitForLine(program, "idle-rss-kib=", 10000);
        rssKib = rss.mid(rss.indexOf('=') + 1).toDouble();
        program.waitForFinished(5000);
    }
    state.counters["idle_rss_MiB"] = rssKib / 1024.0;
}
BENCHMARK(BM_ColdStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

CORVESSA_QT_BENCHMARK_MAIN()
