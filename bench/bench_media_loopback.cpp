// Real media rooms end to end, every side a process of its own as in a call: `corvessa-stand
// --media real` forwards between two `corvessa-stand-peer`s (each a LiveKitMediaRoom on test
// sources).
//
// `mouthToEar`: the mouth peer's microphone is a click every second (audiotestsrc's ticks: 20 ms
// of 1 kHz), and a copy of what it captures goes to this program over loopback UDP; the ear peer
// plays what it hears into a UDP sink that keeps time as a sound card does (it renders each buffer
// at its running time plus the pipeline's latency). Each click's onset is found in both streams
// on this program's clock: at the mouth as the moment its buffer was complete (a microphone
// delivers no sooner), at the ear as the moment its buffer was rendered. The counters give the
// median and p95 of 50 clicks; what the ear's sound card adds after that is not in them.
//
// `call720p30`: both peers publish a 1280 × 720 picture at 30 frames a second (scrolling colour
// bars, so every frame changes as a moving camera's does) and the tone, and decode the other's.
// After 5 s to settle, the CPU time each process used over 60 s, in cores; `fps_received` is the
// pictures a peer decoded per second.
//
// Needs corvessa-stand and corvessa-stand-peer beside this program (build/<tree>/bin), built with
// -DCORVESSA_REAL_MEDIA=ON.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench_qt_main.h"

namespace {

constexpr int kClicks = 50;
// Longer than any delay, so each click heard pairs with the one said just before it: with clicks
// closer than the delay, a click is paired with an earlier one's sound and the delay reads short.
constexpr int kClickIntervalMs = 1000;
constexpr int kSampleRate = 48000;
const QString kRoom = QStringLiteral("bench_call");

QString besideThis(const char *name)
{
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1String(name);
}

double steadyMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Waits for `done`, running the event loop; false when `timeoutMs` went by first.
template<typename Done>
bool waitFor(Done done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

// A process this bench starts, whose output it reads as it comes; ended with the bench.
class BenchProcess {
public:
    BenchProcess(const QString &program, const QStringList &arguments)
    {
        _process.setProgram(program);
        _process.setArguments(arguments);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.setStandardInputFile(QProcess::nullDevice());
        _process.start();
        if (!_process.waitForStarted())
            qFatal("cannot start %s", qPrintable(program));
    }
    ~BenchProcess()
    {
        _process.terminate();
        if (!_process.waitForFinished(10000))
            _process.kill();
    }
    BenchProcess(const BenchProcess &) = delete;
    BenchProcess &operator=(const BenchProcess &) = delete;

    [[nodiscard]] const QString &output()
    {
        _output += QString::fromUtf8(_process.readAll());
        return _output;
    }
    [[nodiscard]] qint64 pid() const { return _process.processId(); }

    // The CPU time the process used so far, user and system, in seconds.
    [[nodiscard]] double cpuSeconds() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        // The fields after the command's name (which may hold blanks) end in ')'.
        const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
        static const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
        return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticksPerSecond;
    }

private:
    QProcess _process;
    QString _output;
};

// `corvessa-stand --media real` on a free loopback port.
class MediaStand {
public:
    MediaStand()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        _port = probe.serverPort();
        probe.close();
        _process = std::make_unique<BenchProcess>(besideThis("corvessa-stand"),
                                                  QStringList{QStringLiteral("--port"), QString::number(_port), QStringLiteral("--data-dir"), _dir.path(),
                                                              QStringLiteral("--fresh"), QStringLiteral("--stop-with-parent"), QStringLiteral("--media"),
                                                              QStringLiteral("real")});
        if (!waitFor([this] { return _process->output().contains(QStringLiteral("commands")); }, 30000))
            qFatal("corvessa-stand --media real did not start: %s", qPrintable(_process->output()));
    }

    [[nodiscard]] QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(_port); }
    [[nodiscard]] BenchProcess &process() { return *_process; }

    // A token for `identity` in the bench's room, as `--control media-token` prints it.
    [[nodiscard]] QString token(const QString &identity) const
    {
        QProcess control;
        control.start(besideThis("corvessa-stand"),
                      {QStringLiteral("--port"), QString::number(_port), QStringLiteral("--control"), QStringLiteral("media-token"), kRoom, identity});
        control.waitForFinished(10000);
        return QString::fromUtf8(control.readAllStandardOutput()).trimmed();
    }

private:
    QTemporaryDir _dir;
    quint16 _port = 0;
    std::unique_ptr<BenchProcess> _process;
};

// A corvessa-stand-peer in the bench's room as `identity`, with `extra` arguments.
std::unique_ptr<BenchProcess> startPeer(const MediaStand &stand, const QString &identity, const QStringList &extra)
{
    return std::make_unique<BenchProcess>(besideThis("corvessa-stand-peer"),
                                          QStringList{QStringLiteral("--url"), stand.url(), QStringLiteral("--token"), stand.token(identity)} + extra);
}

// Takes raw 48 kHz mono S16LE audio in UDP datagrams on a loopback port, in a thread of its own,
// and notes when each click begins on the steady clock: a sample over a tenth of full scale after
// at least 100 ms under it. A datagram's samples are timed back from its arrival
// (`bufferEndsAtArrival`, a capture) or on from it (a rendering sink).
class ClickListener {
public:
    explicit ClickListener(bool bufferEndsAtArrival) : _bufferEndsAtArrival(bufferEndsAtArrival)
    {
        _socket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::getsockname(_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            qFatal("cannot listen for audio on a loopback UDP port");
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { listen(); });
    }
    ~ClickListener()
    {
        _stop = true;
        _thread.join();
        ::close(_socket);
    }
    ClickListener(const ClickListener &) = delete;
    ClickListener &operator=(const ClickListener &) = delete;

    [[nodiscard]] quint16 port() const { return _port; }
    [[nodiscard]] std::vector<double> onsets() const
    {
        const std::lock_guard lock(_mutex);
        return _onsets;
    }

private:
    void listen()
    {
        constexpr int kQuietSamples = kSampleRate / 10;
        constexpr int kLoud = 32768 / 10;
        std::vector<qint16> samples(32768);
        int quietFor = kQuietSamples;
        pollfd wait{_socket, POLLIN, 0};
        while (!_stop) {
            if (::poll(&wait, 1, 100) <= 0)
                continue;
            const ssize_t bytes = ::recv(_socket, samples.data(), samples.size() * sizeof(qint16), 0);
            const double arrivedMs = steadyMs();
            const ssize_t count = bytes / ssize_t(sizeof(qint16));
            for (ssize_t i = 0; i < count; ++i) {
                if (std::abs(int(samples[size_t(i)])) < kLoud) {
                    ++quietFor;
                    continue;
                }
                if (quietFor >= kQuietSamples) {
                    const double offsetMs = _bufferEndsAtArrival ? -double(count - i) * 1000 / kSampleRate : double(i) * 1000 / kSampleRate;
                    const std::lock_guard lock(_mutex);
                    _onsets.push_back(arrivedMs + offsetMs);
                }
                quietFor = 0;
            }
        }
    }

    const bool _bufferEndsAtArrival;
    int _socket = -1;
    quint16 _port = 0;
    std::atomic<bool> _stop{false};
    std::thread _thread;
    mutable std::mutex _mutex;
    std::vector<double> _onsets;
};

// Each mouth click's delay to the first ear click after it within a second.
std::vector<double> clickDelays(const std::vector<double> &mouth, const std::vector<double> &ear)
{
    std::vector<double> delays;
    for (const double said : mouth) {
        const auto heard = std::upper_bound(ear.cbegin(), ear.cend(), said);
        if (heard != ear.cend() && *heard - said < kClickIntervalMs)
            delays.push_back(*heard - said);
    }
    return delays;
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

void mouthToEar(benchmark::State &state)
{
    for (auto _ : state) {
        ClickListener mouthCopy(true);
        ClickListener ear(false);
        MediaStand stand;
        auto listener = startPeer(stand, QStringLiteral("2"),
                                  {QStringLiteral("--output"), QStringLiteral("udpsink host=127.0.0.1 port=%1 sync=true").arg(ear.port())});
        auto speaker = startPeer(
            stand, QStringLiteral("1"),
            {QStringLiteral("--microphone"),
             QStringLiteral("audiotestsrc is-live=true wave=ticks freq=1000 sine-periods-per-tick=20 tick-interval=%2 volume=0.8 samplesperbuffer=480 ! "
                            "audio/x-raw,format=S16LE,rate=48000,channels=1 ! tee name=mouth ! queue ! udpsink host=127.0.0.1 port=%1 sync=false mouth.")
                 .arg(mouthCopy.port())
                 .arg(qint64(kClickIntervalMs) * 1000000)});
        // From the first click heard on: the ones said before the ear was in the room are not delays.
        std::vector<double> delays;
        const bool heardAll = waitFor(
            [&] {
                const std::vector<double> heard = ear.onsets();
                std::vector<double> said = mouthCopy.onsets();
                if (heard.empty())
                    return false;
                std::erase_if(said, [&heard](double at) { return at < heard.front() - kClickIntervalMs; });
                delays = clickDelays(said, heard);
                return delays.size() >= size_t(kClicks);
            },
            120000);
        if (!heardAll) {
            state.SkipWithError(qPrintable(QStringLiteral("%1 clicks heard in 2 minutes; the ear peer said: %2").arg(delays.size()).arg(listener->output().right(600))));
            return;
        }
        delays.resize(kClicks);
        state.SetIterationTime(0.001 * percentile(delays, 0.5));
        state.counters["median_ms"] = percentile(delays, 0.5);
        state.counters["p95_ms"] = percentile(delays, 0.95);
        state.counters["max_ms"] = percentile(delays, 1);
        state.counters["clicks"] = double(delays.size());
    }
}

// The pictures a peer reported decoding ("frames N" every two seconds) after `from` characters of its output.
int framesReported(const QString &output, qsizetype from)
{
    static const QRegularExpression frames(QStringLiteral("frames (\\d+)"));
    int total = 0;
    for (auto it = frames.globalMatch(output.mid(from)); it.hasNext();)
        total += it.next().captured(1).toInt();
    return total;
}

void call720p30(benchmark::State &state)
{
    constexpr int kSettleMs = 5000;
    constexpr int kMeasureMs = 60000;
    for (auto _ : state) {
        MediaStand stand;
        const QStringList camera{QStringLiteral("--size"), QStringLiteral("1280x720"), QStringLiteral("--camera"),
                                 QStringLiteral("videotestsrc is-live=true pattern=smpte horizontal-speed=4")};
        auto ada = startPeer(stand, QStringLiteral("1"), camera);
        auto ben = startPeer(stand, QStringLiteral("2"), camera);
        if (!waitFor([&] { return ada->output().contains(QStringLiteral("receiving video")) && ben->output().contains(QStringLiteral("receiving video")); }, 60000)) {
            state.SkipWithError("the peers did not receive each other's video within a minute");
            return;
        }
        waitFor([] { return false; }, kSettleMs);
        BenchProcess *const processes[] = {ada.get(), ben.get(), &stand.process()};
        double before[3];
        for (int i = 0; i < 3; ++i)
            before[i] = processes[i]->cpuSeconds();
        const qsizetype adaFrom = ada->output().size();
        const qsizetype benFrom = ben->output().size();
        QElapsedTimer measured;
        measured.start();
        waitFor([] { return false; }, kMeasureMs);
        const double seconds = double(measured.nsecsElapsed()) / 1e9;
        double cores[3];
        for (int i = 0; i < 3; ++i)
            cores[i] = (processes[i]->cpuSeconds() - before[i]) / seconds;
        state.SetIterationTime(seconds);
        state.counters["peer1_cores"] = cores[0];
        state.counters["peer2_cores"] = cores[1];
        state.counters["stand_cores"] = cores[2];
        state.counters["fps_received"] = (framesReported(ada->output(), adaFrom) + framesReported(ben->output(), benFrom)) / 2.0 / seconds;
    }
}

} // namespace

BENCHMARK(mouthToEar)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(call720p30)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

CORVESSA_QT_BENCHMARK_MAIN();
