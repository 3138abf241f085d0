#pragma once

#include "core/async/clock.h"
#include "features/live/broadcast_overlay_records.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>

// The host's feed of recent room events over the video: the newest 8 entries as dark rounded
// boxes, newest on top, each with its emoji, title and message and, for a viewer who joined, a
// "Say hi" chip. A new row fades and slides in (220 ms) and the column's height follows its rows
// (200 ms), both on the given clock. It stands on a bottom-left anchor in its parent and shows
// nothing at all without entries. Painted; it holds no state of the live. UI thread.
class BroadcastSocialFeed : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShownRows = 8;
    static constexpr qint64 kRowInMs = 220;
    static constexpr qint64 kResizeMs = 200;

    BroadcastSocialFeed(Clock &clock, int width, std::function<void(const QString &name)> onGreet, QWidget *parent);

    // The entries, newest first; rows already shown keep their place in the animation.
    void setEntries(const QList<BroadcastFeedEntry> &entries);
    // Where the feed's bottom-left corner stands in the parent.
    void setAnchor(const QPoint &bottomLeft);

    [[nodiscard]] int shownRows() const { return int(_rows.size()); }
    [[nodiscard]] const BroadcastFeedEntry &shownEntry(int row) const { return _rows.at(row).entry; }
    // The "Say hi" chip of a row, empty when it has none.
    [[nodiscard]] QRect sayHiRect(int row) const;
    // The column's height once its animation settles.
    [[nodiscard]] int targetHeight() const { return _targetHeight; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Row {
        BroadcastFeedEntry entry;
        QStringList titleLines;
        QStringList messageLines;
        int top = 0;
        int height = 0;
    };
    void layoutRows();
    void tick();
    void place();

    Clock &_clock;
    int _width;
    std::function<void(const QString &)> _onGreet;
    QList<Row> _rows;
    QHash<QString, qint64> _shownSince; // entry id → when its row came in
    QPoint _anchor;
    int _targetHeight = 0;
    int _fromHeight = 0;
    qint64 _resizeStartMs = 0;
    std::unique_ptr<Clock::Timer> _ticker;
};
