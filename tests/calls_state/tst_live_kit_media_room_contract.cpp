// The media room contract on the real room, against `corvessa-stand --media real` in this
// process. The others in a room are real participants too: rooms of their own, as
// corvessa-stand-peer is, speaking a tone and showing a camera picture of a colour the test
// changes while it is sent. This side's microphone and camera open only while their device
// nodes are there, its screen share only while the X display is.
#include "media/stand_livekit.h"
#include "media_room_contract.h"
#include "platform/media_room/livekit/gst_runtime.h"
#include "platform/media_room/livekit/livekit_media_room.h"
#include "stand_server.h"
#include "test_registry.h"

#include <gst/gst.h>

#include <QFile>
#include <QTemporaryDir>

#include <unordered_map>

namespace {

// A small picture is plenty to tell colours apart, and keeps the encoders cheap.
const QSize kContractPicture(320, 240);
const QString kContractTone = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");

// A remote person's camera: a picture of one colour, handed to their room through an inter
// channel, so the colour can change while the track is being sent.
class ColourCamera {
public:
    explicit ColourCamera(const QString &channel)
    {
        const QByteArray description = QStringLiteral("videotestsrc is-live=true pattern=solid-color foreground-color=0xff000000 name=colour ! "
                                                      "video/x-raw,width=%1,height=%2,framerate=15/1 ! intervideosink channel=%3")
                                           .arg(kContractPicture.width())
                                           .arg(kContractPicture.height())
                                           .arg(channel)
                                           .toUtf8();
        GError *error = nullptr;
        _pipeline = gst_parse_launch(description.constData(), &error);
        if (error) {
            qWarning("The remote camera could not be made: %s", error->message);
            g_clear_error(&error);
        }
        if (_pipeline)
            gst_element_set_state(_pipeline, GST_STATE_PLAYING);
    }
    ~ColourCamera()
    {
        if (!_pipeline)
            return;
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_pipeline);
    }
    ColourCamera(const ColourCamera &) = delete;
    ColourCamera &operator=(const ColourCamera &) = delete;

    void show(const QColor &colour)
    {
        if (GstElement *source = _pipeline ? gst_bin_get_by_name(GST_BIN(_pipeline), "colour") : nullptr) {
            g_object_set(source, "foreground-color", guint(colour.rgba()), nullptr);
            gst_object_unref(source);
        }
    }

private:
    GstElement *_pipeline = nullptr;
};

class LiveKitMediaRoomDriver final : public MediaRoomDriver {
public:
    LiveKitMediaRoomDriver()
    {
        GstRuntime::ensureStarted();
        StandOptions options;
        options.media = QStringLiteral("real");
        _server = std::make_unique<StandServer>(options);
        _server->start();
        failDevice(MediaTrackSource::Microphone, {});
        failDevice(MediaTrackSource::Camera, {});
    }
    ~LiveKitMediaRoomDriver() override
    {
        _remotes.clear(); // the rooms before the server they talk to
        if (_display)
            qputenv("DISPLAY", *_display);
    }
    LiveKitMediaRoomDriver(const LiveKitMediaRoomDriver &) = delete;
    LiveKitMediaRoomDriver &operator=(const LiveKitMediaRoomDriver &) = delete;

    std::unique_ptr<MediaRoom> makeRoom() override
    {
        // The node's file is read through (nothing in it) before the device itself starts.
        const auto behindNode = [this](const QString &node, const QString &device) {
            return QStringLiteral("filesrc location=\"%1\" num-buffers=0 ! fakesink async=false %2").arg(_nodes.filePath(node), device);
        };
        LiveKitMediaDevices devices;
        devices.microphone = behindNode(QStringLiteral("microphone"), kContractTone);
        devices.camera = behindNode(QStringLiteral("camera"), QStringLiteral("videotestsrc is-live=true pattern=solid-color foreground-color=0xff3060c0"));
        devices.audioOutput = QStringLiteral("fakesink sync=false");
        return roomWith(devices);
    }
    QString url(const QString &) const override { return QStringLiteral("ws://127.0.0.1:%1").arg(_server->port()); }
    QString token(const QString &room, const QString &identity, const QString &name) const override { return liveKit().token(room, identity, name); }

    void remoteJoins(const QString &room, const QString &identity, const QString &name) override
    {
        const QString channel = remoteKey(room, identity);
        Remote &remote = _remotes[channel];
        remote.camera = std::make_unique<ColourCamera>(channel);
        LiveKitMediaDevices devices;
        devices.microphone = kContractTone;
        devices.camera = QStringLiteral("intervideosrc channel=%1").arg(channel);
        devices.audioOutput = QStringLiteral("fakesink sync=false");
        remote.room = roomWith(devices);
        await(remote.room->connect(url(room), token(room, identity, name), {}));
    }
    void remoteLeaves(const QString &room, const QString &identity) override { await(remoteRoom(room, identity).disconnect()); }
    void remotePublishes(const QString &room, const QString &identity, MediaTrackSource source) override { await(setEnabled(room, identity, source, true)); }
    // Only the server takes a camera or microphone off the room; their owner merely mutes them.
    void remoteUnpublishes(const QString &room, const QString &identity, MediaTrackSource source) override
    {
        QVERIFY(liveKit().unpublishTrack(room, identity, source == MediaTrackSource::Camera ? QStringLiteral("camera") : QStringLiteral("microphone")));
    }
    void remoteMutes(const QString &room, const QString &identity, MediaTrackSource source, bool muted) override
    {
        await(setEnabled(room, identity, source, !muted));
    }
    // Speaking is their microphone's tone; silence, their microphone muted.
    void remoteSpeaks(const QString &room, const QString &identity, double level) override
    {
        await(setEnabled(room, identity, MediaTrackSource::Microphone, level > 0));
    }
    void remoteSendsData(const QString &room, const QString &identity, const QByteArray &data) override { await(remoteRoom(room, identity).publishData(data)); }
    void remoteSendsFrame(const QString &room, const QString &identity, MediaTrackSource, const QColor &colour) override
    {
        _remotes.at(remoteKey(room, identity)).camera->show(colour);
    }

    // The way to the server goes for this side's rooms (the driver's own people stay), and
    // their joins are turned away until it is restored.
    void interrupt(const QString &room) override
    {
        liveKit().refuseJoins(room, QStringLiteral("the media server is unreachable"), false);
        for (const QString &identity : liveKit().participants(room))
            if (_remotes.find(remoteKey(room, identity)) == _remotes.end())
                liveKit().dropSocket(room, identity);
    }
    void restore(const QString &room) override { liveKit().allowJoins(room); }
    void drop(const QString &room, MediaDisconnectReason reason) override { QVERIFY(liveKit().closeRoom(room, mediaDisconnectReasonName(reason).toUpper())); }
    void refuseNextConnect(const QString &room, const QString &error) override { liveKit().refuseJoins(room, error, true); }
    // A camera or microphone fails while its node is gone; a screen share, while the display is.
    void failDevice(MediaTrackSource source, const QString &error) override
    {
        if (source == MediaTrackSource::ScreenShare) {
            if (!_display)
                _display = qgetenv("DISPLAY");
            qputenv("DISPLAY", error.isEmpty() ? *_display : QByteArrayLiteral(":65000"));
            return;
        }
        QFile node(_nodes.filePath(source == MediaTrackSource::Camera ? QStringLiteral("camera") : QStringLiteral("microphone")));
        if (error.isEmpty())
            QVERIFY(node.open(QIODevice::WriteOnly));
        else
            node.remove();
    }

private:
    struct Remote {
        std::unique_ptr<ColourCamera> camera;
        std::unique_ptr<LiveKitMediaRoom> room;
    };

    static QString remoteKey(const QString &room, const QString &identity) { return room + u'_' + identity; }
    [[nodiscard]] StandLiveKit &liveKit() const { return *StandLiveKit::of(*_server); }
    std::unique_ptr<LiveKitMediaRoom> roomWith(const LiveKitMediaDevices &devices)
    {
        auto room = std::make_unique<LiveKitMediaRoom>(_clock, devices);
        PublishOptions publish;
        publish.captureSize = kContractPicture;
        room->setPublishOptions(publish);
        return room;
    }
    LiveKitMediaRoom &remoteRoom(const QString &room, const QString &identity) { return *_remotes.at(remoteKey(room, identity)).room; }
    QCoro::Task<> setEnabled(const QString &room, const QString &identity, MediaTrackSource source, bool on)
    {
        LiveKitMediaRoom &remote = remoteRoom(room, identity);
        return source == MediaTrackSource::Camera ? remote.setCameraEnabled(on) : remote.setMicrophoneEnabled(on);
    }

    SystemClock _clock;
    std::unique_ptr<StandServer> _server;
    QTemporaryDir _nodes;
    std::optional<QByteArray> _display; // the X display this process was given
    std::unordered_map<QString, Remote> _remotes;
};

} // namespace

// The media room contract on the real room.
class LiveKitMediaRoomContractTest : public MediaRoomContract {
    Q_OBJECT
protected:
    std::unique_ptr<MediaRoomDriver> makeDriver() override { return std::make_unique<LiveKitMediaRoomDriver>(); }
};

CORVESSA_TEST(LiveKitMediaRoomContractTest)
#include "tst_live_kit_media_room_contract.moc"
