// Which microphone a call captures from. The choice over a list of devices: the one captured
// before while it is there, else the system's default, never a sound server's monitor of an output,
// none when nothing else is left. Then on a PulseAudio server of the test's own, whose speakers are
// a null sink (and so have a monitor among the sources) and whose microphones are sine sources,
// each at a pitch of its own: the other side of a call hears the microphone's pitch, never what the
// speakers play, also after a rejoin that follows a headset pulled out; with only the speakers'
// monitor left, the microphone is refused as not found.
#include "heard_audio.h"
#include "media/stand_livekit.h"
#include "platform/media_room/livekit/gst_device_list.h"
#include "platform/media_room/livekit/gst_runtime.h"
#include "platform/media_room/livekit/livekit_media_room.h"
#include "remote_participant.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(QList<GstListedDevice>)

namespace {

const QString kRoom = QStringLiteral("call_501");
constexpr int kAdaTone = 440;
const QString kSpeakersMonitor = QStringLiteral("speakers.monitor");

// Microphones of a machine, by their source names, each with the pitch it hears.
using Microphones = QList<std::pair<QString, int>>;

GstListedDevice microphone(const QString &id, bool isDefault = false)
{
    return {GstListedDevice::Kind::Microphone, id, id, isDefault, false};
}

GstListedDevice monitorOf(const QString &output, bool isDefault = false)
{
    return {GstListedDevice::Kind::Microphone, output + QStringLiteral(".monitor"), QStringLiteral("Monitor of ") + output, isDefault, true};
}

// A PulseAudio server of this test alone, on a socket of its own, with one output ("speakers",
// a null sink whose monitor is a source) and the microphones the test plugs in. The process's
// sound clients (GStreamer's device monitor, pulsesrc, pulsesink) reach it through PULSE_SERVER.
class TestSoundServer {
public:
    TestSoundServer()
    {
        const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        _installed = !pulseaudio.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty();
        if (!_installed)
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), _dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _dir.path());
        env.remove(QStringLiteral("PULSE_SERVER"));
        _server.setProcessEnvironment(env);
        _server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString socket = _dir.filePath(QStringLiteral("native"));
        _server.start(pulseaudio, {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                                   QStringLiteral("--use-pid-file=no"), QStringLiteral("-n"),
                                   QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket,
                                   QStringLiteral("--load=module-null-sink sink_name=speakers")});
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    }
    ~TestSoundServer()
    {
        _server.terminate();
        _server.waitForFinished();
        qunsetenv("PULSE_SERVER");
    }
    TestSoundServer(const TestSoundServer &) = delete;
    TestSoundServer &operator=(const TestSoundServer &) = delete;

    [[nodiscard]] bool installed() const { return _installed; }
    [[nodiscard]] static bool answers() { return pactl({QStringLiteral("info")}).has_value(); }

    // A microphone `name` that hears a sine of `hz`: a sine played into an output of its own,
    // whose monitor is taken up as a source of another class (PulseAudio's own sine source runs
    // far slower than real time). The modules that make it, the microphone last; none on failure.
    [[nodiscard]] static QStringList plugIn(const QString &name, int hz)
    {
        const QString feed = name + QStringLiteral("_feed");
        QStringList modules;
        for (const QStringList &module : {QStringList{QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + feed},
                                          QStringList{QStringLiteral("module-sine"), QStringLiteral("sink=") + feed, QStringLiteral("frequency=%1").arg(hz)},
                                          QStringList{QStringLiteral("module-remap-source"), QStringLiteral("master=%1.monitor").arg(feed),
                                                      QStringLiteral("source_name=") + name}}) {
            const std::optional<QString> loaded = pactl(QStringList{QStringLiteral("load-module")} + module);
            if (!loaded)
                return {};
            modules.append(*loaded);
        }
        // The speakers stay the system's output, whatever the server makes of the new one.
        if (!pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}))
            return {};
        return modules;
    }
    // Takes away what plugIn() made: the microphone first.
    static bool pullOut(const QStringList &modules)
    {
        return std::all_of(modules.crbegin(), modules.crend(), [](const QString &module) { return pactl({QStringLiteral("unload-module"), module}).has_value(); });
    }
    static bool setDefault(const QString &source) { return pactl({QStringLiteral("set-default-source"), source}).has_value(); }

private:
    // What pactl printed, none when it failed. The server is a real process: pactl waits for it.
    static std::optional<QString> pactl(const QStringList &arguments)
    {
        QProcess run;
        run.start(QStringLiteral("pactl"), arguments);
        if (!run.waitForFinished(5000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir _dir;
    QProcess _server;
    bool _installed = false;
};

} // namespace

class MicrophoneChoiceTest : public QObject {
    Q_OBJECT

    SystemClock _clock;
    std::unique_ptr<TestSoundServer> _sound;
    std::unique_ptr<StandServer> _server;

    [[nodiscard]] QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(_server->port()); }

    // Ada speaks a tone and plays nothing; Ben takes the desktop's own microphone and plays on
    // the speakers, so a monitor captured as his microphone would send Ada her own tone back.
    std::unique_ptr<LiveKitMediaRoom> joinedAda()
    {
        LiveKitMediaDevices devices;
        devices.microphone = QStringLiteral("audiotestsrc is-live=true wave=sine freq=%1 volume=0.5").arg(kAdaTone);
        devices.audioOutput = QStringLiteral("fakesink sync=false");
        auto ada = std::make_unique<LiveKitMediaRoom>(_clock, devices);
        await(ada->connect(url(), StandLiveKit::of(*_server)->token(kRoom, QStringLiteral("1"), QStringLiteral("Ada")), {}));
        await(ada->setMicrophoneEnabled(true));
        return ada;
    }
    std::unique_ptr<LiveKitMediaRoom> joinedBen()
    {
        auto ben = std::make_unique<LiveKitMediaRoom>(_clock);
        await(ben->connect(url(), StandLiveKit::of(*_server)->token(kRoom, QStringLiteral("2"), QStringLiteral("Ben")), {}));
        return ben;
    }

    // Ada hears a second of Ben at `hz`, from `sinceMs` on.
    static void hearsAtPitch(const HeardAudio &heard, qint64 sinceMs, int hz)
    {
        QTRY_VERIFY_WITH_TIMEOUT(HeardAudio::rms(heard.since(sinceMs)) > 0.05, 15000);
        const qint64 from = heard.now();
        QTRY_VERIFY_WITH_TIMEOUT(heard.since(from).size() >= HeardAudio::kSampleRate * 2, 5000);
        const double pitch = HeardAudio::pitch(heard.since(from));
        QVERIFY2(std::abs(pitch - hz) <= 40, qPrintable(QStringLiteral("Ada hears %1 Hz").arg(pitch)));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(GstRuntime::ensureStarted()); }
    void init()
    {
        if (QByteArray(QTest::currentTestFunction()) == "theDeviceCapturedFrom")
            return;
        _sound = std::make_unique<TestSoundServer>();
        if (!_sound->installed())
            QSKIP("PulseAudio is not installed (scripts/install-deps.sh installs it)");
        QTRY_VERIFY_WITH_TIMEOUT(TestSoundServer::answers(), 10000);
        StandOptions options;
        options.media = QStringLiteral("real");
        _server = std::make_unique<StandServer>(options);
        QVERIFY(_server->start() != 0);
    }
    void cleanup()
    {
        _server.reset();
        _sound.reset();
    }

    void theDeviceCapturedFrom_data()
    {
        QTest::addColumn<QList<GstListedDevice>>("listed");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("captured"); // empty: none
        const GstListedDevice headset = microphone(QStringLiteral("headset"));
        QTest::newRow("the chosen one, while it is there") << QList{microphone(QStringLiteral("builtin"), true), headset, monitorOf(QStringLiteral("speakers"))}
                                                           << QStringLiteral("headset") << QStringLiteral("headset");
        QTest::newRow("the chosen one gone: the system's default") << QList{monitorOf(QStringLiteral("speakers")), microphone(QStringLiteral("webcam")),
                                                                            microphone(QStringLiteral("builtin"), true)}
                                                                   << QStringLiteral("headset") << QStringLiteral("builtin");
        QTest::newRow("the chosen one gone, the default a monitor: another microphone")
            << QList{monitorOf(QStringLiteral("speakers"), true), microphone(QStringLiteral("builtin"))} << QStringLiteral("headset") << QStringLiteral("builtin");
        QTest::newRow("nothing chosen yet: the system's default") << QList{headset, microphone(QStringLiteral("builtin"), true)} << QString()
                                                                  << QStringLiteral("builtin");
        QTest::newRow("a monitor chosen is never taken") << QList{monitorOf(QStringLiteral("speakers")), headset} << QStringLiteral("speakers.monitor")
                                                         << QStringLiteral("headset");
        QTest::newRow("only monitors: none") << QList{monitorOf(QStringLiteral("speakers"), true), monitorOf(QStringLiteral("hdmi"))} << QStringLiteral("headset")
                                             << QString();
        QTest::newRow("no device at all: none") << QList<GstListedDevice>{} << QString() << QString();
    }
    void theDeviceCapturedFrom()
    {
        QFETCH(QList<GstListedDevice>, listed);
        QFETCH(QString, chosen);
        QFETCH(QString, captured);
        const std::optional<GstListedDevice> device = captureDeviceOf(listed, chosen);
        QCOMPARE(device ? device->id : QString(), captured);
    }

    // What Ada hears of Ben's microphone, by the microphones his machine has (each a pitch) and
    // its default source; 0 when his machine has none and his microphone is refused.
    void theOtherSideHearsTheMicrophone_data()
    {
        QTest::addColumn<Microphones>("microphones");
        QTest::addColumn<QString>("defaultSource");
        QTest::addColumn<int>("heardHz");
        QTest::newRow("only the speakers' monitor: no microphone") << Microphones{} << kSpeakersMonitor << 0;
        QTest::newRow("a headset, the monitor the system's default") << Microphones{{QStringLiteral("headset"), 550}} << kSpeakersMonitor << 550;
        QTest::newRow("two microphones: the system's default") << Microphones{{QStringLiteral("headset"), 550}, {QStringLiteral("builtin"), 770}}
                                                               << QStringLiteral("builtin") << 770;
    }
    void theOtherSideHearsTheMicrophone()
    {
        QFETCH(Microphones, microphones);
        QFETCH(QString, defaultSource);
        QFETCH(int, heardHz);
        for (const auto &[name, hz] : microphones)
            QVERIFY(!TestSoundServer::plugIn(name, hz).isEmpty());
        QVERIFY(TestSoundServer::setDefault(defaultSource));
        std::unique_ptr<LiveKitMediaRoom> ada = joinedAda();
        HeardAudio heard(*ada);
        std::unique_ptr<LiveKitMediaRoom> ben = joinedBen();
        if (heardHz == 0) {
            const QString failure = failureTextOf(ben->setMicrophoneEnabled(true));
            QCOMPARE(failure, QStringLiteral("Failed to enable microphone: no microphone was found"));
            QCOMPARE(ben->state(), MediaRoomState::Connected);
            QVERIFY(!ben->localParticipant().publication(MediaTrackSource::Microphone));
            return;
        }
        await(ben->setMicrophoneEnabled(true));
        hearsAtPitch(heard, 0, heardHz);
    }

    // Ben's headset is pulled out during the call and his signalling socket then drops: the
    // rejoin captures the system's default microphone, not the speakers' monitor.
    void aRejoinAfterTheHeadsetWentCapturesTheDefault()
    {
        const QStringList headset = TestSoundServer::plugIn(QStringLiteral("headset"), 550);
        QVERIFY(!headset.isEmpty());
        QVERIFY(!TestSoundServer::plugIn(QStringLiteral("builtin"), 770).isEmpty());
        QVERIFY(TestSoundServer::setDefault(QStringLiteral("headset")));
        std::unique_ptr<LiveKitMediaRoom> ada = joinedAda();
        HeardAudio heard(*ada);
        std::unique_ptr<LiveKitMediaRoom> ben = joinedBen();
        await(ben->setMicrophoneEnabled(true));
        hearsAtPitch(heard, 0, 550);
        if (QTest::currentTestFailed())
            return;

        // The sound server reports the microphone gone before the output that fed it (taken away
        // after it): once Ben's room no longer lists that output, it knows the headset is gone.
        const auto benLists = [&ben](const QString &output) {
            const QList<MediaAudioOutput> outputs = ben->audioOutputs();
            return std::any_of(outputs.cbegin(), outputs.cend(), [&output](const MediaAudioOutput &o) { return o.id == output; });
        };
        QVERIFY(benLists(QStringLiteral("headset_feed")));
        QVERIFY(TestSoundServer::pullOut(headset));
        QTRY_VERIFY(!benLists(QStringLiteral("headset_feed")));

        QSignalSpy reconnected(ben.get(), &MediaRoom::reconnected);
        QVERIFY(StandLiveKit::of(*_server)->dropSocket(kRoom, QStringLiteral("2")));
        QTRY_COMPARE_WITH_TIMEOUT(reconnected.size(), 1, int(LiveKitMediaRoom::kReconnectGraceMs));
        QTRY_VERIFY_WITH_TIMEOUT(remoteParticipant(*ada, QStringLiteral("2")) && remoteParticipant(*ada, QStringLiteral("2"))->publication(MediaTrackSource::Microphone),
                                 10000);
        hearsAtPitch(heard, heard.now(), 770);
    }
};

CORVESSA_TEST(MicrophoneChoiceTest)
#include "tst_microphone_choice.moc"
