#include "platform/media_room/livekit/livekit_media_room.h"

#include "platform/media_room/livekit/gst_device_list.h"
#include "platform/media_room/livekit/gst_runtime.h"
#include "platform/media_room/livekit/livekit_signal_client.h"
#include "platform/media_room/livekit/livekit_signal_codec.h"
#include "platform/media_room/livekit/webrtc_peer.h"
#include "platform/media_room/livekit/x11_screen_capture.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QCoroFuture>
#include <QCoroSignal>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>

Q_LOGGING_CATEGORY(lcLiveKitRoom, "corvessa.media.room")

namespace {

// Opus and VP8 on fixed payload types, so tracks forwarded from several senders into one bundle
// never clash.
constexpr int kOpusPayload = 111;
constexpr int kVp8Payload = 96;
// A single layer is sent: with the capture and publish caps both set, the lower one.
constexpr int kDefaultVideoBitrate = 1700000;
constexpr int kOpusBitrate = 32000;
// A screen share: one layer, so the lower of the capture's 5 Mb/s and the publication's 4 Mb/s.
constexpr QSize kScreenShareSize(1920, 1080);
constexpr int kScreenShareFps = 30;
constexpr int kScreenShareBitrate = 4000000;
// The mixer of the room's audio output, in the subscriber's pipeline.
constexpr const char *kOutputMixer = "room_output_mixer";
// What the others send waits this long for a late packet before it is played: enough for a
// loaded machine's jitter, a fraction of webrtcbin's 200 ms, which a person hears as lag.
constexpr int kReceiveLatencyMs = 60;
// A level above this counts as speaking.
constexpr double kSpeakingLevel = 0.05;

QString liveKitSinkKey(const QString &sid, MediaTrackSource source)
{
    return sid + u'/' + QString::number(int(source));
}

MediaTrackKind kindOfSource(MediaTrackSource source)
{
    return source == MediaTrackSource::Camera || source == MediaTrackSource::ScreenShare ? MediaTrackKind::Video : MediaTrackKind::Audio;
}

QString sourceLabel(MediaTrackSource source)
{
    switch (source) {
    case MediaTrackSource::Microphone: return QStringLiteral("microphone");
    case MediaTrackSource::Camera: return QStringLiteral("camera");
    case MediaTrackSource::ScreenShare: return QStringLiteral("screen");
    case MediaTrackSource::ScreenShareAudio: return QStringLiteral("screen audio");
    case MediaTrackSource::Unknown: break;
    }
    return QStringLiteral("track");
}

GstElement *parseChain(const QString &description, QString *error)
{
    GError *parseError = nullptr;
    const QByteArray text = description.toUtf8();
    GstElement *bin = gst_parse_bin_from_description(text.constData(), TRUE, &parseError);
    if (parseError) {
        *error = QString::fromUtf8(parseError->message);
        g_clear_error(&parseError);
        if (bin)
            gst_object_unref(bin);
        return nullptr;
    }
    return bin;
}

// What a caller is told when the room is not there to `what`.
MediaRoomException liveKitNotConnected(const char *what)
{
    return MediaRoomException(QStringLiteral("Cannot %1: the media room is not connected").arg(QLatin1String(what)));
}

// A send chain, its device open; the error when it is not.
struct OpenedChain {
    GstElement *chain = nullptr; // owned by the receiver, who lets go of it by liveKitCloseChain()
    QString error;
};

// Makes the chain of `description` and tries its device on its own: started, then back to
// READY, where the device stays open, so the call's pipeline does not open it a second time.
// Runs off the UI thread: a camera or sound server may take seconds to open.
OpenedChain liveKitOpenedChain(const QString &description)
{
    QString error;
    GstElement *chain = parseChain(description, &error);
    if (!chain)
        return {nullptr, error};
    if (gst_element_set_state(chain, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(chain, GST_STATE_NULL);
        gst_object_unref(chain);
        return {nullptr, QStringLiteral("the device could not be opened")};
    }
    gst_element_set_state(chain, GST_STATE_READY);
    gst_object_ref_sink(chain);
    return {chain, {}};
}

// A muted microphone's chain sends silence, a muted camera's nothing.
void liveKitCloseValves(GstElement *chain, bool muted)
{
    if (GstElement *silencer = gst_bin_get_by_name(GST_BIN(chain), "silencer")) {
        g_object_set(silencer, "mute", muted ? TRUE : FALSE, nullptr);
        gst_object_unref(silencer);
    }
    if (GstElement *valve = gst_bin_get_by_name(GST_BIN(chain), "valve")) {
        g_object_set(valve, "drop", muted ? TRUE : FALSE, nullptr);
        gst_object_unref(valve);
    }
}

// Closes the device of a chain that was not sent, and lets go of it.
void liveKitCloseChain(GstElement *chain)
{
    gst_element_set_state(chain, GST_STATE_NULL);
    gst_object_unref(chain);
}

// Raw video from `capture` sent as one VP8 layer of `size` at `fps` (the capsfilter "shape"), and
// shown on this side through the appsink "frames"; the valve "valve" stops what is sent.
QString videoSendChain(const QString &capture, QSize size, int fps, int bitrate, quint32 ssrc)
{
    return QStringLiteral("%1 ! videoconvert ! videoscale ! videorate ! capsfilter name=shape caps=\"video/x-raw,width=%2,height=%3,framerate=%4/1\" ! tee name=preview "
                          "preview. ! queue ! valve name=valve ! vp8enc deadline=1 cpu-used=8 keyframe-max-dist=60 target-bitrate=%5 ! "
                          "rtpvp8pay pt=%6 ssrc=%7 ! capsfilter caps=\"application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=%6,ssrc=(uint)%7\" "
                          "preview. ! queue leaky=downstream max-size-buffers=2 ! videoconvert ! video/x-raw,format=RGBA ! "
                          "appsink name=frames sync=false max-buffers=2 drop=true")
        .arg(capture)
        .arg(size.width())
        .arg(size.height())
        .arg(fps)
        .arg(bitrate)
        .arg(kVp8Payload)
        .arg(ssrc);
}

// The size a share of `area` is sent at: a small window at its own, a large screen fitted into the
// share's frame, with even sides (VP8's I420 wants them).
QSize sharedSize(const X11ScreenCapture::Area &area)
{
    QSize size = area.size.isEmpty() ? kScreenShareSize : area.size;
    if (size.width() > kScreenShareSize.width() || size.height() > kScreenShareSize.height())
        size = size.scaled(kScreenShareSize, Qt::KeepAspectRatio);
    return QSize(std::max(2, size.width() & ~1), std::max(2, size.height() & ~1));
}

// webrtcdsp and its echo probe, when this GStreamer has them; said once when it has not.
bool liveKitVoiceProcessing()
{
    static const bool installed = [] {
        GstRuntime::ensureStarted();
        for (const char *element : {"webrtcdsp", "webrtcechoprobe"}) {
            if (GstElementFactory *factory = gst_element_factory_find(element)) {
                gst_object_unref(factory);
                continue;
            }
            qCInfo(lcLiveKitRoom) << "The microphone is sent without echo cancelling: GStreamer lacks" << element;
            return false;
        }
        return true;
    }();
    return installed;
}

// A name no other echo probe of this process has: webrtcdsp finds its probe by name among all.
QString liveKitEchoProbeName()
{
    static std::atomic<int> next{1};
    return QStringLiteral("corvessa_echo_probe_%1").arg(next++);
}

// The RGBA frame in `sample` as a picture ready to paint (converted here, on GStreamer's thread).
QImage liveKitVideoFrame(GstSample *sample)
{
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    int width = 0;
    int height = 0;
    if (!caps || !buffer || !gst_structure_get_int(gst_caps_get_structure(caps, 0), "width", &width)
        || !gst_structure_get_int(gst_caps_get_structure(caps, 0), "height", &height) || width <= 0 || height <= 0)
        return {};
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return {};
    QImage frame;
    const auto rowBytes = qsizetype(width) * 4;
    if (map.size >= gsize(rowBytes * height))
        frame = QImage(map.data, width, height, rowBytes, QImage::Format_RGBA8888).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    gst_buffer_unmap(buffer, &map);
    return frame;
}

// The RMS of S16 samples, 0..1.
double liveKitLevel(const QByteArray &samples)
{
    const auto *pcm = reinterpret_cast<const qint16 *>(samples.constData());
    const qsizetype count = samples.size() / 2;
    if (count == 0)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(pcm[i]) * pcm[i];
    return std::sqrt(sum / double(count)) / 32768.0;
}

// Hands each sample of the chain's appsink `name`, if it has one, to `take` on GStreamer's
// streaming thread; the sample is released after.
void onEachSample(GstElement *chain, const char *name, std::function<void(GstSample *)> take)
{
    GstElement *sink = gst_bin_get_by_name(GST_BIN(chain), name);
    if (!sink)
        return;
    using Take = std::function<void(GstSample *)>;
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *appSink, gpointer data) -> GstFlowReturn {
        if (GstSample *sample = gst_app_sink_pull_sample(appSink)) {
            (*static_cast<Take *>(data))(sample);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new Take(std::move(take)), [](gpointer data) { delete static_cast<Take *>(data); });
    gst_object_unref(sink);
}

// The newest picture of one video track on its way from a streaming thread to the UI thread. A
// frame that comes while the last one still waits takes its place: a busy UI thread skips
// pictures instead of queueing them (megabytes each) without end and showing ever older ones.
class NewestFrame {
public:
    // Streaming thread: keeps `frame`; true when none is on its way yet, so a take() must be posted.
    bool put(QImage frame)
    {
        const std::lock_guard guard(_lock);
        _frame = std::move(frame);
        return !std::exchange(_posted, true);
    }
    // UI thread.
    QImage take()
    {
        const std::lock_guard guard(_lock);
        _posted = false;
        return std::exchange(_frame, QImage());
    }

private:
    std::mutex _lock;
    QImage _frame;
    bool _posted = false;
};

// Hands the frames of the chain's appsink `name` to `show` on `context`'s thread, newest only.
void onNewestFrame(GstElement *chain, const char *name, QObject *context, std::function<void(const QImage &)> show)
{
    auto newest = std::make_shared<NewestFrame>();
    onEachSample(chain, name, [context, newest, show = std::move(show)](GstSample *sample) {
        if (newest->put(liveKitVideoFrame(sample)))
            QMetaObject::invokeMethod(context, [newest, show] { show(newest->take()); }, Qt::QueuedConnection);
    });
}

} // namespace

struct LiveKitMediaRoom::LocalTrack {
    MediaTrackSource source = MediaTrackSource::Unknown;
    QString cid;
    QString sid;
    bool muted = false;
    GstElement *chain = nullptr; // in the publisher's pipeline, which owns it
};

LiveKitMediaRoom::LiveKitMediaRoom(Clock &clock, LiveKitMediaDevices devices, QObject *parent)
    : MediaRoom(parent), _clock(clock), _devices(std::move(devices)), _deviceList(new GstDeviceList(this))
{
    // A chosen output that goes away (unplugged) gives way to the system's default.
    QObject::connect(_deviceList, &GstDeviceList::removed, this, [this](const GstListedDevice &device) {
        if (device.kind != GstListedDevice::Kind::AudioOutput || device.id != _audioOutput)
            return;
        qCInfo(lcLiveKitRoom).noquote() << "The audio output" << device.label << "went away: playing on the system's default";
        _audioOutput = QStringLiteral("default");
        setOutputDevice();
        Q_EMIT changed();
    });
}

LiveKitMediaRoom::~LiveKitMediaRoom()
{
    release();
}

bool LiveKitMediaRoom::voiceProcessingInstalled()
{
    return liveKitVoiceProcessing();
}

QCoro::Task<> LiveKitMediaRoom::connect(QString url, QString token, MediaConnectOptions options)
{
    if (_released)
        throw MediaRoomException(QStringLiteral("The media room was released"));
    if (_state != MediaRoomState::Disconnected)
        co_return;
    _url = url;
    _token = token;
    _options = options;
    _ownSids.clear();
    _capturedFrom.clear();
    setState(MediaRoomState::Connecting);
    // GStreamer's first start may build its plugin registry for seconds: the UI thread (and the
    // call's signalling on it) goes on meanwhile.
    QPointer<LiveKitMediaRoom> self(this);
    const bool complete = co_await GstRuntime::started();
    if (!self || _released || _state != MediaRoomState::Connecting)
        throw MediaRoomException(QStringLiteral("Could not join the room: left before the join"));
    if (!complete) {
        setState(MediaRoomState::Disconnected);
        throw MediaRoomException(QStringLiteral("Could not connect: GStreamer lacks %1").arg(QString::fromUtf8(GstRuntime::missingElements())));
    }
    // The call's output picker lists the sound server's outputs: asked for now, they are there when it opens.
    if (_devices.audioOutput == LiveKitMediaDevices{}.audioOutput)
        _deviceList->prepare();
    try {
        co_await join();
    } catch (const MediaRoomException &) {
        teardown();
        _remotes.clear();
        setState(MediaRoomState::Disconnected);
        Q_EMIT disconnected(MediaDisconnectReason::JoinFailure);
        throw;
    }
    setState(MediaRoomState::Connected);
    Q_EMIT connected();
    if (options.publishMicrophone)
        co_await setMicrophoneEnabled(true);
    if (options.publishCamera)
        co_await setCameraEnabled(true);
}

// Opens the signalling socket and both peers; completes once both peers connected, throws
// with the reason otherwise.
QCoro::Task<> LiveKitMediaRoom::join()
{
    _signal = new LiveKitSignalClient(_clock, this);
    LiveKitSignalClient *signal = _signal;
    QObject::connect(signal, &LiveKitSignalClient::joined, this, &LiveKitMediaRoom::onJoined);
    QObject::connect(signal, &LiveKitSignalClient::failed, this, [this](const QString &reason) { settleJoin(reason); });
    QObject::connect(signal, &LiveKitSignalClient::offerReceived, this, [this](const LiveKitSessionDescription &offer) {
        if (_subscriber)
            _subscriber->setRemoteDescription(offer);
    });
    QObject::connect(signal, &LiveKitSignalClient::answerReceived, this, [this](const LiveKitSessionDescription &answer) {
        if (_publisher)
            _publisher->setRemoteDescription(answer);
    });
    QObject::connect(signal, &LiveKitSignalClient::trickleReceived, this, [this](const LiveKitTrickle &candidate) {
        WebRtcPeer *peer = candidate.target == LiveKitSignalTarget::Subscriber ? _subscriber : _publisher;
        if (peer)
            peer->addIceCandidate(candidate.candidateInit);
    });
    QObject::connect(signal, &LiveKitSignalClient::participantsUpdated, this, &LiveKitMediaRoom::onParticipants);
    QObject::connect(signal, &LiveKitSignalClient::trackPublished, this, [this](const LiveKitTrackPublished &published) {
        settleTrack(published.cid, published.track.sid);
    });
    QObject::connect(signal, &LiveKitSignalClient::trackUnpublished, this, &LiveKitMediaRoom::withdrawLocalTrack);
    QObject::connect(signal, &LiveKitSignalClient::muteRequested, this, [this](const LiveKitMute &mute) {
        for (auto &track : _localTracks)
            if (track->sid == mute.trackSid)
                setLocalMuted(*track, mute.muted);
    });
    QObject::connect(signal, &LiveKitSignalClient::leaveRequested, this, &LiveKitMediaRoom::onLeaveRequested);
    QObject::connect(signal, &LiveKitSignalClient::connectionLost, this, &LiveKitMediaRoom::onConnectionLost);
    _joining = true;
    _joinFailure.reset();
    signal->connectToRoom(_url, _token, _options.autoSubscribe);
    while (!_joinFailure)
        co_await qCoro(this, &LiveKitMediaRoom::joinSettled);
    _joining = false;
    _connectDeadline.reset();
    const QString failure = *std::exchange(_joinFailure, std::nullopt);
    if (!failure.isEmpty())
        throw MediaRoomException(failure);
}

void LiveKitMediaRoom::settleJoin(const QString &failure)
{
    if (!_joining || _joinFailure)
        return;
    _joinFailure = failure;
    Q_EMIT joinSettled();
}

void LiveKitMediaRoom::onJoined(const LiveKitJoin &join)
{
    const QList<MediaParticipant> before = _remotes;
    _local = join.participant;
    _ownSids.insert(_local.sid);
    _local.publications.clear();
    _remotes.clear();
    for (const MediaParticipant &other : join.otherParticipants)
        _remotes.append(other);
    // After a rejoin, whoever left meanwhile is gone and whoever came is new.
    for (const MediaParticipant &old : before)
        if (std::none_of(_remotes.cbegin(), _remotes.cend(), [&old](const MediaParticipant &p) { return p.identity == old.identity; }))
            Q_EMIT participantDisconnected(old);
    for (const MediaParticipant &now : std::as_const(_remotes))
        if (std::none_of(before.cbegin(), before.cend(), [&now](const MediaParticipant &p) { return p.identity == now.identity; }) && _state == MediaRoomState::Reconnecting)
            Q_EMIT participantConnected(now);

    _publisher = new WebRtcPeer(WebRtcPeer::Role::Publisher, join.iceServers, this);
    _subscriber = new WebRtcPeer(WebRtcPeer::Role::Subscriber, join.iceServers, this);
    _subscriber->setReceiveLatency(kReceiveLatencyMs);
    for (WebRtcPeer *peer : {_publisher, _subscriber}) {
        const LiveKitSignalTarget target = peer == _publisher ? LiveKitSignalTarget::Publisher : LiveKitSignalTarget::Subscriber;
        QObject::connect(peer, &WebRtcPeer::localDescription, this, [this, peer](const LiveKitSessionDescription &description) {
            if (!_signal)
                return;
            if (peer == _publisher)
                _signal->sendOffer(description);
            else
                _signal->sendAnswer(description);
        });
        QObject::connect(peer, &WebRtcPeer::iceCandidate, this, [this, target](const QString &candidate) {
            if (_signal)
                _signal->sendTrickle(LiveKitTrickle{candidate, target});
        });
        QObject::connect(peer, &WebRtcPeer::stateChanged, this, &LiveKitMediaRoom::onPeerState);
        QObject::connect(peer, &WebRtcPeer::dataChannelOpened, this, &LiveKitMediaRoom::onPeerState);
        QObject::connect(peer, &WebRtcPeer::failed, this, [this](const QString &reason) {
            if (_joining)
                settleJoin(reason);
            else
                onConnectionLost(reason);
        });
    }
    QObject::connect(_subscriber, &WebRtcPeer::dataReceived, this, &LiveKitMediaRoom::onData);
    buildAudioOutput();
    _subscriber->setRemotePadHandler([this](GstPad *pad, const QString &msid, MediaTrackKind kind) { linkRemotePad(pad, msid, kind); });
    _connectDeadline = _clock.singleShot(kConnectTimeoutMs, this, [this] {
        settleJoin(QStringLiteral("Could not connect: the media connection did not come up in %1 s").arg(kConnectTimeoutMs / 1000));
    });
    _subscriber->start();
    _publisher->start();
    Q_EMIT changed();
}

// The room's one audio output in the subscriber's pipeline: every remote audio track joins its
// mixer, over a silent input that keeps it running while nobody speaks. A track that pauses (a
// quiet sender's DTX) is mixed at its own time when it resumes; by default the mixer would lay
// it straight after what came before the pause for up to a second, too early (and so dropped)
// or too late. What it plays passes the echo probe, which the microphone's echo canceller
// subtracts from what it hears. An output that cannot open (no sound server) gives way to one
// that plays nowhere, so the call still goes on.
void LiveKitMediaRoom::buildAudioOutput()
{
    QString output = _devices.audioOutput;
    QString error;
    if (GstElement *trial = parseChain(output, &error)) {
        const bool opens = gst_element_set_state(trial, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        gst_element_set_state(trial, GST_STATE_NULL);
        gst_object_unref(gst_object_ref_sink(trial));
        if (!opens) {
            qCWarning(lcLiveKitRoom).noquote() << "The others are not played: the audio output" << output << "could not be opened";
            output = QStringLiteral("fakesink sync=false");
        }
    }
    _echoProbe = liveKitVoiceProcessing() ? liveKitEchoProbeName() : QString();
    const QString probe = _echoProbe.isEmpty() ? QString() : QStringLiteral("webrtcechoprobe name=%1 ! ").arg(_echoProbe);
    const QString description = QStringLiteral("audiotestsrc is-live=true wave=silence ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
                                               "audiomixer name=%1 discont-wait=0 ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! %2"
                                               "audioconvert ! audioresample ! %3 name=output")
                                    .arg(QLatin1String(kOutputMixer), probe, output);
    GstElement *bin = parseChain(description, &error);
    if (!bin) {
        qCWarning(lcLiveKitRoom).noquote() << "The others are not played:" << error;
        _echoProbe.clear();
        return;
    }
    _output = gst_bin_get_by_name(GST_BIN(bin), "output");
    setOutputDevice();
    gst_bin_add(GST_BIN(_subscriber->pipeline()), bin);
}

// The chosen output on the output's element, also while it plays (the sound server moves the stream).
void LiveKitMediaRoom::setOutputDevice()
{
    if (!_output || !g_object_class_find_property(G_OBJECT_GET_CLASS(_output), "device"))
        return;
    const QByteArray device = _audioOutput == u"default" ? QByteArray() : _audioOutput.toUtf8();
    g_object_set(_output, "device", device.isEmpty() ? nullptr : device.constData(), nullptr);
}

void LiveKitMediaRoom::onPeerState()
{
    if (!_publisher || !_subscriber)
        return;
    // Up once both connections are and data can travel both ways.
    const bool up = _publisher->state() == WebRtcPeer::State::Connected && _subscriber->state() == WebRtcPeer::State::Connected
        && _publisher->reliableOpen() && _subscriber->reliableOpen();
    if (up && _joining)
        settleJoin(QString());
    else if (!_joining && _state == MediaRoomState::Connected
             && (_publisher->state() == WebRtcPeer::State::Failed || _subscriber->state() == WebRtcPeer::State::Failed))
        onConnectionLost(QStringLiteral("the media connection failed"));
}

void LiveKitMediaRoom::onParticipants(const LiveKitParticipantUpdate &update)
{
    for (const MediaParticipant &gone : update.departed) {
        const auto it = std::find_if(_remotes.begin(), _remotes.end(), [&gone](const MediaParticipant &p) { return p.sid == gone.sid; });
        if (it == _remotes.end())
            continue;
        const MediaParticipant left = *it;
        _remotes.erase(it);
        for (const MediaTrackPublication &publication : left.publications)
            reportUnsubscribed(left, publication);
        Q_EMIT participantDisconnected(left);
    }
    for (const MediaParticipant &incoming : update.present)
        if (incoming.sid != _local.sid)
            mergeParticipant(incoming);
    Q_EMIT changed();
}

void LiveKitMediaRoom::mergeParticipant(const MediaParticipant &incoming)
{
    MediaParticipant *known = remoteBySid(incoming.sid);
    if (!known) {
        _remotes.append(incoming);
        Q_EMIT participantConnected(incoming);
        for (const MediaTrackPublication &publication : incoming.publications) {
            Q_EMIT trackPublished(incoming, publication);
            if (_pendingSubscribed.remove(publication.sid))
                onRemoteSubscribed(publication.sid);
        }
        return;
    }
    const QList<MediaTrackPublication> before = known->publications;
    known->name = incoming.name;
    known->publications.clear();
    for (MediaTrackPublication publication : incoming.publications) {
        const auto old = std::find_if(before.cbegin(), before.cend(), [&publication](const MediaTrackPublication &p) { return p.sid == publication.sid; });
        if (old != before.cend())
            publication.subscribed = old->subscribed;
        known->publications.append(publication);
    }
    const MediaParticipant now = *known;
    for (const MediaTrackPublication &publication : now.publications) {
        const auto old = std::find_if(before.cbegin(), before.cend(), [&publication](const MediaTrackPublication &p) { return p.sid == publication.sid; });
        if (old == before.cend()) {
            Q_EMIT trackPublished(now, publication);
            if (_pendingSubscribed.remove(publication.sid))
                onRemoteSubscribed(publication.sid);
        } else if (old->muted != publication.muted)
            Q_EMIT trackMuted(now, publication, publication.muted);
    }
    for (const MediaTrackPublication &publication : before)
        if (std::none_of(now.publications.cbegin(), now.publications.cend(), [&publication](const MediaTrackPublication &p) { return p.sid == publication.sid; })) {
            reportUnsubscribed(now, publication);
            Q_EMIT trackUnpublished(now, publication);
        }
}

// A remote track that is no longer received (unpublished, or its owner gone) says so first, so
// whoever shows it lets go before the publication or the person disappears.
void LiveKitMediaRoom::reportUnsubscribed(const MediaParticipant &owner, const MediaTrackPublication &publication)
{
    if (publication.subscribed)
        Q_EMIT trackUnsubscribed(owner, publication);
}

void LiveKitMediaRoom::onLeaveRequested(const LiveKitLeave &leave)
{
    if (leave.canReconnect && _state == MediaRoomState::Connected) {
        onConnectionLost(QStringLiteral("the server asked for a rejoin"));
        return;
    }
    teardown();
    finish(leave.reason);
}

// A socket drop or failed media: a full rejoin, tried until the grace runs out.
void LiveKitMediaRoom::onConnectionLost(const QString &reason)
{
    if (_state != MediaRoomState::Connected)
        return;
    qCWarning(lcLiveKitRoom).noquote() << "Rejoining the media room:" << reason;
    if (_signal)
        _token = _signal->token(); // the freshest the server gave
    // Those being published come back too, after their publication in progress gives up.
    for (const auto &track : _localTracks)
        if (!comingTrack(track->source))
            _comingTracks.append(ComingTrack{track->source, track->muted});
    endPublications(false);
    setState(MediaRoomState::Reconnecting);
    Q_EMIT reconnecting();
    _graceDeadline = _clock.singleShot(kReconnectGraceMs, this, [this] {
        if (_state != MediaRoomState::Reconnecting)
            return;
        settleJoin(QStringLiteral("the media server could not be reached again"));
        teardown();
        finish(MediaDisconnectReason::ConnectionLost);
    });
    QCoro::connect(rejoin(), this, [] {});
}

QCoro::Task<> LiveKitMediaRoom::rejoin()
{
    QPointer<LiveKitMediaRoom> self(this);
    while (self && _state == MediaRoomState::Reconnecting) {
        teardown();
        bool failed = false;
        try {
            co_await join();
        } catch (const MediaRoomException &e) {
            qCWarning(lcLiveKitRoom).noquote() << "The rejoin failed:" << e.message();
            failed = true;
        }
        if (failed) {
            if (!self || _state != MediaRoomState::Reconnecting)
                co_return;
            co_await _clock.sleep(1000);
            continue;
        }
        if (!self || _state != MediaRoomState::Reconnecting)
            co_return;
        _graceDeadline.reset();
        for (const QByteArray &data : std::exchange(_rejoinData, {}))
            if (!sendUserData(data))
                qCWarning(lcLiveKitRoom) << "A message sent while rejoining was lost: the data channel closed again";
        setState(MediaRoomState::Connected);
        Q_EMIT reconnected();
        // One at a time, each as the latest switch left it; one a switch already publishes is left to it.
        for (;;) {
            if (!self || _state != MediaRoomState::Connected)
                co_return;
            const auto next = std::find_if(_comingTracks.cbegin(), _comingTracks.cend(), [](const ComingTrack &t) { return t.attempt == 0; });
            if (next == _comingTracks.cend())
                co_return;
            try {
                co_await publish(next->source);
            } catch (const MediaRoomException &e) {
                qCWarning(lcLiveKitRoom).noquote() << e.message();
            }
        }
    }
}

QCoro::Task<> LiveKitMediaRoom::disconnect()
{
    if (_state == MediaRoomState::Disconnected)
        co_return;
    settleJoin(QStringLiteral("Could not join the room: left before the join"));
    if (_signal)
        _signal->leave();
    teardown();
    finish(MediaDisconnectReason::ClientInitiated);
}

void LiveKitMediaRoom::release()
{
    if (_released)
        return;
    _released = true;
    if (_signal)
        _signal->leave();
    teardown();
    endPublications(true);
    _state = MediaRoomState::Disconnected;
    _remotes.clear();
    _sinks.clear();
}

// The socket and both peers go; the local tracks' chains die with the publisher's pipeline.
void LiveKitMediaRoom::teardown()
{
    _connectDeadline.reset();
    if (_signal) {
        _signal->disconnect(this);
        if (_signal->state() != LiveKitSignalClient::State::Closed)
            _signal->leave();
        _signal->deleteLater();
        _signal = nullptr;
    }
    for (WebRtcPeer *peer : {std::exchange(_publisher, nullptr), std::exchange(_subscriber, nullptr)}) {
        if (!peer)
            continue;
        peer->disconnect(this);
        peer->close();
        peer->deleteLater();
    }
    _localTracks.clear();
    _local.publications.clear();
    // What arrives over the next connection is logged afresh: a rejoin that brings nothing back shows.
    _mediaArrived.clear();
    if (_output)
        gst_object_unref(std::exchange(_output, nullptr));
}

void LiveKitMediaRoom::finish(MediaDisconnectReason reason)
{
    _graceDeadline.reset();
    endPublications(true);
    if (!_rejoinData.isEmpty())
        qCWarning(lcLiveKitRoom) << _rejoinData.size() << "message(s) sent while rejoining were lost: the room did not come back";
    _rejoinData.clear();
    _remotes.clear();
    setState(MediaRoomState::Disconnected);
    Q_EMIT disconnected(reason);
}

void LiveKitMediaRoom::setState(MediaRoomState state)
{
    if (_state == state)
        return;
    _state = state;
    Q_EMIT changed();
}

void LiveKitMediaRoom::requireConnected(const char *what) const
{
    if (_state != MediaRoomState::Connected)
        throw liveKitNotConnected(what);
}

MediaParticipant *LiveKitMediaRoom::remoteBySid(const QString &sid)
{
    const auto it = std::find_if(_remotes.begin(), _remotes.end(), [&sid](const MediaParticipant &p) { return p.sid == sid; });
    return it == _remotes.end() ? nullptr : &*it;
}

std::pair<QString, MediaTrackSource> LiveKitMediaRoom::ownerOfTrack(const QString &trackSid) const
{
    for (const MediaParticipant &p : _remotes)
        for (const MediaTrackPublication &publication : p.publications)
            if (publication.sid == trackSid)
                return {p.sid, publication.source};
    return {QString(), MediaTrackSource::Unknown};
}

// Streaming thread: a remote track's RTP is decoded; what comes out travels to the UI thread.
void LiveKitMediaRoom::linkRemotePad(GstPad *pad, const QString &msid, MediaTrackKind kind)
{
    const QString trackSid = msid.section(u' ', 1, 1).isEmpty() ? msid : msid.section(u' ', 1, 1);
    QString description;
    if (kind == MediaTrackKind::Audio) {
        // Heard here (levels, recorders) and mixed into the room's output.
        description = QStringLiteral("queue ! rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
                                     "tee name=split split. ! queue ! appsink name=samples sync=false split. ! queue");
    } else if (kind == MediaTrackKind::Video) {
        // A picture that lost a packet is not decoded into a smear: what follows waits for the
        // next keyframe, which is asked of the sender at once, as it is when the track starts
        // between keyframes.
        description = QStringLiteral("queue ! rtpvp8depay request-keyframe=true wait-for-keyframe=true ! vp8dec ! videoconvert ! video/x-raw,format=RGBA ! "
                                     "appsink name=frames sync=false max-buffers=2 drop=true");
    } else {
        return;
    }
    QString error;
    GstElement *chain = parseChain(description, &error);
    if (!chain) {
        qCWarning(lcLiveKitRoom).noquote() << "A remote track could not be played:" << error;
        return;
    }
    GstElement *webrtc = gst_pad_get_parent_element(pad);
    GstElement *pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
    gst_object_unref(webrtc);
    gst_bin_add(GST_BIN(pipeline), chain);
    onEachSample(chain, "samples", [this, trackSid](GstSample *sample) {
        QByteArray pcm;
        GstMapInfo map;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            pcm = QByteArray(reinterpret_cast<const char *>(map.data), qsizetype(map.size));
            gst_buffer_unmap(buffer, &map);
        }
        QMetaObject::invokeMethod(this, [this, trackSid, pcm] { onRemoteAudio(trackSid, pcm); }, Qt::QueuedConnection);
    });
    onNewestFrame(chain, "frames", this, [this, trackSid](const QImage &frame) { onRemoteFrame(trackSid, frame); });
    if (GstPad *mixed = gst_element_get_static_pad(chain, "src")) {
        GstElement *mixer = gst_bin_get_by_name(GST_BIN(pipeline), kOutputMixer);
        GstPad *input = mixer ? gst_element_request_pad_simple(mixer, "sink_%u") : nullptr;
        // The mixer sits in the output's bin: ghost pads carry the link across.
        if (!input || !gst_pad_link_maybe_ghosting(mixed, input))
            qCWarning(lcLiveKitRoom) << "A remote audio track could not join the room's output";
        if (input)
            gst_object_unref(input);
        if (mixer)
            gst_object_unref(mixer);
        gst_object_unref(mixed);
    }
    GstPad *sink = gst_element_get_static_pad(chain, "sink");
    gst_element_sync_state_with_parent(chain);
    if (gst_pad_link(pad, sink) != GST_PAD_LINK_OK)
        qCWarning(lcLiveKitRoom) << "A remote track's pad did not link";
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    QMetaObject::invokeMethod(this, [this, trackSid] { onRemoteSubscribed(trackSid); }, Qt::QueuedConnection);
}

void LiveKitMediaRoom::onRemoteSubscribed(const QString &trackSid)
{
    for (MediaParticipant &p : _remotes) {
        for (MediaTrackPublication &publication : p.publications) {
            if (publication.sid != trackSid || publication.subscribed)
                continue;
            publication.subscribed = true;
            Q_EMIT trackSubscribed(p, publication);
            Q_EMIT changed();
            return;
        }
    }
    _pendingSubscribed.insert(trackSid);
}

void LiveKitMediaRoom::onRemoteFrame(const QString &trackSid, const QImage &frame)
{
    const auto [participantSid, source] = ownerOfTrack(trackSid);
    if (participantSid.isEmpty() || frame.isNull())
        return;
    if (const MediaParticipant *participant = remoteBySid(participantSid))
        noteMediaArrived(trackSid, *participant, "picture");
    if (VideoFrameSink *sink = _sinks.value(liveKitSinkKey(participantSid, source)))
        sink->setFrame(frame);
}

void LiveKitMediaRoom::onRemoteAudio(const QString &trackSid, const QByteArray &samples)
{
    const std::pair<QString, MediaTrackSource> owner = ownerOfTrack(trackSid);
    MediaParticipant *participant = remoteBySid(owner.first);
    if (!participant)
        return;
    Q_EMIT remoteAudio(participant->sid, samples);
    const double level = liveKitLevel(samples);
    const bool speaking = level > kSpeakingLevel;
    if (speaking)
        noteMediaArrived(trackSid, *participant, "sound");
    if (std::abs(level - participant->audioLevel) < 0.05 && speaking == participant->isSpeaking)
        return;
    participant->audioLevel = level;
    participant->isSpeaking = speaking;
    Q_EMIT changed();
}

void LiveKitMediaRoom::noteMediaArrived(const QString &trackSid, const MediaParticipant &from, const char *what)
{
    if (_mediaArrived.contains(trackSid))
        return;
    _mediaArrived.insert(trackSid);
    qCInfo(lcLiveKitRoom).noquote() << QStringLiteral("The first %1 of participant %2 arrived (%3)").arg(QLatin1String(what), from.identity, trackSid);
}

QCoro::Task<> LiveKitMediaRoom::setMicrophoneEnabled(bool enabled)
{
    return setSourceEnabled(MediaTrackSource::Microphone, enabled);
}

QCoro::Task<> LiveKitMediaRoom::setCameraEnabled(bool enabled)
{
    return setSourceEnabled(MediaTrackSource::Camera, enabled);
}

// A share goes out as a track of its own, published at each share and withdrawn at its stop:
// the others see the publication go, not a muted one that might come back. Sharing another
// source while one is shared replaces the track.
QCoro::Task<> LiveKitMediaRoom::setScreenShareEnabled(bool enabled, std::optional<QString> sourceId)
{
    // A share on its way (kept through a rejoin, or being published) is stopped as it lands, or
    // not brought back at all.
    if (ComingTrack *coming = comingTrack(MediaTrackSource::ScreenShare); coming && !enabled) {
        if (coming->attempt == 0)
            forgetComingTrack(MediaTrackSource::ScreenShare);
        else
            coming->muted = true;
        co_return;
    }
    requireConnected("share the screen");
    if (!enabled) {
        if (LocalTrack *track = localTrack(MediaTrackSource::ScreenShare))
            stopSharing(*track);
        co_return;
    }
    if (const std::optional<QString> reason = X11ScreenCapture::unavailable())
        throw MediaRoomException(*reason);
    const QString chosen = sourceId.value_or(X11ScreenCapture::sources().value(0).id);
    if (chosen.isEmpty())
        throw MediaRoomException(QStringLiteral("No screen or window to share"));
    _shareArea = X11ScreenCapture::areaOf(chosen); // throws when the source went away
    // One on its way goes on (a rejoin's is made with the new aim), no longer to be stopped.
    if (ComingTrack *coming = comingTrack(MediaTrackSource::ScreenShare)) {
        coming->muted = false;
        co_return;
    }
    if (LocalTrack *track = localTrack(MediaTrackSource::ScreenShare))
        stopSharing(*track);
    co_await publish(MediaTrackSource::ScreenShare);
}

// The capture stops before the track leaves the connection, so nothing is pushed into a pad
// that is going away; the publisher's next offer withdraws it at the server.
void LiveKitMediaRoom::stopSharing(LocalTrack &track)
{
    gst_element_set_state(track.chain, GST_STATE_NULL);
    if (_publisher) {
        _publisher->removeTrack(track.chain);
        gst_bin_remove(GST_BIN(_publisher->pipeline()), track.chain);
    }
    const QString sid = track.sid;
    std::erase_if(_localTracks, [&track](const auto &kept) { return kept.get() == &track; });
    const auto it = std::find_if(_local.publications.begin(), _local.publications.end(), [&sid](const MediaTrackPublication &p) { return p.sid == sid; });
    if (it == _local.publications.end())
        return;
    const MediaTrackPublication withdrawn = *it;
    _local.publications.erase(it);
    Q_EMIT localTrackUnpublished(withdrawn);
    Q_EMIT changed();
}

// The server took one of this side's tracks off the room: it stops here too, its device closed,
// and the next switch on publishes it anew. Kept, it would go on being sent where nobody receives
// it, shown here as published, and a switch on would only unmute what the server no longer has.
void LiveKitMediaRoom::withdrawLocalTrack(const QString &trackSid)
{
    const auto track = std::find_if(_localTracks.begin(), _localTracks.end(), [&trackSid](const auto &t) { return t->sid == trackSid; });
    if (track == _localTracks.end())
        return;
    qCInfo(lcLiveKitRoom) << "The server unpublished this side's" << sourceLabel((*track)->source);
    GstElement *chain = (*track)->chain;
    gst_element_set_state(chain, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(_publisher->pipeline()), chain); // the pipeline's hold was the last
    _localTracks.erase(track);
    const auto publication = std::find_if(_local.publications.begin(), _local.publications.end(), [&trackSid](const MediaTrackPublication &p) { return p.sid == trackSid; });
    if (publication == _local.publications.end())
        return; // a stopped share, already withdrawn here
    const MediaTrackPublication withdrawn = *publication;
    _local.publications.erase(publication);
    Q_EMIT localTrackUnpublished(withdrawn);
    Q_EMIT changed();
}

QList<MediaScreenSource> LiveKitMediaRoom::screenShareSources() const
{
    return X11ScreenCapture::sources();
}

LiveKitMediaRoom::LocalTrack *LiveKitMediaRoom::localTrack(MediaTrackSource source) const
{
    const auto it = std::find_if(_localTracks.begin(), _localTracks.end(), [source](const auto &track) { return track->source == source; });
    return it == _localTracks.end() ? nullptr : it->get();
}

LiveKitMediaRoom::ComingTrack *LiveKitMediaRoom::comingTrack(MediaTrackSource source)
{
    const auto it = std::find_if(_comingTracks.begin(), _comingTracks.end(), [source](const ComingTrack &track) { return track.source == source; });
    return it == _comingTracks.end() ? nullptr : &*it;
}

void LiveKitMediaRoom::forgetComingTrack(MediaTrackSource source)
{
    _comingTracks.removeIf([source](const ComingTrack &track) { return track.source == source; });
}

// Ends the publications in progress, now rather than at their deadline: the connection they asked
// went, and a rejoin publishes their tracks anew, or the room was left and they are `forget`ten.
// Each then finds its track no longer its own, once it resumes.
void LiveKitMediaRoom::endPublications(bool forget)
{
    for (ComingTrack &coming : _comingTracks)
        coming.attempt = 0;
    if (forget)
        _comingTracks.clear();
    for (const QString &cid : _trackAnswers.keys())
        settleTrack(cid, QString());
}

QCoro::Task<> LiveKitMediaRoom::setSourceEnabled(MediaTrackSource source, bool enabled)
{
    // A track on its way (kept through a rejoin, or being published) lands as the latest switch
    // left it: published again, it would be there twice.
    if (ComingTrack *coming = comingTrack(source)) {
        coming->muted = !enabled;
        co_return;
    }
    if (_state == MediaRoomState::Reconnecting) {
        if (enabled)
            _comingTracks.append(ComingTrack{source});
        co_return;
    }
    requireConnected("switch a track");
    if (LocalTrack *track = localTrack(source)) {
        setLocalMuted(*track, !enabled);
        co_return;
    }
    if (enabled)
        co_await publish(source);
}

// Asks the server for the track, then sends it: its msid in the offer names the client id the
// server echoed.
QCoro::Task<> LiveKitMediaRoom::publish(MediaTrackSource source)
{
    QPointer<LiveKitMediaRoom> self(this);
    if (!comingTrack(source))
        _comingTracks.append(ComingTrack{source});
    const quint64 attempt = _nextAttempt++;
    comingTrack(source)->attempt = attempt;
    // False once the track was given back to a rejoin or forgotten at a leave.
    const auto stillOurs = [this, &self, source, attempt] { return self && comingTrack(source) && comingTrack(source)->attempt == attempt; };
    const auto failed = qScopeGuard([this, &stillOurs, source] {
        if (stillOurs())
            forgetComingTrack(source);
    });
    auto track = std::make_unique<LocalTrack>();
    track->source = source;
    track->cid = QStringLiteral("TR_local_%1").arg(_nextCid++);
    track->chain = co_await openSendChain(source); // throws when the device cannot be opened: nothing was published
    // A track given back to a rejoin is published by it; one forgotten at a leave is not.
    const auto givenUp = [this, &self, source, &track] {
        liveKitCloseChain(track->chain);
        if (!self || !comingTrack(source))
            throw liveKitNotConnected("publish");
    };
    if (!stillOurs()) {
        givenUp();
        co_return;
    }
    if (_state != MediaRoomState::Connected || !_signal) {
        liveKitCloseChain(track->chain);
        throw liveKitNotConnected("publish");
    }
    const PublishOptions &options = publishOptions();
    // Asked for as the switches left it, so the others never see it otherwise.
    track->muted = comingTrack(source)->muted;
    LiveKitAddTrack add{track->cid, sourceLabel(source), kindOfSource(source), source, 0, 0, track->muted, !options.dtx};
    if (add.kind == MediaTrackKind::Video) {
        add.width = quint32(options.captureSize.width());
        add.height = quint32(options.captureSize.height());
    }
    const QString cid = track->cid;
    auto answer = std::make_shared<QPromise<QString>>();
    const QFuture<QString> answered = answer->future();
    answer->start();
    _trackAnswers.insert(cid, answer);
    _signal->addTrack(add);
    auto deadline = _clock.singleShot(LiveKitSignalClient::kJoinTimeoutMs, this, [this, cid] { settleTrack(cid, QString()); });
    const QString sid = co_await answered;
    if (!stillOurs()) {
        givenUp();
        co_return;
    }
    if (sid.isEmpty() || !_publisher) {
        liveKitCloseChain(track->chain);
        throw MediaRoomException(QStringLiteral("Failed to publish the %1: the server did not take it").arg(sourceLabel(source)));
    }
    // A switch while the server answered holds; a share stopped meanwhile comes and goes, as the
    // server has it.
    const bool muted = comingTrack(source)->muted;
    forgetComingTrack(source);
    const bool stopped = source == MediaTrackSource::ScreenShare && muted;
    track->sid = sid;
    gst_bin_add(GST_BIN(_publisher->pipeline()), track->chain);
    gst_object_unref(track->chain); // the pipeline holds it from here on, as long as the track is kept
    liveKitCloseValves(track->chain, muted);
    _publisher->addTrack(track->chain, _local.sid, cid);
    if (muted != track->muted)
        _signal->muteTrack(sid, muted);
    track->muted = muted;
    const MediaTrackPublication publication{sid, kindOfSource(source), source, muted, true};
    _local.publications.append(publication);
    _localTracks.push_back(std::move(track));
    Q_EMIT localTrackPublished(publication);
    Q_EMIT changed();
    if (self && stopped)
        if (LocalTrack *share = localTrack(MediaTrackSource::ScreenShare))
            stopSharing(*share);
}

void LiveKitMediaRoom::settleTrack(const QString &cid, const QString &trackSid)
{
    if (const std::shared_ptr<QPromise<QString>> answer = _trackAnswers.take(cid)) {
        answer->addResult(trackSid);
        answer->finish();
    }
}

// The voice processing of the microphone ahead of its encoder, as the options ask: webrtcdsp
// cancels the echo of what the room's output plays (its probe), suppresses noise, evens the gain
// and cuts rumble. Empty when nothing is asked or GStreamer lacks it.
QString LiveKitMediaRoom::voiceProcessing(const PublishOptions &options) const
{
    if (!liveKitVoiceProcessing() || !(options.echoCancellation || options.noiseSuppression || options.autoGainControl || options.highPassFilter))
        return {};
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    const bool cancelEcho = options.echoCancellation && !_echoProbe.isEmpty();
    // The probe plays in another pipeline, on another clock: the canceller finds the delay itself.
    return QStringLiteral("webrtcdsp echo-cancel=%1 %2noise-suppression=%3 gain-control=%4 high-pass-filter=%5 delay-agnostic=true ! ")
        .arg(flag(cancelEcho), cancelEcho ? QStringLiteral("probe=%1 ").arg(_echoProbe) : QString(), flag(options.noiseSuppression),
             flag(options.autoGainControl), flag(options.highPassFilter));
}

// The capture element of the machine's own device of `kind` when `fragment` is the desktop's own
// element (`systemElement`); other fragments stay as given. The device captured from before (at
// the call's start, before a rejoin) is kept while it is there; once it went (a headset pulled
// out) the system's default takes its place. A device the machine does not have (a monitor of its
// speakers is no microphone) is refused here, in words a person understands.
QCoro::Task<QString> LiveKitMediaRoom::captureFrom(QString fragment, QString systemElement, GstListedDevice::Kind kind)
{
    if (fragment != systemElement)
        co_return fragment;
    QPointer<LiveKitMediaRoom> self(this);
    const QList<GstListedDevice> devices = co_await _deviceList->listed(kind);
    if (!self)
        throw liveKitNotConnected("publish");
    QString &chosen = _capturedFrom[kind];
    const std::optional<GstListedDevice> device = captureDeviceOf(devices, chosen);
    const QString what = kind == GstListedDevice::Kind::Camera ? QStringLiteral("camera") : QStringLiteral("microphone");
    if (!device)
        throw MediaRoomException(QStringLiteral("Failed to enable %1: no %1 was found").arg(what));
    if (!chosen.isEmpty() && device->id != chosen)
        qCInfo(lcLiveKitRoom).noquote() << "The" << what << "captured before went away: capturing from the system's default";
    chosen = device->id;
    qCInfo(lcLiveKitRoom).noquote() << "Capturing from" << device->label;
    co_return QStringLiteral("%1 device=\"%2\"").arg(systemElement, device->id);
}

// The send chain of `source`, its device found and opened on its own first: it must open now, not
// later inside the call. Finding it may start the device monitor and opening it may wait for a
// slow camera or sound server, seconds at worst, so both happen off this thread.
QCoro::Task<GstElement *> LiveKitMediaRoom::openSendChain(MediaTrackSource source)
{
    QPointer<LiveKitMediaRoom> self(this);
    QString capture;
    if (source == MediaTrackSource::Microphone)
        capture = co_await captureFrom(_devices.microphone, LiveKitMediaDevices{}.microphone, GstListedDevice::Kind::Microphone);
    else if (source == MediaTrackSource::Camera)
        capture = co_await captureFrom(_devices.camera, LiveKitMediaDevices{}.camera, GstListedDevice::Kind::Camera);
    if (!self)
        throw liveKitNotConnected("publish");
    const QString description = sendChainDescription(source, capture);
    const QString failurePrefix = source == MediaTrackSource::ScreenShare ? QStringLiteral("Failed to share the screen: ")
                                                                          : QStringLiteral("Failed to enable %1: ").arg(sourceLabel(source));
    const OpenedChain opened = co_await QtConcurrent::run(liveKitOpenedChain, description);
    if (!opened.chain)
        throw MediaRoomException(failurePrefix + opened.error);
    if (!self) {
        liveKitCloseChain(opened.chain);
        throw liveKitNotConnected("publish");
    }
    // This side's own picture, shown where the sink for its source asks.
    onNewestFrame(opened.chain, "frames", this, [this, source](const QImage &frame) {
        if (VideoFrameSink *preview = _sinks.value(liveKitSinkKey(QString(), source)))
            preview->setFrame(frame);
    });
    co_return opened.chain;
}

// What the send chain of `source` is made of, from `capture` (the microphone's or camera's element).
QString LiveKitMediaRoom::sendChainDescription(MediaTrackSource source, const QString &capture) const
{
    const PublishOptions &options = publishOptions();
    // Named in the caps, so the offer lists it and a bundled receiver knows the track by it.
    const quint32 ssrc = QRandomGenerator::global()->bounded(1U, 0x7fffffffU);
    if (source == MediaTrackSource::Microphone) {
        return QStringLiteral("%1 ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! %6volume name=silencer ! "
                              "opusenc bitrate=%2 dtx=%3 inband-fec=true ! rtpopuspay pt=%4 ssrc=%5 ! "
                              "capsfilter caps=\"application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=%4,ssrc=(uint)%5\"")
            .arg(capture)
            .arg(kOpusBitrate)
            .arg(options.dtx ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(kOpusPayload)
            .arg(ssrc)
            .arg(voiceProcessing(options));
    }
    if (source == MediaTrackSource::Camera) {
        // One encoder serves both caps, so the lower one holds.
        int bitrate = 0;
        for (const int cap : {options.captureMaxBitrate, options.publishMaxBitrate})
            if (cap > 0)
                bitrate = bitrate == 0 ? cap : std::min(bitrate, cap);
        if (bitrate == 0)
            bitrate = kDefaultVideoBitrate;
        const QSize size = options.captureSize.isValid() ? options.captureSize : QSize(1280, 720);
        return videoSendChain(capture, size, std::clamp(options.captureFps, 1, 60), bitrate, ssrc);
    }
    if (source == MediaTrackSource::ScreenShare) {
        // Aimed as it is made: ximagesrc takes a window only before it opens the display.
        const QRect crop = _shareArea.crop.isNull() ? QRect(0, 0, 1, 1) : _shareArea.crop;
        const QString screen = QStringLiteral("ximagesrc name=capture use-damage=false show-pointer=true xid=%1 startx=%2 starty=%3 endx=%4 endy=%5")
                                   .arg(_shareArea.window)
                                   .arg(_shareArea.crop.isNull() ? 0 : crop.left())
                                   .arg(_shareArea.crop.isNull() ? 0 : crop.top())
                                   .arg(_shareArea.crop.isNull() ? 0 : crop.right())
                                   .arg(_shareArea.crop.isNull() ? 0 : crop.bottom());
        return videoSendChain(screen, sharedSize(_shareArea), kScreenShareFps, kScreenShareBitrate, ssrc);
    }
    throw MediaRoomException(QStringLiteral("Failed to enable %1: not available").arg(sourceLabel(source)));
}

void LiveKitMediaRoom::setLocalMuted(LocalTrack &track, bool muted)
{
    // A muted microphone sends silence, which Opus's DTX shrinks to a packet now and then: what
    // was captured after the mute never leaves, and the others' decoders play silence at once
    // instead of stretching the last sound over the gap a stopped stream would leave. Video stops.
    liveKitCloseValves(track.chain, muted);
    if (track.muted == muted)
        return;
    track.muted = muted;
    if (_signal)
        _signal->muteTrack(track.sid, muted);
    for (MediaTrackPublication &publication : _local.publications)
        if (publication.sid == track.sid)
            publication.muted = muted;
    Q_EMIT changed();
}

QCoro::Task<> LiveKitMediaRoom::publishData(QByteArray data)
{
    // While the room rejoins, a message waits for the connection to come back instead of failing.
    if (_state == MediaRoomState::Reconnecting) {
        _rejoinData.append(data);
        co_return;
    }
    requireConnected("send data");
    if (!sendUserData(data))
        throw MediaRoomException(QStringLiteral("Cannot send data: the data channel is not open"));
    co_return;
}

bool LiveKitMediaRoom::sendUserData(const QByteArray &data)
{
    return _publisher && _publisher->sendData(LiveKitSignalCodec::userDataPacket(data, _local.identity));
}

void LiveKitMediaRoom::onData(const QByteArray &packet)
{
    const std::optional<LiveKitSignalCodec::UserData> data = LiveKitSignalCodec::decodeUserData(packet);
    if (!data)
        return;
    std::optional<MediaParticipant> sender;
    for (const MediaParticipant &p : std::as_const(_remotes))
        if (p.identity == data->senderIdentity)
            sender = p;
    Q_EMIT dataReceived(data->payload, sender);
}

QList<MediaAudioOutput> LiveKitMediaRoom::audioOutputs() const
{
    QList<MediaAudioOutput> outputs{MediaAudioOutput{QStringLiteral("default"), QStringLiteral("System default")}};
    for (const GstListedDevice &device : _deviceList->devices(GstListedDevice::Kind::AudioOutput))
        outputs.append(MediaAudioOutput{device.id, device.label});
    return outputs;
}

QCoro::Task<> LiveKitMediaRoom::setAudioOutput(QString outputId)
{
    if (outputId != u"default") {
        // The first list waits for the sound server's answer: off this thread.
        QPointer<LiveKitMediaRoom> self(this);
        const QList<GstListedDevice> outputs = co_await _deviceList->listed(GstListedDevice::Kind::AudioOutput);
        if (!self)
            co_return;
        if (std::none_of(outputs.cbegin(), outputs.cend(), [&outputId](const GstListedDevice &d) { return d.id == outputId; }))
            throw MediaRoomException(QStringLiteral("No audio output ") + outputId);
    }
    _audioOutput = outputId;
    setOutputDevice();
    Q_EMIT changed();
    co_return;
}

// This side's own pictures are kept under no sid: a rejoin gives this side a new one, and a sink
// set under the one before still shows them.
void LiveKitMediaRoom::setVideoSink(const QString &participantSid, MediaTrackSource source, VideoFrameSink *sink)
{
    const QString key = liveKitSinkKey(_ownSids.contains(participantSid) ? QString() : participantSid, source);
    if (sink)
        _sinks.insert(key, sink);
    else
        _sinks.remove(key);
}
