#pragma once

#include "platform/media_room/livekit/livekit_signal_messages.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <mutex>

using GstElement = struct _GstElement;
using GstPad = struct _GstPad;
using GstPromise = struct _GstPromise;
using GstWebRTCDataChannel = struct _GstWebRTCDataChannel;
using GstCaps = struct _GstCaps;
using GObject = struct _GObject;
using GParamSpec = struct _GParamSpec;

// One WebRTC peer connection of a media room, on a `webrtcbin` in a pipeline of its own.
//
// The publisher sends this side's tracks: it creates the "_reliable" and "_lossy" data channels
// before its first offer, and offers whenever the tracks change. The subscriber receives the
// others' tracks: the server offers, it answers, and the server's data channels arrive on it.
// ICE runs over libnice with the first STUN server and every TURN server the room named.
//
// webrtcbin works on threads of its own; what it reports reaches this object's signals by queued
// calls on the owner's thread. Remote tracks are the exception: their pads must be linked before
// webrtcbin's streaming thread returns, so the handler runs on that thread.
class WebRtcPeer : public QObject {
    Q_OBJECT
public:
    enum class Role { Publisher, Subscriber };
    enum class State { New, Connecting, Connected, Failed, Closed };

    // Links the pad of a remote track (RTP of one track) on a streaming thread; `msid` is the
    // stream and track id the remote description gave its media line ("<stream> <track>").
    using RemotePadHandler = std::function<void(GstPad *pad, const QString &msid, MediaTrackKind kind)>;

    // With `sharedPipeline`, the webrtcbin joins that pipeline (whose owner plays it and watches
    // its bus) instead of one of its own, so tracks can be forwarded between peers.
    WebRtcPeer(Role role, const QList<MediaIceServer> &iceServers, QObject *parent = nullptr, GstElement *sharedPipeline = nullptr);
    ~WebRtcPeer() override;

    [[nodiscard]] Role role() const { return _role; }
    [[nodiscard]] State state() const { return _state; }
    // "_reliable" is open: made here and opened, or opened by the server.
    [[nodiscard]] bool reliableOpen() const { return _reliableOpen; }
    [[nodiscard]] GstElement *pipeline() const { return _pipeline; }
    void setRemotePadHandler(RemotePadHandler handler);
    // Candidates that are not host candidates are kept back (a server on one machine's loopback).
    void setHostCandidatesOnly(bool only) { _hostCandidatesOnly = only; }
    // How long received RTP may wait for a late or missing packet before it is played without
    // it; what is played comes that much after it arrived. webrtcbin's own is 200 ms.
    void setReceiveLatency(int ms);

    // Sends the RTP leaving `element`'s src pad (an element already in pipeline()) as a track
    // whose msid in the offer is "<streamId> <trackId>", offered with `caps` when given (RTP
    // forwarded from elsewhere, whose caps are known before any of it flows here). Renegotiates
    // once started.
    void addTrack(GstElement *element, const QString &streamId, const QString &trackId, GstCaps *caps = nullptr);
    // Stops sending the track `element` feeds (added by addTrack): its media line goes inactive
    // and loses its msid, which tells the far side the track was withdrawn, and the element is
    // unlinked (its owner takes it out of the pipeline). Renegotiates once started.
    void removeTrack(GstElement *element);
    // Plays the pipeline; the publisher's channels are made first, so its first offer has them.
    void start();
    // Stops everything; no signal follows.
    void close();

    void setRemoteDescription(const LiveKitSessionDescription &description);
    // A candidate as the server sent it: JSON with candidate, sdpMid and sdpMLineIndex.
    void addIceCandidate(const QString &candidateInit);
    // Sends on "_reliable" (or "_lossy"); false when that channel is not open.
    bool sendData(const QByteArray &data, bool reliable = true);

    // The SDP `sdp` with each media line's msid set from `msids` (mid → "<stream> <track>").
    [[nodiscard]] static QString withMsids(const QString &sdp, const QHash<QString, QString> &msids);
    // The msid of media line `mid` in `sdp`, empty when it names none.
    [[nodiscard]] static QString msidOf(const QString &sdp, const QString &mid);
    // "turn://user:pass@host:port?transport=udp" for webrtcbin from a room's TURN url.
    [[nodiscard]] static QString turnServerUri(const QString &url, const QString &username, const QString &credential);

Q_SIGNALS:
    void localDescription(const LiveKitSessionDescription &description);
    void iceCandidate(const QString &candidateInit);
    void stateChanged(WebRtcPeer::State state);
    // Negotiation went wrong ("Could not connect: …"): a description webrtcbin refused, or the
    // pipeline failed.
    void failed(const QString &reason);
    void dataReceived(const QByteArray &data);
    // The publisher's offer was answered and applied: the tracks it carried can flow.
    void negotiated();
    void dataChannelOpened();

private:
    // webrtcbin's signals, on its threads.
    static void onNegotiationNeeded(GstElement *webrtc, void *self);
    static void onIceCandidate(GstElement *webrtc, unsigned mline, char *candidate, void *self);
    static void onPadAdded(GstElement *webrtc, GstPad *pad, void *self);
    static void onDataChannel(GstElement *webrtc, GstWebRTCDataChannel *channel, void *self);
    static void onConnectionState(GObject *webrtc, GParamSpec *property, void *self);
    void watchChannel(GstWebRTCDataChannel *channel);
    void createOffer();
    void createAnswer();
    void setLocal(GstPromise *reply, const char *field);
    void sendLocal(const QString &field, const QString &sdp);
    void onAnswerApplied();
    void report(const std::function<void(WebRtcPeer &)> &onOwnerThread);
    void reportFailure(const QString &reason);
    void setState(State state);

    Role _role;
    State _state = State::New;
    GstElement *_pipeline = nullptr;
    GstElement *_webrtc = nullptr;
    unsigned _busWatch = 0; // the bus watch on GStreamer's loop
    std::mutex _mutex; // what webrtcbin's threads read: the handler, the channels, the msids
    RemotePadHandler _remotePads;
    GstWebRTCDataChannel *_reliable = nullptr;
    GstWebRTCDataChannel *_lossy = nullptr;
    QHash<GstPad *, QString> _trackMsids; // the publisher's sink pads
    QString _remoteSdp;                    // the newest remote description
    bool _started = false;
    bool _reliableOpen = false;
    bool _offerInFlight = false; // under _mutex: an offer waits for its answer
    bool _renegotiate = false;   // under _mutex: tracks changed meanwhile, offer again after it
    bool _sharedPipeline = false;
    bool _hostCandidatesOnly = false;
    // Alive while this object is; webrtcbin's callbacks hold it to tell a late call from a live one.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
