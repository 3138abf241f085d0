// A real media room shares what an X server shows: a window of a known colour (listed by the
// window manager, named with its program) and then a whole screen of another arrive at the
// other side of a room of the stand-in (`--media real`) in those colours and sizes, and a stop
// withdraws the publication there. A call that ends or closes mid-share lets go of the X server. A Wayland session or a
// desktop without X shares nothing and says why.
#include "media/stand_livekit.h"
#include "platform/media_room/livekit/livekit_media_room.h"
#include "remote_participant.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <memory>

namespace {

const QString kShareRoom = QStringLiteral("call_66");

// Nothing is captured from devices here: the rooms only share and look.
LiveKitMediaDevices quietDevices()
{
    LiveKitMediaDevices devices;
    devices.audioOutput = QStringLiteral("fakesink sync=false");
    return devices;
}

// A window painted all in `colour`, framed nowhere (no window manager runs).
std::unique_ptr<QWidget> colouredWindow(const QColor &colour, const QRect &geometry, const QString &title)
{
    auto window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    window->setWindowTitle(title);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, colour);
    window->setPalette(palette);
    window->setGeometry(geometry);
    window->show();
    return window;
}

// Lists `windows` as a window manager does, in the root window's _NET_CLIENT_LIST.
void listClientWindows(const QList<xcb_window_t> &windows)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const char name[] = "_NET_CLIENT_LIST";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_WINDOW, 32, quint32(windows.size()), windows.constData());
    xcb_flush(connection);
    std::free(atom);
}

// Names the program behind `window` as X clients do, in its WM_CLASS ("instance\0class\0").
void setWindowClass(xcb_window_t window, const QByteArray &instance, const QByteArray &className)
{
    xcb_connection_t *connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const QByteArray value = instance + '\0' + className + '\0';
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, quint32(value.size()), value.constData());
    xcb_flush(connection);
}

// The screen captures running in this process, as `ps -L` shows them: GStreamer names each
// streaming thread after its element and pad, and the room names its ximagesrc "capture".
int runningCaptures()
{
    int running = 0;
    const QDir threads(QStringLiteral("/proc/self/task"));
    for (const QString &thread : threads.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(threads.filePath(thread + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "capture:src")
            ++running;
    }
    return running;
}

bool near(const QColor &seen, const QColor &expected)
{
    return std::abs(seen.red() - expected.red()) < 16 && std::abs(seen.green() - expected.green()) < 16 && std::abs(seen.blue() - expected.blue()) < 16;
}

} // namespace

class ScreenShareTest : public QObject {
    Q_OBJECT

    SystemClock _clock;
    std::unique_ptr<StandServer> _server;

    std::unique_ptr<LiveKitMediaRoom> joined(const QString &identity, const QString &name)
    {
        auto room = std::make_unique<LiveKitMediaRoom>(_clock, quietDevices());
        const QString url = QStringLiteral("ws://127.0.0.1:%1").arg(_server->port());
        await(room->connect(url, StandLiveKit::of(*_server)->token(kShareRoom, identity, name), {}));
        return room;
    }

    // The newest picture of `sharer`'s screen share at `viewer`, after ten of them; null when they
    // did not come.
    static QImage sharedPicture(LiveKitMediaRoom &viewer, const QString &sharer)
    {
        VideoFrameSink sink;
        QList<QImage> frames;
        QObject::connect(&sink, &VideoFrameSink::frameChanged, &sink, [&frames](const QImage &frame) { frames.append(frame); });
        viewer.setVideoSink(remoteParticipant(viewer, sharer)->sid, MediaTrackSource::ScreenShare, &sink);
        // The first frames may still show what was there before the window was drawn.
        const bool arrived = QTest::qWaitFor([&frames] { return frames.size() >= 10; }, kSettleMs);
        viewer.setVideoSink(remoteParticipant(viewer, sharer)->sid, MediaTrackSource::ScreenShare, nullptr);
        return arrived ? frames.last() : QImage();
    }

private Q_SLOTS:
    void init()
    {
        StandOptions options;
        options.media = QStringLiteral("real");
        _server = std::make_unique<StandServer>(options);
        QVERIFY(_server->start() != 0);
    }
    void cleanup()
    {
        listClientWindows({});
        _server.reset();
    }

    void aWindowThenTheScreenArriveInTheirColours()
    {
        const QColor windowColour(0x20, 0xc0, 0x60);
        const QColor screenColour(0xe0, 0x40, 0x20);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        std::unique_ptr<QWidget> backdrop = colouredWindow(screenColour, screen, QStringLiteral("Backdrop"));
        QVERIFY(QTest::qWaitForWindowExposed(backdrop.get()));
        std::unique_ptr<QWidget> notes = colouredWindow(windowColour, QRect(40, 40, 320, 240), QStringLiteral("Notes — agenda"));
        QVERIFY(QTest::qWaitForWindowExposed(notes.get()));
        setWindowClass(xcb_window_t(notes->winId()), "notes", "Jotter");
        listClientWindows({xcb_window_t(notes->winId())});

        std::unique_ptr<LiveKitMediaRoom> viewer = joined(QStringLiteral("2"), QStringLiteral("Viewer"));
        std::unique_ptr<LiveKitMediaRoom> sharer = joined(QStringLiteral("1"), QStringLiteral("Дмитрий"));
        QTRY_VERIFY_WITH_TIMEOUT(remoteParticipant(*viewer, QStringLiteral("1")).has_value(), kSettleMs);

        // The picker's rows: the screen, then the listed window by its title and its program
        // (the class of its WM_CLASS), which tells apart windows of one title.
        const QList<MediaScreenSource> sources = sharer->screenShareSources();
        QCOMPARE(sources.size(), 2);
        QVERIFY(!sources.at(0).isWindow);
        QCOMPARE(sources.at(0).application, QString());
        QCOMPARE(sources.at(1).title, QStringLiteral("Notes — agenda"));
        QCOMPARE(sources.at(1).application, QStringLiteral("Jotter"));
        QVERIFY(sources.at(1).isWindow);

        await(sharer->setScreenShareEnabled(true, sources.at(1).id));
        QVERIFY(sharer->localParticipant().publication(MediaTrackSource::ScreenShare).has_value());
        QTRY_VERIFY_WITH_TIMEOUT(remoteParticipant(*viewer, QStringLiteral("1"))->publication(MediaTrackSource::ScreenShare).has_value(), kSettleMs);
        QImage picture = sharedPicture(*viewer, QStringLiteral("1"));
        QCOMPARE(picture.size(), QSize(320, 240));
        QVERIFY2(near(picture.pixelColor(160, 120), windowColour), qPrintable(picture.pixelColor(160, 120).name()));

        // A stop withdraws the share: the other side sees its publication go, not a muted one.
        QSignalSpy unpublished(viewer.get(), &MediaRoom::trackUnpublished);
        await(sharer->setScreenShareEnabled(false, std::nullopt));
        QVERIFY(!sharer->localParticipant().publication(MediaTrackSource::ScreenShare));
        QTRY_VERIFY_WITH_TIMEOUT(!remoteParticipant(*viewer, QStringLiteral("1"))->publication(MediaTrackSource::ScreenShare), kSettleMs);
        QCOMPARE(unpublished.size(), 1);
        QCOMPARE(unpublished.first().at(1).value<MediaTrackPublication>().source, MediaTrackSource::ScreenShare);

        // The next share, of the whole screen, is published anew.
        await(sharer->setScreenShareEnabled(true, sources.at(0).id));
        QTRY_VERIFY_WITH_TIMEOUT(remoteParticipant(*viewer, QStringLiteral("1"))->publication(MediaTrackSource::ScreenShare).has_value(), kSettleMs);
        QVERIFY(!remoteParticipant(*viewer, QStringLiteral("1"))->publication(MediaTrackSource::ScreenShare)->muted);
        picture = sharedPicture(*viewer, QStringLiteral("1"));
        QCOMPARE(picture.size(), screen.size());
        const QPoint corner(picture.width() - 40, picture.height() - 40);
        QVERIFY2(near(picture.pixelColor(corner), screenColour), qPrintable(picture.pixelColor(corner).name()));
        QVERIFY2(near(picture.pixelColor(200, 160), windowColour), qPrintable(picture.pixelColor(200, 160).name()));
    }

    // Hanging up, or closing the call's window (which releases and destroys its room), while the
    // screen is shared: the capture stops with the call and the other side sees the sharer leave.
    void endingTheCallMidShareLetsGoOfTheScreen_data()
    {
        QTest::addColumn<bool>("windowClosed");
        QTest::newRow("hang-up") << false;
        QTest::newRow("window closed") << true;
    }
    void endingTheCallMidShareLetsGoOfTheScreen()
    {
        QFETCH(bool, windowClosed);
        std::unique_ptr<LiveKitMediaRoom> viewer = joined(QStringLiteral("2"), QStringLiteral("Viewer"));
        std::unique_ptr<LiveKitMediaRoom> sharer = joined(QStringLiteral("1"), QStringLiteral("Дмитрий"));
        QTRY_VERIFY_WITH_TIMEOUT(remoteParticipant(*viewer, QStringLiteral("1")).has_value(), kSettleMs);
        await(sharer->setScreenShareEnabled(true, sharer->screenShareSources().value(0).id));
        QVERIFY(!sharedPicture(*viewer, QStringLiteral("1")).isNull());
        QCOMPARE(runningCaptures(), 1);

        if (windowClosed)
            sharer.reset();
        else
            await(sharer->disconnect());
        QTRY_VERIFY_WITH_TIMEOUT(!remoteParticipant(*viewer, QStringLiteral("1")).has_value(), kSettleMs);
        QTRY_COMPARE_WITH_TIMEOUT(runningCaptures(), 0, kSettleMs);
        if (!windowClosed)
            QCOMPARE(sharer->state(), MediaRoomState::Disconnected);
    }

    // A share stopped while it is still starting (its capture opening) does not go on: the other
    // side sees it withdrawn, and the capture stops.
    void aShareStoppedWhileStartingDoesNotGoOn()
    {
        std::unique_ptr<LiveKitMediaRoom> viewer = joined(QStringLiteral("2"), QStringLiteral("Viewer"));
        std::unique_ptr<LiveKitMediaRoom> sharer = joined(QStringLiteral("1"), QStringLiteral("Дмитрий"));
        QTRY_VERIFY_WITH_TIMEOUT(remoteParticipant(*viewer, QStringLiteral("1")).has_value(), kSettleMs);
        QSignalSpy unpublished(viewer.get(), &MediaRoom::trackUnpublished);
        const std::shared_ptr<PendingTask> starting = startPending(sharer->setScreenShareEnabled(true, sharer->screenShareSources().value(0).id));
        QVERIFY(!starting->done);
        await(sharer->setScreenShareEnabled(false, std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(starting->done, kSettleMs);
        QCOMPARE(starting->failure, std::nullopt);
        QVERIFY(!sharer->localParticipant().publication(MediaTrackSource::ScreenShare));
        QTRY_COMPARE_WITH_TIMEOUT(unpublished.size(), 1, kSettleMs);
        QCOMPARE(unpublished.first().at(1).value<MediaTrackPublication>().source, MediaTrackSource::ScreenShare);
        QVERIFY(!remoteParticipant(*viewer, QStringLiteral("1"))->publication(MediaTrackSource::ScreenShare));
        QTRY_COMPARE_WITH_TIMEOUT(runningCaptures(), 0, kSettleMs);
    }

    void nothingIsSharedWithoutAnXDesktop_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a Wayland session") << QByteArray("WAYLAND_DISPLAY") << QByteArray("wayland-0") << "Screen sharing is not available on Wayland";
        QTest::newRow("no X display") << QByteArray("DISPLAY") << QByteArray() << "Screen sharing is not available without an X display";
    }
    void nothingIsSharedWithoutAnXDesktop()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(QString, reason);
        std::unique_ptr<LiveKitMediaRoom> sharer = joined(QStringLiteral("1"), QStringLiteral("Дмитрий"));
        const QByteArray before = qgetenv(variable.constData());
        const bool wasSet = qEnvironmentVariableIsSet(variable.constData());
        value.isEmpty() ? qunsetenv(variable.constData()) : qputenv(variable.constData(), value);
        const auto restore = qScopeGuard([&] { wasSet ? qputenv(variable.constData(), before) : qunsetenv(variable.constData()); });
        QVERIFY(sharer->screenShareSources().isEmpty());
        try {
            await(sharer->setScreenShareEnabled(true, QStringLiteral("screen:0")));
            QFAIL("the share went ahead");
        } catch (const MediaRoomException &e) {
            QCOMPARE(e.message(), reason);
        }
        QVERIFY(!sharer->localParticipant().publication(MediaTrackSource::ScreenShare));
    }
};

CORVESSA_TEST(ScreenShareTest)
#include "tst_screen_share.moc"
