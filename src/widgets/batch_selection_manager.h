#pragma once

#include <QList>
#include <QObject>

#include <algorithm>

// Carries the change signal of every BatchSelectionManager (templates cannot declare signals).
class BatchSelectionNotifier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

// The message selection of a chat view: whether selection mode is on and which ids are picked,
// in the order they were picked. Selecting a first id turns the mode on, removing the last turns
// it off; every operation that changes something announces it through changed().
template <typename T>
class BatchSelectionManager : public BatchSelectionNotifier {
public:
    [[nodiscard]] bool isSelectionMode() const { return _selectionMode; }

    void enterSelectionMode()
    {
        _selectionMode = true;
        Q_EMIT changed();
    }

    void exitSelectionMode()
    {
        _selectionMode = false;
        _selected.clear();
        Q_EMIT changed();
    }

    // Removing the last id leaves selection mode, which announces itself before this does.
    void toggleSelection(const T &id)
    {
        if (const auto it = std::find(_selected.begin(), _selected.end(), id); it != _selected.end()) {
            _selected.erase(it);
            if (_selected.isEmpty())
                exitSelectionMode();
        } else {
            _selected.append(id);
            _selectionMode = true;
        }
        Q_EMIT changed();
    }

    [[nodiscard]] bool isSelected(const T &id) const { return _selected.contains(id); }
    [[nodiscard]] int selectedCount() const { return static_cast<int>(_selected.size()); }
    [[nodiscard]] QList<T> selectedItems() const { return _selected; }

private:
    bool _selectionMode = false;
    QList<T> _selected;
};
