#pragma once

#include "core/async/fake_clock.h"
#include "core/prefs/preferences.h"
#include "core/secure/in_memory_secure_store.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <memory>

class QWidget;

// Per-test isolation of the process-wide stores: a fresh preference file in a temporary
// directory, an in-memory secure store and a virtual clock, all installed for the object's life.
class TestSandbox {
public:
    TestSandbox();
    ~TestSandbox();

    Preferences &prefs() { return *_prefs; }
    InMemorySecureStore &secrets() { return _secrets; }
    FakeClock &clock() { return _clock; }
    [[nodiscard]] QString path(const QString &name) const { return _dir.filePath(name); }

private:
    QTemporaryDir _dir;
    std::unique_ptr<Preferences> _prefs;
    InMemorySecureStore _secrets;
    FakeClock _clock;
};

// Runs a task to completion in a nested event loop (tests only) and returns its value.
template <typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<> task)
{
    QCoro::waitFor(std::move(task));
}

// Grabs `widget` and writes it as <name>.png into the screenshot folder of the build tree.
// Returns the image so a test can check pixels.
QImage saveScreenshot(QWidget *widget, const QString &name);
