#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

// Starts work that nobody awaits. Whatever the task throws is caught here and written as one
// debug line prefixed with `label`; it never reaches the event loop or the user.
void launchGuarded(QCoro::Task<> task, QString label);

// True when the object a coroutine started from is still alive after an await. Coroutines in
// QObjects take a QPointer to themselves before the first co_await and check it after each one.
template <typename T>
[[nodiscard]] inline bool stillAlive(const QPointer<T> &self)
{
    return !self.isNull();
}
