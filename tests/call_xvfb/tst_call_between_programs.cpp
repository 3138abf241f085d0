// Two people, each in a copy of the built program on one X server, call each other through the
// stand-in: Ada places a video call from her chat with Ben, Ben's program rings and he accepts,
// and each window then shows the other's camera. In fake rooms no pictures flow: a member's
// camera shows on the other side in that member's own colour (FakeMediaRelay::videoColourOf).
// In real rooms (the stand-in with `--media real`) each program's camera is a picture of that
// same colour (FAKE_CAMERA, as on a machine without a camera), sent over WebRTC through the
// stand-in's forwarder, and shown in its own small view too. Either way, finding Ben's colour in
// Ada's window proves his video reached her, and the other way round. Each program starts
// GStreamer afresh (a home of its own, so its plugin registry is built first): the call must
// still come up at the first join, without a rejoin.
#include "acceptance_machine.h"
#include "features/chats/ui/chat_view/chat_peer_header.h"
#include "platform/media_room/fake_media_relay.h"
#include "test_registry.h"
#include "widgets/desktop_window_title_bar.h"

#include <QImage>

#include <cstdlib>

using namespace Acceptance;

namespace {

const QString kAdaPhone = QStringLiteral("0241234567");
const QString kBenPhone = QStringLiteral("0551234567");
constexpr int kAdaConversationWithBen = 11;
// Side by side on the 1600 × 1000 screen.
constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 900;
// The chat header's "Video call" button, from the window's top right corner: the header's right
// margin (16), the menu button (40) and the gap (4), then half the button; under the window's
// own title bar, the header's top margin (12) and half the button's row.
constexpr int kVideoButtonFromRight = 16 + 40 + 4 + 20;
constexpr int kVideoButtonFromTop = DesktopWindowTitleBar::kHeight + 12 + ChatPeerHeader::kAvatarSize / 2;
const QColor kAcceptGreen(0x2E, 0xB8, 0x5C);
// The other side's camera fills the call screen: far more than the own view in its corner (200 × 150).
constexpr int kMainTile = 200'000;
// Most of that own view, rounded corners and all.
constexpr int kOwnView = 20'000;
// How much of a program's log a failure shows: its last lines say how it ended.
constexpr int kLogTail = 900;

// A home of its own for one copy of the program (each copy keeps its own account and its own
// instance socket), the stand-in's configuration with the microphone this machine lacks.
class ProgramHome {
public:
    explicit ProgramHome(const QString &envFile)
    {
        const QString runtime = _dir.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        _env.insert(QStringLiteral("HOME"), _dir.path());
        _env.insert(QStringLiteral("XDG_CONFIG_HOME"), _dir.filePath(QStringLiteral("config")));
        _env.insert(QStringLiteral("XDG_DATA_HOME"), _dir.filePath(QStringLiteral("data")));
        _env.insert(QStringLiteral("XDG_CACHE_HOME"), _dir.filePath(QStringLiteral("cache")));
        _env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        _env.insert(QStringLiteral("CORVESSA_ENV_FILE"), envFile);
    }
    [[nodiscard]] const QProcessEnvironment &env() const { return _env; }

private:
    QTemporaryDir _dir;
    QProcessEnvironment _env;
};

// The packaged configuration pointed at the machine's stand-in, as the machine writes it, with
// a microphone granted: Xvfb has no sound system, and the fake rooms take no sound from it (real
// rooms a tone). A valid `camera` is the colour real rooms capture for the camera that is not
// there either.
QString writeCallEnvFile(const Machine &machine, const QTemporaryDir &dir, const QString &person, const QColor &camera)
{
    static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
    const QString port = listening.match(machine.standWelcome()).captured(1);
    QFile packaged(QFileInfo(builtProgram("corvessa")).dir().filePath(QStringLiteral("assets/.env")));
    QFile env(dir.filePath(person + QStringLiteral(".env")));
    if (port.isEmpty() || !packaged.open(QIODevice::ReadOnly) || !env.open(QIODevice::WriteOnly))
        return {};
    env.write(QString::fromUtf8(packaged.readAll()).replace(QStringLiteral("8787"), port).toUtf8());
    env.write("\nFAKE_MICROPHONE=granted\n");
    if (camera.isValid())
        env.write("FAKE_CAMERA=" + camera.name().toLatin1() + '\n');
    return env.fileName();
}

// Signs `run` in with a demo user's number and the stand-in's code; its window, at `left`.
QString signIn(ProgramRun &run, const QString &phone, int left)
{
    const QString window = focusedWindowOf(run);
    if (window.isEmpty())
        return {};
    type(phone);
    press({QStringLiteral("Return")});
    if (!QTest::qWaitFor([&run] { return run.logs(QStringLiteral("navigating to /verify")); }, kStepMs))
        return {};
    QTest::qWait(1000); // the code screen slides in and takes the focus
    type(QStringLiteral("123456"));
    press({QStringLiteral("Return")});
    if (!QTest::qWaitFor([&run] { return run.logs(kChatScreen); }, kStepMs))
        return {};
    xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), window, QString::number(left), QStringLiteral("0")});
    xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), window, QString::number(kWindowWidth), QString::number(kWindowHeight)});
    if (!QTest::qWaitFor([&window, left] { return frameOf(window) == QRect(left, 0, kWindowWidth, kWindowHeight); }, kStepMs))
        return {};
    return window;
}

QImage grabWindowFrame(const QRect &frame)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
}

bool nearColour(QRgb pixel, const QColor &colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Where `colour` (give or take `tolerance` in each channel) covers at least `minimum` pixels of
// `picture`: the middle of those pixels.
std::optional<QPoint> patchOf(const QImage &picture, const QColor &colour, int minimum, int tolerance = 3)
{
    qint64 x = 0;
    qint64 y = 0;
    int count = 0;
    for (int row = 0; row < picture.height(); ++row)
        for (int column = 0; column < picture.width(); ++column)
            if (nearColour(picture.pixel(column, row), colour, tolerance)) {
                x += column;
                y += row;
                ++count;
            }
    if (count < minimum)
        return std::nullopt;
    return QPoint(int(x / count), int(y / count));
}

void clickAt(const QPoint &screenPoint)
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(screenPoint.x()), QString::number(screenPoint.y())});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace

class CallBetweenProgramsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void adaCallsBenAndEachSeesTheOther_data()
    {
        QTest::addColumn<QString>("media");
        QTest::addColumn<int>("tolerance");
        QTest::addColumn<bool>("ownCameraShown");
        // Fake rooms draw the own view dark.
        QTest::newRow("fake rooms") << "fake" << 3 << false;
#ifdef CORVESSA_REAL_MEDIA_BUILT
        // The picture goes through VP8 and two colour conversions, which move a flat colour by a few steps.
        QTest::newRow("real rooms") << "real" << 12 << true;
#endif
    }
    void adaCallsBenAndEachSeesTheOther()
    {
        QFETCH(QString, media);
        QFETCH(int, tolerance);
        QFETCH(bool, ownCameraShown);
        const bool real = media == u"real";
        const QString shot = real ? QStringLiteral("call_xvfb_real_") : QStringLiteral("call_xvfb_");
        const QColor adaColour = FakeMediaRelay::videoColourOf(QStringLiteral("1"));
        const QColor benColour = FakeMediaRelay::videoColourOf(QStringLiteral("2"));
        Machine machine({QStringLiteral("--media"), media});
        QVERIFY(machine.ready());
        QTemporaryDir config;
        const QString adaEnvFile = writeCallEnvFile(machine, config, QStringLiteral("ada"), real ? adaColour : QColor());
        const QString benEnvFile = writeCallEnvFile(machine, config, QStringLiteral("ben"), real ? benColour : QColor());
        QVERIFY(!adaEnvFile.isEmpty() && !benEnvFile.isEmpty());
        ProgramHome adaHome(adaEnvFile);
        ProgramHome benHome(benEnvFile);

        auto ada = machine.startProgram(adaHome.env());
        const QString adaWindow = signIn(*ada, kAdaPhone, 0);
        QVERIFY2(!adaWindow.isEmpty(), ada->log().constData());
        auto ben = machine.startProgram(benHome.env());
        const QString benWindow = signIn(*ben, kBenPhone, kWindowWidth);
        QVERIFY2(!benWindow.isEmpty(), ben->log().constData());
        QTRY_VERIFY2_WITH_TIMEOUT(ben->logs(QStringLiteral("InboxRealtimeSync listening on private-user.2")), ben->log().constData(), kStepMs);
        const QRect adaFrame = frameOf(adaWindow);
        const QRect benFrame = frameOf(benWindow);

        // Ada opens her chat with Ben as a link from the desktop does: a second start hands it over.
        QProcess link;
        QProcessEnvironment linkEnv = QProcessEnvironment::systemEnvironment();
        linkEnv.insert(adaHome.env());
        link.setProcessEnvironment(linkEnv);
        link.start(builtProgram("corvessa"), {QStringLiteral("corvessa://chat/%1").arg(kAdaConversationWithBen)});
        QVERIFY(link.waitForFinished(kStepMs));
        QTRY_VERIFY2_WITH_TIMEOUT(ada->logs(QStringLiteral("🔗 Deep link received: chat")), ada->log().constData(), kStepMs);
        QTest::qWait(2000); // the chat's header and history settle
        saveScreenshot(grabWindowFrame(adaFrame), shot + QStringLiteral("ada_chat"));

        clickAt(QPoint(adaFrame.right() - kVideoButtonFromRight, adaFrame.top() + kVideoButtonFromTop));

        // Ben's program rings: the ring screen's green Accept.
        std::optional<QPoint> accept;
        QTRY_VERIFY_WITH_TIMEOUT((accept = patchOf(grabWindowFrame(benFrame), kAcceptGreen, 400)).has_value(), kStepMs);
        QTest::qWait(500);
        saveScreenshot(grabWindowFrame(benFrame), shot + QStringLiteral("ben_ring"));
        clickAt(benFrame.topLeft() + *accept);

        // Both in the call: each window shows the other's camera over most of it. A program that
        // died on the way (accepting once crashed the optimised build) fails here with its log.
        const auto bothRun = [&ada, &ben] { return ada->running() && ben->running(); };
        QTRY_VERIFY_WITH_TIMEOUT(patchOf(grabWindowFrame(adaFrame), benColour, kMainTile, tolerance).has_value() || !bothRun(), kStepMs);
        QTRY_VERIFY_WITH_TIMEOUT(patchOf(grabWindowFrame(benFrame), adaColour, kMainTile, tolerance).has_value() || !bothRun(), kStepMs);
        QVERIFY2(ada->running(), ada->log().right(kLogTail).constData());
        QVERIFY2(ben->running(), ben->log().right(kLogTail).constData());
        QVERIFY2(patchOf(grabWindowFrame(adaFrame), benColour, kMainTile, tolerance).has_value(), ada->log().constData());
        QVERIFY2(patchOf(grabWindowFrame(benFrame), adaColour, kMainTile, tolerance).has_value(), ben->log().constData());
        QTest::qWait(1000);
        const QImage adaInCall = grabWindowFrame(adaFrame);
        const QImage benInCall = grabWindowFrame(benFrame);
        saveScreenshot(adaInCall, shot + QStringLiteral("ada_in_call"));
        saveScreenshot(benInCall, shot + QStringLiteral("ben_in_call"));
        // Neither shows its own camera as the other's: a side's own colour fills at most its own
        // small view in the top right corner.
        for (const auto &[inCall, own] : {std::pair{adaInCall, adaColour}, std::pair{benInCall, benColour}}) {
            QVERIFY(!patchOf(inCall, own, kMainTile, tolerance).has_value());
            if (!ownCameraShown)
                continue;
            const std::optional<QPoint> ownView = patchOf(inCall, own, kOwnView, tolerance);
            QVERIFY2(ownView && ownView->x() > kWindowWidth / 2 && ownView->y() < kWindowHeight / 4, qPrintable(own.name()));
        }
        // Both joined at the first go: neither lost its link to the media server on the way.
        for (ProgramRun *run : {ada.get(), ben.get()})
            QVERIFY2(!run->logs(QStringLiteral("Rejoining the media room")), run->log().constData());
    }
};

CORVESSA_TEST(CallBetweenProgramsTest)
#include "tst_call_between_programs.moc"
