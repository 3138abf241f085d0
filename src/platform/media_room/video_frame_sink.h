#pragma once

#include <QImage>
#include <QObject>

// Where a media room puts the newest picture of one video track, for whoever paints it. The room
// sets each frame on the UI thread (GStreamer's threads hand theirs over first). UI thread only.
class VideoFrameSink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void setFrame(const QImage &frame)
    {
        _frame = frame;
        Q_EMIT frameChanged(_frame);
    }
    [[nodiscard]] const QImage &frame() const { return _frame; }

Q_SIGNALS:
    void frameChanged(const QImage &frame);

private:
    QImage _frame;
};
