#pragma once

#include <QObject>

#include <functional>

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
