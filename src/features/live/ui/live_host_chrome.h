#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class LiveRoundButton;

// The pieces of the host's page over the video, each on frosted glass over `backdrop` (the
// picture under the whole page, in page coordinates). They hold nothing of the live: the page
// sets what they show. UI thread.

// The top bar: the host capsule (avatar initial or picture, the short name, a small heart with
// the likes), the likes capsule, the viewers capsule and the round end button. Scaled down as a
// whole when the page is too narrow.
class LiveHostTopBar : public QWidget {
    Q_OBJECT
public:
    using Backdrop = std::function<QImage()>;
    static constexpr int kHeight = 56;

    LiveHostTopBar(Backdrop backdrop, QWidget *parent);
    void setValues(const QString &name, const QImage &avatar, qint64 likes, qint64 viewers);
    [[nodiscard]] LiveRoundButton *endButton() const { return _end; }
    // The width the bar needs at full size.
    [[nodiscard]] int naturalWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] double scale() const;
    [[nodiscard]] int hostCapsuleWidth() const;
    void placeEnd();

    Backdrop _backdrop;
    QString _name;
    QImage _avatar;
    qint64 _likes = 0;
    qint64 _viewers = 0;
    LiveRoundButton *_end;
};

// "Notifying friends and followers you're LIVE…" with a megaphone, on a glass capsule.
class LiveFollowerNotifyBanner : public QWidget {
    Q_OBJECT
public:
    explicit LiveFollowerNotifyBanner(std::function<QImage()> backdrop, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QImage()> _backdrop;
};

// The countdown over the whole page: black at 45 % and the number in the middle, 112 px, grown
// from 0.82 to its full size over 420 ms (`shownMs` since it first showed) with an overshoot.
void paintLiveCountdown(QPainter &p, const QRectF &area, int number, qint64 shownMs);
