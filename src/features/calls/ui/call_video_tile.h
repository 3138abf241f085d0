#pragma once

#include "platform/media_room/media_room.h"
#include "platform/media_room/video_frame_sink.h"

#include <QImage>
#include <QWidget>

// One participant of a call as a tile: the latest frame of the video the room sends to its sink,
// cropped to fill the tile (a camera) or whole inside it (a screen share); without video, a disc
// with the label's first letter and, in the grid, the label below it. In the grid the label also
// stands in a chip at the bottom left. UI thread only.
class CallVideoTile : public QWidget {
    Q_OBJECT
public:
    enum class Fit { Cover, Contain };

    explicit CallVideoTile(QWidget *parent = nullptr);

    // The sink the room's video of this tile goes to.
    [[nodiscard]] VideoFrameSink *sink() { return &_sink; }
    // What the tile shows: video (frames from the sink) or the fallback disc.
    void setShowsVideo(bool video, Fit fit = Fit::Cover);
    void setLabel(const QString &label, bool chip);
    void setDiscRadius(int radius) { _discRadius = radius; }
    // The letter shown for an empty label ("?" unless set).
    void setFallbackInitial(const QString &initial) { _fallbackInitial = initial; }
    void setRounded(bool rounded) { _rounded = rounded; }

    [[nodiscard]] bool showsVideo() const { return _showsVideo; }
    [[nodiscard]] const QString &label() const { return _label; }
    // The label's first letter (a whole grapheme) in upper case, `fallback` for an empty label.
    [[nodiscard]] static QString initialOf(const QString &label, const QString &fallback);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VideoFrameSink _sink;
    QImage _frame;
    QString _label;
    bool _chip = false;
    bool _showsVideo = false;
    bool _rounded = false;
    int _discRadius = 40;
    QString _fallbackInitial = QStringLiteral("?");
    Fit _fit = Fit::Cover;
};
