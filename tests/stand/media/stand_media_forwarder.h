#pragma once

#include <QHash>
#include <QObject>

#include <atomic>

#include <functional>
#include <memory>
#include <vector>

using GstElement = struct _GstElement;
class WebRtcPeer;

// The media of one room of `corvessa-stand --media real`, as a selective forwarding server has
// it: each participant has two WebRTC connections in the room's one pipeline, the one it
// publishes on (it offers, the stand answers) and the one it receives on (the stand offers).
// Every RTP track that arrives is forwarded unchanged (no decoding) to everyone else's receiving
// connection, which renegotiates for it; reliable data packets are relayed to everyone else with
// the sender named. Only host candidates are offered: all of it runs on this machine.
class StandMediaForwarder : public QObject {
    Q_OBJECT
public:
    // Sends a serialized SignalResponse to a participant.
    using SendFrame = std::function<void(const QByteArray &frame)>;

    explicit StandMediaForwarder(QObject *parent = nullptr);
    ~StandMediaForwarder() override;

    void addParticipant(const QString &sid, const QString &identity, SendFrame send);
    void removeParticipant(const QString &sid);
    // The participant's track `cid` (its msid in the offer) is published as `trackSid`.
    void nameTrack(const QString &participantSid, const QString &cid, const QString &trackSid);

    // The participant's track `trackSid` is withdrawn: it is no longer forwarded, and its media
    // line on the others' receiving connections goes inactive.
    void withdrawTrack(const QString &participantSid, const QString &trackSid);

    void clientOffer(const QString &participantSid, const QString &sdp);
    void clientAnswer(const QString &participantSid, const QString &sdp);
    void clientCandidate(const QString &participantSid, const QString &candidateInit, bool subscriberTarget);

    // How many tracks arrived and are being forwarded.
    [[nodiscard]] int forwardedTracks() const { return int(_tracks.size()); }

    // The next `count` packets of every track forwarded to the participant are lost on the way,
    // as a congested network loses them. False when no such participant is here.
    bool losePackets(const QString &participantSid, int count);
    // How often the participant asked, on its receiving connection, for a keyframe of a track
    // forwarded to it (a picture loss or full intra request, passed on to the track's owner).
    [[nodiscard]] int keyframeRequestsFrom(const QString &participantSid);

private:
    struct Member;
    struct Track {
        QString ownerSid;
        QString cid;
        QString trackSid;
        GstElement *tee = nullptr;
    };

    void onTrackArrived(const QString &ownerSid, const QString &cid, GstElement *tee);
    void forward(const Track &track, Member &to);
    // Cuts the branch of `tee` into `queue`, withdraws it from `receiving` (when that is still
    // open) and takes the queue out of the pipeline.
    void dropBranch(GstElement *tee, GstElement *queue, WebRtcPeer *receiving);
    void relayData(const QString &fromSid, const QByteArray &packet);
    [[nodiscard]] Member *member(const QString &sid);

    GstElement *_pipeline = nullptr;
    std::vector<std::unique_ptr<Member>> _members;
    std::vector<Track> _tracks;
    QHash<QString, QString> _trackSids; // "<participant sid>/<cid>" → track sid
};
