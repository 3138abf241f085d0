/*
 * Paints one remote participant's video and keeps it matched to the room's state. follow() stores
 * the room and sid, evaluate() runs then and on each room change to pick a publication, and the
 * chosen track is pointed at this view's sink. Frames arriving there are stored and repainted.
 */
#include "features/live/ui/broadcast_video_view.h"

#include "features/live/ui/live_lobby_style.h"
#include "widgets/desktop_typography.h"

#include <QPainter>

BroadcastVideoView::BroadcastVideoView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&_sink, &VideoFrameSink::frameChanged, this, [this](const QImage &frame) {
        _frame = frame;
        update();
    });
}

BroadcastVideoView::~BroadcastVideoView()
{
    detachSink();
}

std::optional<MediaTrackPublication> BroadcastVideoView::pickedVideoOf(const MediaParticipant &participant)
{
    for (const MediaTrackPublication &publication : participant.publications)
        if (publication.kind == MediaTrackKind::Video && publication.source != MediaTrackSource::ScreenShare && publication.subscribed && !publication.muted)
            return publication;
    return std::nullopt;
}

void BroadcastVideoView::follow(MediaRoom *room, const QString &participantSid)
{
    // The page calls this on every refresh, so an unchanged pair returns here and keeps the
    // current sink and frame.
    if (room == _room && participantSid == _sid)
        return;
    // Must run before the members change: detachSink uses the old room, sid and source to find the
    // sink to take off.
    detachSink();
    disconnect(_roomChanged);
    _room = room;
    _sid = participantSid;
    if (_room)
        _roomChanged = connect(_room, &MediaRoom::changed, this, &BroadcastVideoView::evaluate);
    evaluate();
}

void BroadcastVideoView::evaluate()
{
    std::optional<MediaTrackPublication> picked;
    if (_room && !_sid.isEmpty())
        for (const MediaParticipant &participant : _room->remoteParticipants())
            if (participant.sid == _sid)
                picked = pickedVideoOf(participant);
    // An equal publication keeps its sink, so unrelated room changes don't blank the picture.
    if (picked == _picked)
        return;
    detachSink();
    _picked = picked;
    if (_picked && _room)
        _room->setVideoSink(_sid, _picked->source, &_sink);
    update();
}

void BroadcastVideoView::detachSink()
{
    if (_room && _picked)
        _room->setVideoSink(_sid, _picked->source, nullptr);
    _picked.reset();
    _frame = QImage();
}

void BroadcastVideoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::black);
    if (_picked && !_frame.isNull()) {
        // Scales until both sides are covered; centring then crops the excess. A 1280x720 frame in
        // an 800x800 view becomes about 1422x800, losing some 311 pixels at either side.
        QSizeF scaled = QSizeF(_frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), scaled);
        target.moveCenter(QRectF(rect()).center());
        p.drawImage(target, _frame);
        return;
    }
    if (_picked)
        return; // the first frame is on its way
    const QColor muted(255, 255, 255, 150);
    const QPointF centre = QRectF(rect()).center();
    paintLiveTvGlyph(p, QRectF(centre.x() - 32, centre.y() - 52, 64, 64), muted);
    p.setPen(muted);
    p.setFont(DesktopTypography::sansFont(500, 15));
    p.drawText(QRectF(0, centre.y() + 24, width(), 24), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Waiting for video stream..."));
}
