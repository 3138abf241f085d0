#pragma once

#include "core/providers/state_cell.h"

#include <QObject>

#include <functional>
#include <memory>

// A state cell its owner may drop and make anew (after a save, a "Retry", a change of account),
// as a screen sees it without knowing the owner: `current()` is the cell now, made when needed;
// `reload()` drops it, so the next `current()` loads afresh; `onReplaced(context, f)` calls `f`
// after every drop until `context` dies. The owner outlives the screens given the source.
template <typename Cell>
struct CellSource {
    std::function<Cell &()> current;
    std::function<void()> reload;
    std::function<void(QObject *context, std::function<void()> onReplaced)> onReplaced;
};

// Keeps `context` informed about the cell of `source`: `onChange` runs after every change of the
// cell and after every replacement (the new cell is made at once, so a fresh value starts
// loading). Ends when `context` dies. UI thread only.
template <typename Cell>
void watchCell(const CellSource<Cell> &source, QObject *context, std::function<void()> onChange)
{
    auto valueConnection = std::make_shared<QMetaObject::Connection>();
    auto attach = [current = source.current, context, onChange, valueConnection] {
        QObject::disconnect(*valueConnection);
        *valueConnection = QObject::connect(&current(), &StateCellBase::changed, context, onChange);
    };
    attach();
    source.onReplaced(context, [attach, onChange] {
        attach();
        onChange();
    });
}
