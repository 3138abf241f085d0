/*
 * Blends a row's look from the one on screen to a new one, driven by painting itself. frame() both
 * records the wanted look and returns what to paint. A changed look starts the row's clock, whose
 * ticks repaint the row, which leads back into frame() until the clock ends and the row rests.
 */
#include "widgets/chat_row_transitions.h"

#include <QAbstractItemView>
#include <QEasingCurve>
#include <QVariantAnimation>

namespace {

QColor mixedColor(const QColor &from, const QColor &to, double amount)
{
    const auto channel = [amount](float a, float b) { return a + (b - a) * static_cast<float>(amount); };
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(channel(a.redF(), b.redF()), channel(a.greenF(), b.greenF()), channel(a.blueF(), b.blueF()), channel(a.alphaF(), b.alphaF()));
}

bool sameFrame(const ChatRowTransitions::Frame &a, const ChatRowTransitions::Frame &b)
{
    return a.fill == b.fill && a.selected == b.selected;
}

} // namespace

ChatRowTransitions::ChatRowTransitions(QAbstractItemView *view) : QObject(view), _view(view) {}

ChatRowTransitions::Frame ChatRowTransitions::shown(const Row &row)
{
    // A row without a clock is at rest and shows `to` in full. Halfway through, the fill has gone
    // 1 - 0.5³ = 0.875 of its way and the ring 0.5.
    const double progress = row.clock ? row.clock->currentValue().toDouble() : 1.0;
    const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress);
    return {mixedColor(row.from.fill, row.to.fill, eased), row.from.selected + (row.to.selected - row.from.selected) * progress};
}

// The pointer leads into _rows, so adding or erasing rows makes it invalid.
ChatRowTransitions::Row *ChatRowTransitions::rowOf(const QModelIndex &index)
{
    for (Row &row : _rows)
        if (row.index == index)
            return &row;
    return nullptr;
}

ChatRowTransitions::Frame ChatRowTransitions::frame(const QModelIndex &index, const QColor &fill, bool selected)
{
    const Frame wanted{fill, selected ? 1.0 : 0.0};
    Row *row = rowOf(index);
    if (!row) {
        dropRowsGone();
        _rows.push_back(Row{QPersistentModelIndex(index), wanted, wanted, nullptr});
        return wanted;
    }
    // The clock's own repaints come through here; restarting it for an unchanged target would keep
    // it from ever finishing.
    if (sameFrame(row->to, wanted))
        return shown(*row);
    // Taken before `to` changes, since shown() mixes both ends; a change midway then goes on from
    // the mixed look without a jump.
    row->from = shown(*row);
    row->to = wanted;
    if (!row->clock) {
        const QPersistentModelIndex key = row->index;
        row->clock = new QVariantAnimation(this);
        row->clock->setStartValue(0.0);
        row->clock->setEndValue(1.0);
        row->clock->setDuration(kDurationMs);
        connect(row->clock, &QVariantAnimation::valueChanged, this, [this, key] {
            if (key.isValid())
                _view->viewport()->update(_view->visualRect(key));
        });
        connect(row->clock, &QVariantAnimation::finished, this, [this, clock = row->clock] {
            // The row is found again by its clock, as the vector may have moved or dropped it
            // since the start.
            for (Row &at : _rows)
                if (at.clock == clock) {
                    at.clock = nullptr;
                    at.from = at.to;
                    if (at.index.isValid())
                        _view->viewport()->update(_view->visualRect(at.index));
                }
            clock->deleteLater();
        });
    }
    // start() does nothing on a running animation, so it is stopped first to begin again from 0.
    row->clock->stop();
    row->clock->start();
    return row->from;
}

// Rows taken out of the model leave invalid indexes; they go before the list outgrows the model.
void ChatRowTransitions::dropRowsGone()
{
    const int rows = _view->model() ? _view->model()->rowCount() : 0;
    // With 10 rows in the model, the sweep waits until more than 36 are kept, so most new rows
    // cost no sweep.
    if (static_cast<qsizetype>(_rows.size()) <= 2 * static_cast<qsizetype>(rows) + 16)
        return;
    std::erase_if(_rows, [](const Row &row) {
        if (row.index.isValid())
            return false;
        if (row.clock)
            row.clock->deleteLater();
        return true;
    });
}
