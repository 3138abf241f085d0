#pragma once

#include <QColor>
#include <QObject>
#include <QPersistentModelIndex>

#include <vector>

class QAbstractItemView;
class QVariantAnimation;

// Eases each chat row from one look to the next over 180 ms: the fill with an ease-out cubic, the
// avatar ring (and its shadow) linearly. The delegate asks for the row's frame as it paints; a new
// look starts from what is on screen, and the view repaints that row alone until it is reached.
// Rows at rest hold no timer. UI thread only.
class ChatRowTransitions : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 180;

    struct Frame {
        QColor fill;
        double selected = 0; // 0 no ring, 1 the whole ring
    };

    explicit ChatRowTransitions(QAbstractItemView *view);

    // What to paint for the row now, on its way to `fill` and the selection. A row seen for the
    // first time shows its look at once.
    [[nodiscard]] Frame frame(const QModelIndex &index, const QColor &fill, bool selected);

private:
    // Kept in a list: a persistent index follows its row when rows move, which its hash does not.
    struct Row {
        QPersistentModelIndex index;
        Frame from;
        Frame to;
        QVariantAnimation *clock = nullptr;
    };
    [[nodiscard]] static Frame shown(const Row &row);
    [[nodiscard]] Row *rowOf(const QModelIndex &index);
    void dropRowsGone();

    QAbstractItemView *_view;
    std::vector<Row> _rows;
};
