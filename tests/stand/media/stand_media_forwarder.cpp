#include "stand_media_forwarder.h"

#include "livekit_signal.pb.h"
#include "platform/media_room/livekit/gst_runtime.h"
#include "platform/media_room/livekit/webrtc_peer.h"

#include <gst/gst.h>

#include <QDebug>
#include <QPointer>

namespace lk = corvessa::livekit;

namespace {

// What a forwarded track may hold back for a receiver that falls behind before its oldest
// packets give way. A loaded machine stalls the forwarding threads for tens of milliseconds at a
// time: a backlog that small sheds packets at every stall, most often the first of a keyframe's
// burst, and the receiver then waits for a keyframe that arrives whole.
constexpr int kForwardBacklogMs = 500;

QString standTrackKey(const QString &participantSid, const QString &cid)
{
    return participantSid + u'/' + cid;
}

// Streaming thread: a request for a keyframe that goes up `branch` (a tee's pad to one
// receiver) on its way to the track's owner is counted in `requests`.
void countKeyframeRequests(GstPad *branch, const std::shared_ptr<std::atomic<int>> &requests)
{
    gst_pad_add_probe(
        branch, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM,
        [](GstPad *, GstPadProbeInfo *info, gpointer counter) {
            const GstStructure *request = gst_event_get_structure(GST_PAD_PROBE_INFO_EVENT(info));
            if (request && gst_structure_has_name(request, "GstForceKeyUnit"))
                ++**static_cast<std::shared_ptr<std::atomic<int>> *>(counter);
            return GST_PAD_PROBE_OK;
        },
        new std::shared_ptr<std::atomic<int>>(requests), [](gpointer counter) { delete static_cast<std::shared_ptr<std::atomic<int>> *>(counter); });
}

QByteArray standFrame(const lk::SignalResponse &response)
{
    return QByteArray::fromStdString(response.SerializeAsString());
}

} // namespace

struct StandMediaForwarder::Member {
    QString sid;
    QString identity;
    SendFrame send;
    WebRtcPeer *publishing = nullptr; // the client offers its tracks here
    WebRtcPeer *receiving = nullptr;  // the stand offers the others' tracks here
    std::vector<std::pair<GstElement *, GstElement *>> feeds; // (tee, queue): others' tracks into `receiving`
    // Branches made but not yet fed: RTP flows into `receiving` only once it was negotiated.
    std::vector<std::pair<GstElement *, GstElement *>> waiting; // (tee, queue)
    // The first negotiation (data channels only) is done: tracks come in renegotiations, which a
    // client's webrtcbin takes where it refuses bundled media lines in a first offer.
    bool primed = false;
    // Counted on streaming threads as its requests for keyframes pass up its branches.
    std::shared_ptr<std::atomic<int>> keyframeRequests = std::make_shared<std::atomic<int>>(0);
};

StandMediaForwarder::StandMediaForwarder(QObject *parent) : QObject(parent)
{
    GstRuntime::ensureStarted();
    _pipeline = gst_pipeline_new("stand-room");
    gst_element_set_state(_pipeline, GST_STATE_PLAYING);
}

StandMediaForwarder::~StandMediaForwarder()
{
    for (const auto &m : _members) {
        m->publishing->close();
        m->receiving->close();
    }
    gst_element_set_state(_pipeline, GST_STATE_NULL);
    gst_object_unref(_pipeline);
}

StandMediaForwarder::Member *StandMediaForwarder::member(const QString &sid)
{
    for (const auto &m : _members)
        if (m->sid == sid)
            return m.get();
    return nullptr;
}

void StandMediaForwarder::addParticipant(const QString &sid, const QString &identity, SendFrame send)
{
    auto joining = std::make_unique<Member>();
    joining->sid = sid;
    joining->identity = identity;
    joining->send = std::move(send);
    // Roles as the client sees them mirrored: the stand answers on the client's publishing
    // connection and offers (with the data channels) on its receiving one.
    joining->publishing = new WebRtcPeer(WebRtcPeer::Role::Subscriber, {}, this, _pipeline);
    joining->receiving = new WebRtcPeer(WebRtcPeer::Role::Publisher, {}, this, _pipeline);
    Member *m = joining.get();
    for (WebRtcPeer *peer : {m->publishing, m->receiving}) {
        peer->setHostCandidatesOnly(true);
        const bool subscriberTarget = peer == m->receiving;
        connect(peer, &WebRtcPeer::localDescription, this, [m, subscriberTarget](const LiveKitSessionDescription &description) {
            lk::SignalResponse response;
            lk::SessionDescription *sdp = subscriberTarget ? response.mutable_offer() : response.mutable_answer();
            sdp->set_type(description.type.toStdString());
            sdp->set_sdp(description.sdp.toStdString());
            m->send(standFrame(response));
        });
        connect(peer, &WebRtcPeer::iceCandidate, this, [m, subscriberTarget](const QString &candidate) {
            lk::SignalResponse response;
            response.mutable_trickle()->set_candidateinit(candidate.toStdString());
            response.mutable_trickle()->set_target(subscriberTarget ? lk::SUBSCRIBER : lk::PUBLISHER);
            m->send(standFrame(response));
        });
    }
    connect(m->receiving, &WebRtcPeer::negotiated, this, [this, m] {
        if (!m->primed) {
            m->primed = true;
            for (const Track &track : _tracks)
                if (track.ownerSid != m->sid)
                    forward(track, *m);
            return;
        }
        for (const auto &[tee, queue] : std::exchange(m->waiting, {})) {
            GstPad *teeSrc = gst_element_request_pad_simple(tee, "src_%u");
            countKeyframeRequests(teeSrc, m->keyframeRequests);
            GstPad *queueSink = gst_element_get_static_pad(queue, "sink");
            gst_pad_link(teeSrc, queueSink);
            gst_object_unref(queueSink);
            gst_object_unref(teeSrc);
        }
    });
    connect(m->publishing, &WebRtcPeer::dataReceived, this, [this, sid](const QByteArray &packet) { relayData(sid, packet); });
    // Streaming thread: the track's RTP goes into a tee of its own at once; who gets it is
    // decided on the stand's thread.
    QPointer<StandMediaForwarder> self(this);
    GstElement *pipeline = _pipeline;
    m->publishing->setRemotePadHandler([self, sid, pipeline](GstPad *pad, const QString &msid, MediaTrackKind) {
        GstElement *tee = gst_element_factory_make("tee", nullptr);
        g_object_set(tee, "allow-not-linked", TRUE, nullptr);
        gst_bin_add(GST_BIN(pipeline), tee);
        gst_element_sync_state_with_parent(tee);
        GstPad *teeSink = gst_element_get_static_pad(tee, "sink");
        gst_pad_link(pad, teeSink);
        gst_object_unref(teeSink);
        const QString cid = msid.section(u' ', 1, 1);
        QMetaObject::invokeMethod(self.data(), [self, sid, cid, tee] {
            if (self)
                self->onTrackArrived(sid, cid, tee);
        }, Qt::QueuedConnection);
    });
    _members.push_back(std::move(joining));
    m->publishing->start();
    m->receiving->start();
}

void StandMediaForwarder::removeParticipant(const QString &sid)
{
    const auto it = std::find_if(_members.begin(), _members.end(), [&sid](const auto &m) { return m->sid == sid; });
    if (it == _members.end())
        return;
    std::unique_ptr<Member> gone = std::move(*it);
    _members.erase(it);
    // Its branches go first: a connection closed under them would answer the tees with
    // "flushing" through its queues, as a stopped queue would.
    for (const auto &[tee, feed] : gone->feeds)
        dropBranch(tee, feed, nullptr); // its connection closes next
    gone->publishing->close();
    gone->receiving->close();
    gone->publishing->deleteLater();
    gone->receiving->deleteLater();
    // Its tracks stop; what fed others from them stays idle until they leave.
    std::erase_if(_tracks, [&sid](const Track &t) { return t.ownerSid == sid; });
}

void StandMediaForwarder::nameTrack(const QString &participantSid, const QString &cid, const QString &trackSid)
{
    _trackSids.insert(standTrackKey(participantSid, cid), trackSid);
}

void StandMediaForwarder::withdrawTrack(const QString &participantSid, const QString &trackSid)
{
    const auto track = std::find_if(_tracks.begin(), _tracks.end(), [&](const Track &t) { return t.ownerSid == participantSid && t.trackSid == trackSid; });
    if (track == _tracks.end())
        return;
    GstElement *tee = track->tee;
    _tracks.erase(track);
    qInfo().noquote() << "media: track" << trackSid << "of" << participantSid << "withdrawn";
    for (const auto &m : _members) {
        std::erase_if(m->waiting, [tee](const auto &branch) { return branch.first == tee; });
        const auto fed = std::find_if(m->feeds.begin(), m->feeds.end(), [tee](const auto &branch) { return branch.first == tee; });
        if (fed == m->feeds.end())
            continue;
        GstElement *queue = fed->second;
        m->feeds.erase(fed);
        dropBranch(tee, queue, m->receiving);
    }
}

// The branch is cut from the tee before its queue stops: a queue stopped while still linked
// answers the tee's next push with "flushing", which stops the track's stream for every other
// receiver too (its jitter buffer pauses for good).
void StandMediaForwarder::dropBranch(GstElement *tee, GstElement *queue, WebRtcPeer *receiving)
{
    GstPad *queueSink = gst_element_get_static_pad(queue, "sink");
    if (GstPad *teeSrc = gst_pad_get_peer(queueSink)) {
        gst_pad_unlink(teeSrc, queueSink);
        gst_element_release_request_pad(tee, teeSrc);
        gst_object_unref(teeSrc);
    }
    gst_object_unref(queueSink);
    gst_element_set_state(queue, GST_STATE_NULL);
    if (receiving)
        receiving->removeTrack(queue);
    gst_bin_remove(GST_BIN(_pipeline), queue);
}

void StandMediaForwarder::clientOffer(const QString &participantSid, const QString &sdp)
{
    if (Member *m = member(participantSid))
        m->publishing->setRemoteDescription({QStringLiteral("offer"), sdp});
}

void StandMediaForwarder::clientAnswer(const QString &participantSid, const QString &sdp)
{
    if (Member *m = member(participantSid))
        m->receiving->setRemoteDescription({QStringLiteral("answer"), sdp});
}

void StandMediaForwarder::clientCandidate(const QString &participantSid, const QString &candidateInit, bool subscriberTarget)
{
    if (Member *m = member(participantSid))
        (subscriberTarget ? m->receiving : m->publishing)->addIceCandidate(candidateInit);
}

void StandMediaForwarder::onTrackArrived(const QString &ownerSid, const QString &cid, GstElement *tee)
{
    if (!member(ownerSid))
        return;
    const Track track{ownerSid, cid, _trackSids.value(standTrackKey(ownerSid, cid), cid), tee};
    qInfo().noquote() << "media: track" << track.trackSid << "of" << ownerSid << "arrived";
    _tracks.push_back(track);
    for (const auto &m : _members)
        if (m->sid != ownerSid && m->primed)
            forward(track, *m);
}

// A branch of the track's tee into `to`'s receiving connection, named for the owner and track,
// so the client knows whose it is.
void StandMediaForwarder::forward(const Track &track, Member &to)
{
    // The branch joins the tee only once `to` has negotiated the track, so a new subscriber gets
    // what comes from then on; a subscriber that stalls loses its oldest packets rather than
    // holding up the tee for everyone. Its requests for a keyframe travel up the tee to the
    // owner's connection, which asks the owner for one.
    GstElement *queue = gst_element_factory_make("queue", nullptr);
    g_object_set(queue, "leaky", 2 /* downstream: the oldest go */, "max-size-time", guint64(kForwardBacklogMs) * GST_MSECOND, "max-size-buffers", 0U,
                 "max-size-bytes", 0U, nullptr);
    gst_bin_add(GST_BIN(_pipeline), queue);
    to.feeds.emplace_back(track.tee, queue);
    to.waiting.emplace_back(track.tee, queue);
    qInfo().noquote() << "media: forwarding" << track.trackSid << "to" << to.sid;
    // Offered as it arrives: payload, codec, clock rate and ssrc (by which the bundled receiver
    // tells the tracks apart), without what belonged to the sender's connection (its extensions).
    GstPad *teeSink = gst_element_get_static_pad(track.tee, "sink");
    GstCaps *caps = gst_pad_get_current_caps(teeSink);
    gst_object_unref(teeSink);
    GstCaps *offered = nullptr;
    if (caps) {
        const GstStructure *arrived = gst_caps_get_structure(caps, 0);
        GstStructure *plain = gst_structure_new_empty("application/x-rtp");
        for (const char *field : {"media", "payload", "clock-rate", "encoding-name", "encoding-params", "ssrc"})
            if (const GValue *value = gst_structure_get_value(arrived, field))
                gst_structure_set_value(plain, field, value);
        offered = gst_caps_new_full(plain, nullptr);
        gst_caps_unref(caps);
    }
    to.receiving->addTrack(queue, track.ownerSid, track.trackSid, offered);
    if (offered)
        gst_caps_unref(offered);
}

bool StandMediaForwarder::losePackets(const QString &participantSid, int count)
{
    Member *m = member(participantSid);
    if (!m)
        return false;
    for (const auto &[tee, queue] : m->feeds) {
        GstPad *queueSrc = gst_element_get_static_pad(queue, "src");
        gst_pad_add_probe(
            queueSrc, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad *, GstPadProbeInfo *, gpointer left) {
                return static_cast<std::atomic<int> *>(left)->fetch_sub(1) > 0 ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_REMOVE;
            },
            new std::atomic<int>(count), [](gpointer left) { delete static_cast<std::atomic<int> *>(left); });
        gst_object_unref(queueSrc);
    }
    return true;
}

int StandMediaForwarder::keyframeRequestsFrom(const QString &participantSid)
{
    const Member *m = member(participantSid);
    return m ? m->keyframeRequests->load() : 0;
}

void StandMediaForwarder::relayData(const QString &fromSid, const QByteArray &packet)
{
    const Member *from = member(fromSid);
    lk::DataPacket data;
    if (!from || !data.ParseFromArray(packet.constData(), int(packet.size())) || !data.has_user())
        return;
    data.set_participant_identity(from->identity.toStdString());
    data.mutable_user()->set_participant_identity(from->identity.toStdString());
    data.mutable_user()->set_participant_sid(fromSid.toStdString());
    const QByteArray relayed = QByteArray::fromStdString(data.SerializeAsString());
    for (const auto &m : _members)
        if (m->sid != fromSid)
            m->receiving->sendData(relayed);
}
