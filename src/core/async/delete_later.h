#pragma once

#include <QPointer>

// Owns a QObject for one scope and releases it with deleteLater. A network reply must never be
// deleted inside its own finished signal, which is where a coroutine awaiting it resumes. When
// something else destroyed the object first (a manager deletes its unfinished replies as it
// closes), the handle leaves it alone.
template <typename T>
class DeleteLater {
public:
    explicit DeleteLater(T *object) : _object(object) {}
    ~DeleteLater()
    {
        if (_object)
            _object->deleteLater();
    }
    DeleteLater(const DeleteLater &) = delete;
    DeleteLater &operator=(const DeleteLater &) = delete;

    [[nodiscard]] T *get() const { return _object.data(); }
    T *operator->() const { return _object.data(); }

private:
    QPointer<T> _object;
};
