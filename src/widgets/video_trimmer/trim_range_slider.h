#pragma once

#include "widgets/video_trimmer/trim_range.h"
#include "widgets/video_trimmer/trimmer_style.h"

#include <QImage>
#include <QList>
#include <QWidget>

// The trim slider: a strip of frames 60 high with the kept range framed between two handles and
// the rest dimmed, over a time line of second marks inset 10 at each side. Dragging a handle
// moves that edge, dragging inside the frame moves the whole range; TrimRange keeps the length
// between its minimum and the maximum. Painted; the frames are handed in already decoded.
class TrimRangeSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 60;
    static constexpr int kTimeLineHeight = 22;
    static constexpr int kInset = 10;
    static constexpr int kHandleWidth = 14;

    explicit TrimRangeSlider(const TrimmerStyle &style, QWidget *parent = nullptr);

    [[nodiscard]] const TrimRange &range() const { return _range; }
    void setRange(const TrimRange &range);
    void setFrames(QList<QImage> frames);
    [[nodiscard]] bool hasFrames() const { return !_frames.isEmpty(); }
    // Refuses drags while the range is being exported.
    void setLocked(bool locked) { _locked = locked; }

    // Where a time lies across the widget, and back.
    [[nodiscard]] double xOf(qint64 ms) const;
    [[nodiscard]] qint64 msAt(double x) const;
    [[nodiscard]] QSize sizeHint() const override { return {520, kStripHeight + kTimeLineHeight}; }

Q_SIGNALS:
    void rangeChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Grip { none, start, end, whole };

    [[nodiscard]] QRectF strip() const;
    [[nodiscard]] Grip gripAt(QPointF point) const;
    void paintTimeLine(QPainter &painter) const;

    TrimmerStyle _style;
    TrimRange _range;
    QList<QImage> _frames;
    bool _locked = false;
    Grip _grip = Grip::none;
    // Where in the range the pointer took hold of it when dragging the whole range.
    qint64 _grabOffsetMs = 0;
};
