#pragma once

#include "platform/media_room/media_room.h"
#include "platform/media_room/video_frame_sink.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

// The host's camera as a viewer receives it: the latest frame of the participant's first
// camera-like video (video, not a screen share, subscribed and not muted), cropped to fill the
// view; without one, a live television and "Waiting for video stream...". The view keeps the
// participant it was given (by sid) and re-picks the track whenever the room changes. UI thread.
class BroadcastVideoView : public QWidget {
    Q_OBJECT
public:
    explicit BroadcastVideoView(QWidget *parent = nullptr);
    ~BroadcastVideoView() override;

    // Follows `participantSid` in `room` (null: nobody); frames go to this view's sink.
    void follow(MediaRoom *room, const QString &participantSid);
    [[nodiscard]] const QString &participantSid() const { return _sid; }
    // Whether a track was picked (and frames are taken from it).
    [[nodiscard]] bool showsVideo() const { return _picked.has_value(); }

    // The publication a viewer shows of `participant`, none when it sends no usable video.
    [[nodiscard]] static std::optional<MediaTrackPublication> pickedVideoOf(const MediaParticipant &participant);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void evaluate();
    void detachSink();

    VideoFrameSink _sink;
    QImage _frame;
    QPointer<MediaRoom> _room;
    QString _sid;
    std::optional<MediaTrackPublication> _picked;
    QMetaObject::Connection _roomChanged;
};
