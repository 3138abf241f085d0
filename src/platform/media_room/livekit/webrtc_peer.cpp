#include "platform/media_room/livekit/webrtc_peer.h"

#include "platform/media_room/livekit/gst_runtime.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

Q_LOGGING_CATEGORY(lcWebRtcPeer, "corvessa.media.webrtc")

namespace {

const QString kConnectFailurePrefix = QStringLiteral("Could not connect: ");

QString sdpText(GstWebRTCSessionDescription *description)
{
    gchar *text = gst_sdp_message_as_text(description->sdp);
    QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

// The media sections of `sdp`: each one's lines, the session part first.
QList<QStringList> sdpSections(const QString &sdp)
{
    QList<QStringList> sections{{}};
    for (const QString &line : sdp.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("m=")))
            sections.append(QStringList{});
        sections.last().append(line);
    }
    return sections;
}

QString midOfSection(const QStringList &section)
{
    for (const QString &line : section)
        if (line.startsWith(QStringLiteral("a=mid:")))
            return line.mid(6).trimmed();
    return {};
}

QString padMid(GstPad *pad)
{
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (!transceiver)
        return {};
    gchar *mid = nullptr;
    g_object_get(transceiver, "mid", &mid, nullptr);
    QString out = QString::fromUtf8(mid);
    g_free(mid);
    gst_object_unref(transceiver);
    return out;
}

guint capsSsrc(GstCaps *caps)
{
    guint ssrc = 0;
    if (caps && gst_caps_get_size(caps) > 0)
        gst_structure_get_uint(gst_caps_get_structure(caps, 0), "ssrc", &ssrc);
    return ssrc;
}

// The ssrc a sending pad's RTP carries: from the caps upstream names, else from the codec its
// transceiver was given (a forwarded track offered before any of it flows); 0 when none names it.
guint padSsrc(GstPad *pad)
{
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_peer_query_caps(pad, nullptr);
    guint ssrc = capsSsrc(caps);
    if (caps)
        gst_caps_unref(caps);
    if (ssrc != 0)
        return ssrc;
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (!transceiver)
        return 0;
    GstCaps *preferred = nullptr;
    g_object_get(transceiver, "codec-preferences", &preferred, nullptr);
    ssrc = capsSsrc(preferred);
    if (preferred)
        gst_caps_unref(preferred);
    gst_object_unref(transceiver);
    return ssrc;
}

// The mid of the media line of `sdp` that lists `ssrc`.
QString midOfSsrc(const QString &sdp, guint ssrc)
{
    const QString listed = QStringLiteral("a=ssrc:%1 ").arg(ssrc);
    for (const QStringList &section : sdpSections(sdp))
        for (const QString &line : section)
            if (line.startsWith(listed))
                return midOfSection(section);
    return {};
}

MediaTrackKind padKind(GstPad *pad)
{
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    MediaTrackKind kind = MediaTrackKind::Data;
    if (caps && gst_caps_get_size(caps) > 0) {
        const gchar *media = gst_structure_get_string(gst_caps_get_structure(caps, 0), "media");
        if (g_strcmp0(media, "audio") == 0)
            kind = MediaTrackKind::Audio;
        else if (g_strcmp0(media, "video") == 0)
            kind = MediaTrackKind::Video;
    }
    if (caps)
        gst_caps_unref(caps);
    return kind;
}

} // namespace

WebRtcPeer::WebRtcPeer(Role role, const QList<MediaIceServer> &iceServers, QObject *parent, GstElement *sharedPipeline)
    : QObject(parent), _role(role), _sharedPipeline(sharedPipeline != nullptr)
{
    GstRuntime::ensureStarted();
    _pipeline = sharedPipeline ? GST_ELEMENT(gst_object_ref(sharedPipeline)) : gst_pipeline_new(role == Role::Publisher ? "publisher" : "subscriber");
    _webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!_webrtc) {
        qCWarning(lcWebRtcPeer) << "webrtcbin is not installed; missing:" << GstRuntime::missingElements();
        return;
    }
    gst_bin_add(GST_BIN(_pipeline), _webrtc);
    g_object_set(_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    bool stunSet = false;
    for (const MediaIceServer &server : iceServers) {
        for (const QString &url : server.urls) {
            const QString scheme = url.section(u':', 0, 0).toLower();
            if ((scheme == u"stun" || scheme == u"stuns") && !stunSet) {
                // webrtcbin takes one STUN server, as a url with "//".
                const QByteArray stun = (QStringLiteral("stun://") + url.section(u':', 1).section(u'?', 0, 0)).toUtf8();
                g_object_set(_webrtc, "stun-server", stun.constData(), nullptr);
                stunSet = true;
            } else if (scheme == u"turn" || scheme == u"turns") {
                const QByteArray turn = turnServerUri(url, server.username.value_or(QString()), server.credential.value_or(QString())).toUtf8();
                gboolean added = FALSE;
                g_signal_emit_by_name(_webrtc, "add-turn-server", turn.constData(), &added);
                if (!added) // the url only: the credentials stay out of the log
                    qCWarning(lcWebRtcPeer) << "webrtcbin refused the TURN server" << url.section(u'?', 0, 0);
            }
        }
    }
    // webrtcbin holds each packet it sends until the clock reaches its time plus the pipeline's
    // latency (its clocksync). What goes out here is paced already, by a live capture or by the
    // sender a forwarded stream came from, so the hold only delays the call: each packet leaves
    // as it is ready.
    g_signal_connect(_webrtc, "deep-element-added", G_CALLBACK(+[](GstBin *, GstBin *, GstElement *element, gpointer) {
        GstElementFactory *factory = gst_element_get_factory(element);
        if (factory && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "clocksync") == 0)
            g_object_set(element, "sync", FALSE, nullptr);
    }), nullptr);
    g_signal_connect(_webrtc, "on-negotiation-needed", G_CALLBACK(&WebRtcPeer::onNegotiationNeeded), this);
    g_signal_connect(_webrtc, "on-ice-candidate", G_CALLBACK(&WebRtcPeer::onIceCandidate), this);
    g_signal_connect(_webrtc, "pad-added", G_CALLBACK(&WebRtcPeer::onPadAdded), this);
    g_signal_connect(_webrtc, "on-data-channel", G_CALLBACK(&WebRtcPeer::onDataChannel), this);
    g_signal_connect(_webrtc, "notify::connection-state", G_CALLBACK(&WebRtcPeer::onConnectionState), this);
    if (_sharedPipeline)
        return;

    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(_pipeline));
    GSource *source = gst_bus_create_watch(bus);
    const GstBusFunc onMessage = [](GstBus *, GstMessage *message, gpointer self) -> gboolean {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString text = QString::fromUtf8(error ? error->message : "unknown error");
            g_clear_error(&error);
            static_cast<WebRtcPeer *>(self)->reportFailure(text);
        }
        return G_SOURCE_CONTINUE;
    };
    // A bus source calls a GstBusFunc through GLib's generic source callback type.
    g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(onMessage)), this, nullptr);
    _busWatch = g_source_attach(source, GstRuntime::context());
    g_source_unref(source);
    gst_object_unref(bus);
}

WebRtcPeer::~WebRtcPeer()
{
    close();
}

void WebRtcPeer::setRemotePadHandler(RemotePadHandler handler)
{
    const std::lock_guard lock(_mutex);
    _remotePads = std::move(handler);
}

void WebRtcPeer::setReceiveLatency(int ms)
{
    if (_webrtc)
        g_object_set(_webrtc, "latency", guint(ms), nullptr);
}

void WebRtcPeer::addTrack(GstElement *element, const QString &streamId, const QString &trackId, GstCaps *caps)
{
    if (!_webrtc)
        return;
    GstPad *sink = gst_element_request_pad_simple(_webrtc, "sink_%u");
    if (caps) {
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_object_get(sink, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            g_object_set(transceiver, "codec-preferences", caps, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
            gst_object_unref(transceiver);
        }
    }
    {
        const std::lock_guard lock(_mutex);
        _trackMsids.insert(sink, streamId + u' ' + trackId);
    }
    GstPad *src = gst_element_get_static_pad(element, "src");
    if (gst_pad_link(src, sink) != GST_PAD_LINK_OK)
        reportFailure(QStringLiteral("a track could not be linked to the connection"));
    gst_object_unref(src);
    gst_object_unref(sink); // webrtcbin keeps its request pad
    if (_started) {
        gst_element_sync_state_with_parent(element);
        if (_role == Role::Publisher)
            createOffer();
    }
}

void WebRtcPeer::removeTrack(GstElement *element)
{
    if (!_webrtc)
        return;
    GstPad *src = gst_element_get_static_pad(element, "src");
    GstPad *sink = src ? gst_pad_get_peer(src) : nullptr;
    if (sink) {
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_object_get(sink, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE, nullptr);
            gst_object_unref(transceiver);
        }
        {
            const std::lock_guard lock(_mutex);
            _trackMsids.remove(sink);
        }
        gst_pad_unlink(src, sink);
        gst_object_unref(sink);
    }
    if (src)
        gst_object_unref(src);
    if (_started && _role == Role::Publisher)
        createOffer();
}

void WebRtcPeer::start()
{
    if (!_webrtc || _started)
        return;
    _started = true;
    setState(State::Connecting);
    // webrtcbin takes channels once it is out of its closed (NULL) state.
    if (gst_element_set_state(_sharedPipeline ? _webrtc : _pipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        reportFailure(QStringLiteral("the media pipeline did not start"));
        return;
    }
    if (_role == Role::Publisher) {
        // Made before the first offer, so it carries the data section.
        g_signal_emit_by_name(_webrtc, "create-data-channel", "_reliable", nullptr, &_reliable);
        GstStructure *lossy = gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, FALSE, "max-retransmits", G_TYPE_INT, 0, nullptr);
        g_signal_emit_by_name(_webrtc, "create-data-channel", "_lossy", lossy, &_lossy);
        gst_structure_free(lossy);
        if (_reliable)
            watchChannel(_reliable);
    }
    if (_sharedPipeline) {
        gst_element_sync_state_with_parent(_webrtc);
        return;
    }
    if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        reportFailure(QStringLiteral("the media pipeline did not start"));
}

void WebRtcPeer::close()
{
    if (!_pipeline)
        return;
    *_alive = false;
    if (_webrtc)
        g_signal_handlers_disconnect_by_data(_webrtc, this);
    if (_sharedPipeline && _webrtc) {
        gst_element_set_state(_webrtc, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(_pipeline), _webrtc);
    } else {
        gst_element_set_state(_pipeline, GST_STATE_NULL);
    }
    if (_busWatch) {
        if (GSource *source = g_main_context_find_source_by_id(GstRuntime::context(), _busWatch))
            g_source_destroy(source);
        _busWatch = 0;
    }
    {
        const std::lock_guard lock(_mutex);
        if (_reliable)
            g_signal_handlers_disconnect_by_data(_reliable, this);
        for (GstWebRTCDataChannel *channel : {_reliable, _lossy})
            if (channel)
                g_object_unref(channel);
        _reliable = nullptr;
        _lossy = nullptr;
        _remotePads = nullptr;
    }
    gst_object_unref(_pipeline);
    _pipeline = nullptr;
    _webrtc = nullptr;
    _state = State::Closed;
}

void WebRtcPeer::report(const std::function<void(WebRtcPeer &)> &onOwnerThread)
{
    QMetaObject::invokeMethod(this, [this, onOwnerThread, alive = _alive] {
        if (*alive)
            onOwnerThread(*this);
    }, Qt::QueuedConnection);
}

void WebRtcPeer::reportFailure(const QString &reason)
{
    report([reason](WebRtcPeer &peer) {
        qCWarning(lcWebRtcPeer).noquote() << kConnectFailurePrefix + reason;
        peer.setState(State::Failed);
        Q_EMIT peer.failed(kConnectFailurePrefix + reason);
    });
}

void WebRtcPeer::setState(State state)
{
    if (_state == state || _state == State::Closed)
        return;
    _state = state;
    Q_EMIT stateChanged(state);
}

void WebRtcPeer::onNegotiationNeeded(GstElement *, void *self)
{
    auto *peer = static_cast<WebRtcPeer *>(self);
    if (peer->_role == Role::Publisher)
        peer->createOffer();
}

void WebRtcPeer::createOffer()
{
    {
        // One offer at a time: a change while one waits for its answer is offered after it.
        const std::lock_guard lock(_mutex);
        if (_offerInFlight) {
            _renegotiate = true;
            return;
        }
        _offerInFlight = true;
    }
    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *done, gpointer self) {
            static_cast<WebRtcPeer *>(self)->setLocal(done, "offer");
            gst_promise_unref(done);
        },
        this, nullptr);
    g_signal_emit_by_name(_webrtc, "create-offer", nullptr, promise);
}

void WebRtcPeer::createAnswer()
{
    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *done, gpointer self) {
            static_cast<WebRtcPeer *>(self)->setLocal(done, "answer");
            gst_promise_unref(done);
        },
        this, nullptr);
    g_signal_emit_by_name(_webrtc, "create-answer", nullptr, promise);
}

// On webrtcbin's thread: the offer or answer it made becomes the local description and goes out.
void WebRtcPeer::setLocal(GstPromise *reply, const char *field)
{
    const GstStructure *result = gst_promise_get_reply(reply);
    GstWebRTCSessionDescription *description = nullptr;
    if (result)
        gst_structure_get(result, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    if (!description) {
        GError *error = nullptr;
        if (result)
            gst_structure_get(result, "error", G_TYPE_ERROR, &error, nullptr);
        {
            const std::lock_guard lock(_mutex);
            _offerInFlight = false;
        }
        reportFailure(QStringLiteral("no %1 could be made (%2)").arg(QLatin1String(field), QString::fromUtf8(error ? error->message : "webrtcbin gave none")));
        g_clear_error(&error);
        return;
    }
    // The mids are given out as the description is set: the msids are written after that.
    struct Made {
        WebRtcPeer *peer;
        QString field;
        QString sdp;
    };
    auto *made = new Made{this, QString::fromLatin1(field), sdpText(description)};
    GstPromise *applied = gst_promise_new_with_change_func(
        [](GstPromise *done, gpointer data) {
            const auto *m = static_cast<Made *>(data);
            m->peer->sendLocal(m->field, m->sdp);
            gst_promise_unref(done);
        },
        made, [](gpointer data) { delete static_cast<Made *>(data); });
    g_signal_emit_by_name(_webrtc, "set-local-description", description, applied);
    gst_webrtc_session_description_free(description);
}

// On webrtcbin's thread, once the local description is set.
void WebRtcPeer::sendLocal(const QString &field, const QString &sdpIn)
{
    QString sdp = sdpIn;
    if (_role == Role::Publisher) {
        // The server learns which track is which from each media line's msid.
        QHash<QString, QString> msids;
        {
            const std::lock_guard lock(_mutex);
            // By the track's ssrc in the description (a new line's transceiver may have no mid
            // yet), else by its transceiver's mid.
            for (auto it = _trackMsids.cbegin(); it != _trackMsids.cend(); ++it) {
                const guint ssrc = padSsrc(it.key());
                QString mid = ssrc != 0 ? midOfSsrc(sdp, ssrc) : QString();
                if (mid.isEmpty())
                    mid = padMid(it.key());
                if (!mid.isEmpty())
                    msids.insert(mid, it.value());
            }
        }
        sdp = withMsids(sdp, msids);
    }
    const LiveKitSessionDescription out{field, sdp};
    qCDebug(lcWebRtcPeer) << (_role == Role::Publisher ? "publisher" : "subscriber") << "made an" << field << "of" << sdp.count(QStringLiteral("m=")) << "media lines";
    report([out](WebRtcPeer &peer) { Q_EMIT peer.localDescription(out); });
}

void WebRtcPeer::onAnswerApplied()
{
    bool again = false;
    {
        const std::lock_guard lock(_mutex);
        _offerInFlight = false;
        again = std::exchange(_renegotiate, false);
    }
    // Negotiated only once no change waits: what was added meanwhile is in the next offer.
    if (again)
        createOffer();
    else
        report([](WebRtcPeer &peer) { Q_EMIT peer.negotiated(); });
}

void WebRtcPeer::setRemoteDescription(const LiveKitSessionDescription &description)
{
    if (!_webrtc)
        return;
    GstSDPMessage *sdp = nullptr;
    const QByteArray text = description.sdp.toUtf8();
    if (gst_sdp_message_new_from_text(text.constData(), &sdp) != GST_SDP_OK || !sdp) {
        reportFailure(QStringLiteral("the server's %1 is no SDP").arg(description.type));
        return;
    }
    {
        const std::lock_guard lock(_mutex);
        _remoteSdp = description.sdp;
    }
    const bool offer = description.type == u"offer";
    GstWebRTCSessionDescription *remote = gst_webrtc_session_description_new(offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *done, gpointer self) {
            auto *peer = static_cast<WebRtcPeer *>(self);
            const GstStructure *result = gst_promise_get_reply(done);
            GError *error = nullptr;
            if (result)
                gst_structure_get(result, "error", G_TYPE_ERROR, &error, nullptr);
            if (error) {
                peer->reportFailure(QStringLiteral("the server's description was refused (%1)").arg(QString::fromUtf8(error->message)));
                g_clear_error(&error);
            } else if (peer->_role == Role::Subscriber) {
                peer->createAnswer();
            } else {
                peer->onAnswerApplied();
            }
            gst_promise_unref(done);
        },
        this, nullptr);
    g_signal_emit_by_name(_webrtc, "set-remote-description", remote, promise);
    gst_webrtc_session_description_free(remote);
}

void WebRtcPeer::addIceCandidate(const QString &candidateInit)
{
    if (!_webrtc)
        return;
    const QJsonObject init = QJsonDocument::fromJson(candidateInit.toUtf8()).object();
    const QByteArray candidate = init.value(QStringLiteral("candidate")).toString().toUtf8();
    if (candidate.isEmpty())
        return; // the end of candidates
    const auto mline = static_cast<guint>(init.value(QStringLiteral("sdpMLineIndex")).toInt());
    g_signal_emit_by_name(_webrtc, "add-ice-candidate", mline, candidate.constData());
}

void WebRtcPeer::onIceCandidate(GstElement *webrtc, unsigned mline, char *candidate, void *self)
{
    QString mid;
    GstWebRTCSessionDescription *local = nullptr;
    g_object_get(webrtc, "local-description", &local, nullptr);
    if (local) {
        const QList<QStringList> sections = sdpSections(sdpText(local));
        if (qsizetype(mline) + 1 < sections.size())
            mid = midOfSection(sections.at(qsizetype(mline) + 1));
        gst_webrtc_session_description_free(local);
    }
    const QJsonObject init{{QStringLiteral("candidate"), QString::fromUtf8(candidate)},
                           {QStringLiteral("sdpMLineIndex"), int(mline)},
                           {QStringLiteral("sdpMid"), mid.isEmpty() ? QString::number(mline) : mid}};
    const QString text = QString::fromUtf8(QJsonDocument(init).toJson(QJsonDocument::Compact));
    auto *peer = static_cast<WebRtcPeer *>(self);
    if (peer->_hostCandidatesOnly && !QString::fromUtf8(candidate).contains(QStringLiteral(" typ host")))
        return;
    peer->report([text](WebRtcPeer &p) { Q_EMIT p.iceCandidate(text); });
}

void WebRtcPeer::onPadAdded(GstElement *, GstPad *pad, void *self)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    auto *peer = static_cast<WebRtcPeer *>(self);
    const QString mid = padMid(pad);
    const std::lock_guard lock(peer->_mutex);
    // The newest remote description given names the pad's line (webrtcbin's own copy is being
    // replaced meanwhile when a renegotiation runs).
    const QString msid = msidOf(peer->_remoteSdp, mid);
    if (peer->_remotePads)
        peer->_remotePads(pad, msid, padKind(pad));
}

void WebRtcPeer::onDataChannel(GstElement *, GstWebRTCDataChannel *channel, void *self)
{
    auto *peer = static_cast<WebRtcPeer *>(self);
    gchar *label = nullptr;
    g_object_get(channel, "label", &label, nullptr);
    const bool reliable = g_strcmp0(label, "_reliable") == 0;
    const bool lossy = g_strcmp0(label, "_lossy") == 0;
    g_free(label);
    {
        const std::lock_guard lock(peer->_mutex);
        GstWebRTCDataChannel *&slot = reliable ? peer->_reliable : peer->_lossy;
        if ((!reliable && !lossy) || slot)
            return;
        slot = GST_WEBRTC_DATA_CHANNEL(g_object_ref(channel));
    }
    if (!reliable)
        return;
    peer->watchChannel(channel);
    // A channel the server opened is open already.
    peer->report([](WebRtcPeer &p) {
        p._reliableOpen = true;
        Q_EMIT p.dataChannelOpened();
    });
}

void WebRtcPeer::watchChannel(GstWebRTCDataChannel *channel)
{
    g_signal_connect(channel, "on-message-data", G_CALLBACK(+[](GstWebRTCDataChannel *, GBytes *bytes, gpointer self) {
        gsize size = 0;
        const auto *data = static_cast<const char *>(g_bytes_get_data(bytes, &size));
        const QByteArray copy(data, qsizetype(size));
        static_cast<WebRtcPeer *>(self)->report([copy](WebRtcPeer &peer) { Q_EMIT peer.dataReceived(copy); });
    }), this);
    g_signal_connect(channel, "on-open", G_CALLBACK(+[](GstWebRTCDataChannel *, gpointer self) {
        static_cast<WebRtcPeer *>(self)->report([](WebRtcPeer &peer) {
            peer._reliableOpen = true;
            Q_EMIT peer.dataChannelOpened();
        });
    }), this);
}

bool WebRtcPeer::sendData(const QByteArray &data, bool reliable)
{
    const std::lock_guard lock(_mutex);
    GstWebRTCDataChannel *channel = reliable ? _reliable : _lossy;
    if (!channel)
        return false;
    GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
    g_object_get(channel, "ready-state", &state, nullptr);
    if (state != GST_WEBRTC_DATA_CHANNEL_STATE_OPEN)
        return false;
    GBytes *bytes = g_bytes_new(data.constData(), gsize(data.size()));
    g_signal_emit_by_name(channel, "send-data", bytes);
    g_bytes_unref(bytes);
    return true;
}

void WebRtcPeer::onConnectionState(GObject *webrtc, GParamSpec *, void *self)
{
    GstWebRTCPeerConnectionState connection = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &connection, nullptr);
    State state = State::Connecting;
    switch (connection) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: state = State::Connected; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: state = State::Failed; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: state = State::Closed; break;
    default: break;
    }
    static_cast<WebRtcPeer *>(self)->report([state](WebRtcPeer &peer) { peer.setState(state); });
}

QString WebRtcPeer::withMsids(const QString &sdp, const QHash<QString, QString> &msids)
{
    QStringList out;
    for (const QStringList &section : sdpSections(sdp)) {
        const QString msid = msids.value(midOfSection(section));
        bool written = false;
        for (const QString &line : section) {
            if (!msid.isEmpty() && line.startsWith(QStringLiteral("a=msid:")))
                continue;
            if (!msid.isEmpty() && line.startsWith(QStringLiteral("a=ssrc:")) && line.contains(QStringLiteral(" msid:")))
                continue;
            out.append(line);
            if (!msid.isEmpty() && !written && line.startsWith(QStringLiteral("a=mid:"))) {
                out.append(QStringLiteral("a=msid:") + msid);
                written = true;
            }
        }
    }
    return out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString WebRtcPeer::msidOf(const QString &sdp, const QString &mid)
{
    for (const QStringList &section : sdpSections(sdp)) {
        if (mid.isEmpty() || midOfSection(section) != mid)
            continue;
        for (const QString &line : section)
            if (line.startsWith(QStringLiteral("a=msid:")))
                return line.mid(7).trimmed();
    }
    return {};
}

QString WebRtcPeer::turnServerUri(const QString &url, const QString &username, const QString &credential)
{
    // "turn:host:port?transport=udp" → "turn://user:pass@host:port?transport=udp"
    const QString scheme = url.section(u':', 0, 0).toLower();
    const QString rest = url.section(u':', 1);
    return scheme + QStringLiteral("://") + QString::fromLatin1(QUrl::toPercentEncoding(username)) + u':'
        + QString::fromLatin1(QUrl::toPercentEncoding(credential)) + u'@' + rest;
}
