// Two people, each in a copy of the built program on one X server, signed in against one
// stand-in: Ada on the left half of the screen, Ben on the right, each with the chat of the two
// open. The steps a person takes in a call (placing it from the chat's header, accepting on the
// ring screen, hanging up) and what each of them then sees, read from the screen's pixels, the
// programs' logs and the stand-in.
//
// In fake rooms no pictures flow: a member's camera shows on the other side in that member's own
// colour (FakeMediaRelay::videoColourOf). In real rooms (the stand-in with `--media real`) each
// program's camera is a picture of that same colour (FAKE_CAMERA, as on a machine without a
// camera) and its microphone a tone, sent over WebRTC through the stand-in's forwarder. Either
// way, finding Ben's colour in Ada's window proves his video reached her.
#pragma once

#include "acceptance_machine.h"
#include "features/calls/ui/call_control_button.h"
#include "features/chats/ui/chat_view/chat_peer_header.h"
#include "platform/media_room/fake_media_relay.h"
#include "widgets/desktop_window_title_bar.h"

#include <QElapsedTimer>
#include <QImage>

#include <cstdlib>
#include <optional>

namespace CallJourney {

using namespace Acceptance;

enum class Side { Ada, Ben };

struct Person {
    QString phone;
    QString userId; // also the person's identity in a media room
    int left;       // where the window sits on the screen
};

// Side by side on the 1600 × 1000 screen.
inline constexpr int kWindowWidth = 800;
inline constexpr int kWindowHeight = 900;

inline const Person &person(Side side)
{
    static const Person ada{QStringLiteral("0241234567"), QStringLiteral("1"), 0};
    static const Person ben{QStringLiteral("0551234567"), QStringLiteral("2"), kWindowWidth};
    return side == Side::Ada ? ada : ben;
}

inline Side otherSide(Side side)
{
    return side == Side::Ada ? Side::Ben : Side::Ada;
}

inline const char *nameOf(Side side)
{
    return side == Side::Ada ? "Ada" : "Ben";
}

// The camera colour of a side, in either kind of room.
inline QColor cameraColourOf(Side side)
{
    return FakeMediaRelay::videoColourOf(person(side).userId);
}

// The chat of Ada and Ben, the same conversation in both programs.
inline constexpr int kConversation = 11;

// The chat header's call buttons, from the window's top right corner: the header's right margin
// (16), the menu button (40) and the gap (4), then half the video button, or the whole of it and
// its gap and half the voice button; under the window's own title bar, the header's top margin
// (12) and half the button's row.
inline constexpr int kVideoButtonFromRight = 16 + 40 + 4 + 20;
inline constexpr int kVoiceButtonFromRight = kVideoButtonFromRight + 20 + 4 + 20;
inline constexpr int kCallButtonFromTop = DesktopWindowTitleBar::kHeight + 12 + ChatPeerHeader::kAvatarSize / 2;
// The ring screen's Accept (72 across), the call screen's hang-up (56 across) and the disc of a
// voice call's other side (90 in radius), most of each.
inline constexpr int kAcceptButton = 400;
inline constexpr int kHangUpButton = 1500;
inline constexpr int kHangUpDiameter = 56;
inline constexpr int kAvatarDisc = 15'000;
inline const QColor kAvatarGrey(0x3B, 0x4A, 0x54);
inline const QRect kAboveControls(0, 0, kWindowWidth, kWindowHeight * 2 / 3);
// The other side's camera fills the call screen: far more than the own view in its corner (200 × 150).
inline constexpr int kMainTile = 200'000;
// Most of that own view, rounded corners and all.
inline constexpr int kOwnView = 20'000;
// The history pane of a window: right of the chat list, under the chat's header.
inline const QRect kHistoryPane(460, 100, kWindowWidth - 460, 700);
// The red of a missed call's arrow (20 × 20, thin) at the right end of its card; the card of a
// call someone else placed sits on the left of the history, its arrow in this band, clear of
// the red hearts of the reactions under the bubbles at either edge.
inline const QColor kMissedRed(0xF4, 0x43, 0x36);
inline const QRect kIncomingCardArrows(560, 100, 160, 700);
inline constexpr int kMissedArrow = 20;
inline constexpr int kMissedArrowTolerance = 30; // its thin strokes are mostly edge
// A call card's "Join Call" pill, filled with the accent colour (about 90 × 28).
inline const QColor kAccent(0x00, 0x80, 0x69);
inline constexpr int kJoinPill = 1000;
// The side that did not hang up leaves its call screen within this after the other did.
inline constexpr int kLeaveMs = 5000;
// How much of a program's log a failure shows: its last lines say how it ended.
inline constexpr int kLogTail = 6000;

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
inline QString writeCallEnvFile(const Machine &machine, const QTemporaryDir &dir, const QString &person, const QColor &camera)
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
inline QString signIn(ProgramRun &run, const QString &phone, int left)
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

inline QImage grabWindowFrame(const QRect &frame)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
}

inline bool nearColour(QRgb pixel, const QColor &colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Where `colour` (give or take `tolerance` in each channel) covers at least `minimum` pixels of
// `picture`: the middle of those pixels.
inline std::optional<QPoint> patchOf(const QImage &picture, const QColor &colour, int minimum, int tolerance = 3)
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

// The right-most of the round buttons of `colour`, `diameter` across, in `picture`: the
// hang-up ends the call screen's control row, where a camera switched off is red too.
inline std::optional<QPoint> rightmostButtonOf(const QImage &picture, const QColor &colour, int diameter, int minimum)
{
    int right = -1;
    for (int row = 0; row < picture.height(); ++row)
        for (int column = picture.width() - 1; column > right; --column)
            if (nearColour(picture.pixel(column, row), colour, 3))
                right = column;
    if (right < 0)
        return std::nullopt;
    const QRect button(right - diameter, 0, diameter + 1, picture.height());
    const std::optional<QPoint> middle = patchOf(picture.copy(button), colour, minimum);
    return middle ? std::optional(*middle + button.topLeft()) : std::nullopt;
}

inline void clickAt(const QPoint &screenPoint)
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(screenPoint.x()), QString::number(screenPoint.y())});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// The lines of `log` that contain `text`.
inline int countLines(const QByteArray &log, const QString &text)
{
    return int(log.count(text.toUtf8()));
}

// Ada and Ben, each in a program of their own, signed in, side by side, the chat of the two open
// in both. Every step says whether it went through; when one did not, why() tells, with the
// logs' ends.
class TwoPrograms {
public:
    // `media`: "fake" or "real" rooms.
    explicit TwoPrograms(const QString &media)
        : _real(media == u"real"), _machine({QStringLiteral("--media"), media}),
          _shot(_real ? QStringLiteral("call_xvfb_real_") : QStringLiteral("call_xvfb_"))
    {
    }

    [[nodiscard]] bool real() const { return _real; }
    [[nodiscard]] Machine &machine() { return _machine; }
    [[nodiscard]] ProgramRun &program(Side side) { return side == Side::Ada ? *_ada : *_ben; }
    [[nodiscard]] QRect frame(Side side) const { return side == Side::Ada ? _adaFrame : _benFrame; }
    [[nodiscard]] QImage grab(Side side) const { return grabWindowFrame(frame(side)); }
    [[nodiscard]] QByteArray why() const { return _why; }

    // Both signed in, listening for calls, with their chat open and settled.
    [[nodiscard]] bool start()
    {
        if (!_machine.ready())
            return fail("the machine did not start");
        const QString adaEnv = writeCallEnvFile(_machine, _config, QStringLiteral("ada"), _real ? cameraColourOf(Side::Ada) : QColor());
        const QString benEnv = writeCallEnvFile(_machine, _config, QStringLiteral("ben"), _real ? cameraColourOf(Side::Ben) : QColor());
        if (adaEnv.isEmpty() || benEnv.isEmpty())
            return fail("no configuration for the programs");
        _adaHome.emplace(adaEnv);
        _benHome.emplace(benEnv);
        for (const Side side : {Side::Ada, Side::Ben}) {
            (side == Side::Ada ? _ada : _ben) = _machine.startProgram(home(side).env());
            const QString window = signIn(program(side), person(side).phone, person(side).left);
            if (window.isEmpty())
                return failIn(side, "could not sign in");
            (side == Side::Ada ? _adaFrame : _benFrame) = frameOf(window);
        }
        for (const Side side : {Side::Ada, Side::Ben}) {
            const QString listening = QStringLiteral("InboxRealtimeSync listening on private-user.") + person(side).userId;
            if (!QTest::qWaitFor([&] { return program(side).logs(listening); }, kStepMs))
                return failIn(side, "never listened for calls");
            if (!openChat(side))
                return false;
        }
        QTest::qWait(2000); // the chats' headers and histories settle
        for (const Side side : {Side::Ada, Side::Ben})
            saveScreenshot(grab(side), shot(side, "chat"));
        return true;
    }

    // `side` opens the chat as a link from the desktop does: a second start hands it over.
    [[nodiscard]] bool openChat(Side side)
    {
        QProcess link;
        QProcessEnvironment linkEnv = QProcessEnvironment::systemEnvironment();
        linkEnv.insert(home(side).env());
        link.setProcessEnvironment(linkEnv);
        link.start(builtProgram("corvessa"), {QStringLiteral("corvessa://chat/%1").arg(kConversation)});
        if (!link.waitForFinished(kStepMs))
            return failIn(side, "the link's start did not end");
        if (!QTest::qWaitFor([&] { return program(side).logs(QStringLiteral("🔗 Deep link received: chat")); }, kStepMs))
            return failIn(side, "never opened the chat");
        return true;
    }

    // `caller` presses the chat header's video or voice call button, and the other side rings.
    [[nodiscard]] bool call(Side caller, bool video)
    {
        const QRect from = frame(caller);
        clickAt(QPoint(from.right() - (video ? kVideoButtonFromRight : kVoiceButtonFromRight), from.top() + kCallButtonFromTop));
        const Side callee = otherSide(caller);
        if (!QTest::qWaitFor([&] { return patchOf(grab(callee), CallControlButton::kGreen, kAcceptButton).has_value() || !bothRun(); }, kStepMs)
            || !bothRun())
            return failIn(callee, "never rang");
        QTest::qWait(500); // the ring screen settles before it is kept
        saveScreenshot(grab(callee), shot(callee, "ring"));
        return true;
    }

    // `callee` accepts on the ring screen.
    [[nodiscard]] bool accept(Side callee)
    {
        const std::optional<QPoint> accept = patchOf(grab(callee), CallControlButton::kGreen, kAcceptButton);
        if (!accept)
            return failIn(callee, "shows no Accept");
        clickAt(frame(callee).topLeft() + *accept);
        return true;
    }

    // Each window shows the other's camera over most of it; in real rooms also its own in the
    // top right corner. A program that died on the way fails here with its log.
    [[nodiscard]] bool eachSeesTheOther()
    {
        const int tolerance = colourTolerance();
        for (const Side side : {Side::Ada, Side::Ben}) {
            const QColor theirs = cameraColourOf(otherSide(side));
            if (!QTest::qWaitFor([&] { return patchOf(grab(side), theirs, kMainTile, tolerance).has_value() || !bothRun(); }, kStepMs) || !bothRun())
                return failIn(side, "never showed the other's camera");
        }
        QTest::qWait(1000); // a frame or two more before the screens are kept
        for (const Side side : {Side::Ada, Side::Ben}) {
            const QImage inCall = grab(side);
            saveScreenshot(inCall, shot(side, "in_call"));
            // Neither shows its own camera as the other's: its own colour fills at most its own
            // small view in the top right corner (real rooms; fake ones draw it dark).
            const QColor own = cameraColourOf(side);
            if (patchOf(inCall, own, kMainTile, tolerance))
                return failIn(side, "shows its own camera as the other's");
            if (!_real)
                continue;
            const std::optional<QPoint> ownView = patchOf(inCall, own, kOwnView, tolerance);
            if (!ownView || ownView->x() < kWindowWidth / 2 || ownView->y() > kWindowHeight / 4)
                return failIn(side, "does not show its own camera in the corner");
        }
        return true;
    }

    // A voice call in both windows: the other side's disc (their initial over grey) in the
    // middle, and the call's time running under their name.
    [[nodiscard]] bool eachHearsTheOther()
    {
        for (const Side side : {Side::Ada, Side::Ben}) {
            // Above the control row, whose buttons are of the same grey.
            const auto showsDisc = [&] {
                const std::optional<QPoint> disc = patchOf(grab(side).copy(kAboveControls), kAvatarGrey, kAvatarDisc);
                return disc && std::abs(disc->x() - kWindowWidth / 2) < 20;
            };
            if (!QTest::qWaitFor([&] { return showsDisc() || !bothRun(); }, kStepMs) || !bothRun())
                return failIn(side, "shows no disc of the other side");
            if (!QTest::qWaitFor([&] { return hasRemoteTimeRunning(side) || !bothRun(); }, kStepMs) || !bothRun())
                return failIn(side, "shows no running call time");
            saveScreenshot(grab(side), shot(side, "in_voice_call"));
        }
        // The two discs differ: each names the other, not itself.
        const QRect disc(kWindowWidth / 2 - 90, 0, 180, kWindowHeight / 2 + 60);
        if (grab(Side::Ada).copy(disc) == grab(Side::Ben).copy(disc))
            return fail("both windows show the same person");
        if (!_real)
            return true;
        // Real rooms carry each side's tone: each program logs the first sound of the other's
        // microphone as it arrives.
        for (const Side side : {Side::Ada, Side::Ben}) {
            const QString heard = QStringLiteral("The first sound of participant %1 arrived").arg(person(otherSide(side)).userId);
            if (!QTest::qWaitFor([&] { return program(side).logs(heard); }, kStepMs))
                return failIn(side, "never heard the other side");
        }
        return true;
    }

    // `side` presses the call screen's red hang-up button.
    [[nodiscard]] bool hangUp(Side side)
    {
        const QImage screen = grab(side);
        saveScreenshot(screen, shot(side, "hanging_up"));
        const std::optional<QPoint> hangUp = rightmostButtonOf(screen, CallControlButton::kRed, kHangUpDiameter, kHangUpButton);
        if (!hangUp)
            return failIn(side, "shows no hang-up button");
        clickAt(frame(side).topLeft() + *hangUp);
        return true;
    }

    // Neither window shows a call screen or a ring screen any more: no hang-up, no Accept.
    // `side` must have left within kLeaveMs.
    [[nodiscard]] bool leftCall(Side side, int withinMs)
    {
        const auto inCall = [&] {
            const QImage now = grab(side);
            return patchOf(now, CallControlButton::kRed, kHangUpButton).has_value() || patchOf(now, CallControlButton::kGreen, kAcceptButton).has_value();
        };
        if (!QTest::qWaitFor([&] { return !inCall(); }, withinMs))
            return failIn(side, "still shows the call");
        return true;
    }

    // The stand-in's call messages of the chat, newest last ("message 241 session 501 ended 7s: …").
    [[nodiscard]] QStringList callMessages()
    {
        return _machine.control({QStringLiteral("call-messages"), QStringLiteral("conversation"), QString::number(kConversation)}).split(u'\n');
    }

    // The session id of the newest call in the chat, from its messages.
    [[nodiscard]] QString newestSession()
    {
        static const QRegularExpression session(QStringLiteral("session (\\d+)"));
        return session.match(callMessages().constLast()).captured(1);
    }

    [[nodiscard]] bool bothRun() const { return _ada && _ben && _ada->running() && _ben->running(); }

    [[nodiscard]] QString shot(Side side, const char *what) const
    {
        return _shot + QString::fromLatin1(nameOf(side)).toLower() + u'_' + QLatin1String(what);
    }

    // Pictures go through VP8 and two colour conversions in real rooms, which move a flat
    // colour by a few steps.
    [[nodiscard]] int colourTolerance() const { return _real ? 12 : 3; }

    // A failed step: `what` for the failure's own line (QtTest cuts that short), and the ends of
    // both programs' logs beside it.
    [[nodiscard]] bool fail(const char *what)
    {
        _why = what;
        qWarning().noquote() << "--- Ada's log ---\n" + QString::fromUtf8(_ada ? _ada->log().right(kLogTail) : QByteArray());
        qWarning().noquote() << "--- Ben's log ---\n" + QString::fromUtf8(_ben ? _ben->log().right(kLogTail) : QByteArray());
        return false;
    }
    // A failed step on `side`, whose window is kept as it was.
    [[nodiscard]] bool failIn(Side side, const char *what)
    {
        if (!frame(side).isEmpty())
            saveScreenshot(grab(side), shot(side, "failed"));
        return fail((QByteArray(nameOf(side)) + ' ' + what).constData());
    }

private:
    [[nodiscard]] const ProgramHome &home(Side side) const { return side == Side::Ada ? *_adaHome : *_benHome; }

    // The call's time ("00:07") ticks: what the window shows changes twice in a row, a second
    // apart, while nothing else on a voice call's screen moves.
    [[nodiscard]] bool hasRemoteTimeRunning(Side side) const
    {
        QImage before = grab(side);
        for (int tick = 0; tick < 2; ++tick) {
            QTest::qWait(1200); // a second of the program's own clock must pass between two looks
            QImage now = grab(side);
            if (now == before || !patchOf(now, CallControlButton::kRed, kHangUpButton))
                return false;
            before = std::move(now);
        }
        return true;
    }

    bool _real;
    Machine _machine;
    QString _shot;
    QTemporaryDir _config;
    std::optional<ProgramHome> _adaHome;
    std::optional<ProgramHome> _benHome;
    std::unique_ptr<ProgramRun> _ada;
    std::unique_ptr<ProgramRun> _ben;
    QRect _adaFrame;
    QRect _benFrame;
    QByteArray _why;
};

// The journey of a call that is answered: `caller` places it (video or voice), the other side
// accepts, each sees (or hears) the other, then the caller or the one who answered hangs up. The
// other side leaves its call screen within seconds on its own, with no "Calling…" left behind,
// and the chat keeps the call: its started message turned final, and the outcome ended with the
// seconds it lasted. Each program starts GStreamer afresh (a home of its own, so its plugin
// registry is built first): the call must still come up at the first join, without a rejoin.
inline void answeredCallIsHungUp(const QString &media, Side caller, bool video, bool callerHangsUp)
{
    const Side callee = otherSide(caller);
    TwoPrograms pair(media);
    QVERIFY2(pair.start(), pair.why().constData());

    QVERIFY2(pair.call(caller, video), pair.why().constData());
    QVERIFY2(pair.accept(callee), pair.why().constData());
    QVERIFY2(video ? pair.eachSeesTheOther() : pair.eachHearsTheOther(), pair.why().constData());
    // Both joined at the first go: neither lost its link to the media server on the way.
    for (const Side side : {Side::Ada, Side::Ben})
        QVERIFY2(!pair.program(side).logs(QStringLiteral("Rejoining the media room")), pair.program(side).log().right(kLogTail).constData());

    const Side hangsUp = callerHangsUp ? caller : callee;
    QVERIFY2(pair.hangUp(hangsUp), pair.why().constData());
    QElapsedTimer sinceHangUp;
    sinceHangUp.start();
    QVERIFY2(pair.leftCall(otherSide(hangsUp), kLeaveMs), pair.why().constData());
    QVERIFY2(pair.leftCall(hangsUp, kStepMs), pair.why().constData());
    QVERIFY2(sinceHangUp.elapsed() <= kLeaveMs + 1000, pair.why().constData());
    for (const Side side : {Side::Ada, Side::Ben})
        saveScreenshot(pair.grab(side), pair.shot(side, video ? "after_video_call" : "after_voice_call"));

    const QStringList messages = pair.callMessages();
    const QString all = messages.join(u'\n');
    QCOMPARE(messages.size(), 2);
    static const QRegularExpression ended(QStringLiteral("^message \\d+ session \\d+ ended (\\d+)s: 📞 (Video|Voice) call · \\d+s$"));
    const QRegularExpressionMatch outcome = ended.match(messages.constLast());
    QVERIFY2(outcome.hasMatch(), qPrintable(all));
    QVERIFY2(outcome.captured(1).toInt() > 0, qPrintable(all));
    QCOMPARE(outcome.captured(2), video ? QStringLiteral("Video") : QStringLiteral("Voice"));
    QVERIFY2(messages.constFirst().contains(QStringLiteral(" ended")), qPrintable(all));
    for (const Side side : {Side::Ada, Side::Ben})
        QVERIFY2(pair.program(side).running(), pair.program(side).log().right(kLogTail).constData());
}

} // namespace CallJourney
