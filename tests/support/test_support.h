#pragma once

#include "core/async/exceptions.h"
#include "core/async/fake_clock.h"
#include "core/config/env_config.h"
#include "core/prefs/preferences.h"
#include "core/secure/in_memory_secure_store.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QWidget;

class ProviderContainer;

// Per-test isolation of the device stores: a fresh preference file in a temporary directory, an
// in-memory secure store, a virtual clock and a configuration the test fills (empty until it
// does). install() makes a container read them, and points its features' road of messages at
// the chat session's sender as the app does; the sandbox must outlive that container.
class TestSandbox {
public:
    TestSandbox();
    ~TestSandbox();

    void install(ProviderContainer &container);

    Preferences &prefs() { return *_prefs; }
    InMemorySecureStore &secrets() { return _secrets; }
    FakeClock &clock() { return _clock; }
    EnvConfig &env() { return _env; }
    [[nodiscard]] QString path(const QString &name) const { return _dir.filePath(name); }

private:
    QTemporaryDir _dir;
    std::unique_ptr<Preferences> _prefs;
    InMemorySecureStore _secrets;
    FakeClock _clock;
    EnvConfig _env;
};

// How long a test waits for something that happens by itself (an answer, a settled sender):
// only a fault takes that long, however busy the machine, so it is generous.
constexpr int kSettleMs = 30'000;

// Moves `clock` on by `stepMs` at a time, at most `steps` times, until `done` holds, letting
// pending events run between steps. Before each step it waits (in real time, up to kSettleMs)
// for `settled`, so that virtual time never runs out the time-out of a request or a pong that a
// busy machine is merely slow to answer. True when `done` holds in the end.
[[nodiscard]] bool advanceUntil(FakeClock &clock, const std::function<bool()> &done, const std::function<bool()> &settled, qint64 stepMs = 500,
                                int steps = 600);

namespace TestDetail {
// QCoro::waitFor() never returns when the task throws; this loop hands the exception back.
template <typename Body>
void runToEnd(Body body)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await body();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto task = run();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}
} // namespace TestDetail

// Runs a task to completion in a nested event loop (tests only) and returns its value; what
// the task throws is rethrown here.
template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    TestDetail::runToEnd([&]() -> QCoro::Task<> { result.emplace(co_await std::move(task)); });
    return std::move(*result);
}
inline void await(QCoro::Task<> task)
{
    TestDetail::runToEnd([&]() -> QCoro::Task<> { co_await std::move(task); });
}

// The text of the exception `task` ends with; empty when it succeeds.
template <typename T>
QString failureTextOf(QCoro::Task<T> task)
{
    auto run = [](QCoro::Task<T> t) -> QCoro::Task<QString> {
        try {
            co_await std::move(t);
        } catch (...) {
            co_return describeException(std::current_exception());
        }
        co_return QString();
    };
    return await(run(std::move(task)));
}

// A task started without waiting for it, so that a test can act while it is suspended (close
// the service it runs in, say) and then see how it ended.
struct PendingTask {
    bool done = false;
    std::optional<QString> failure; // the exception's text when it threw
};

template <typename T>
std::shared_ptr<PendingTask> startPending(QCoro::Task<T> task)
{
    auto pending = std::make_shared<PendingTask>();
    [](QCoro::Task<T> running, std::shared_ptr<PendingTask> end) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
            end->failure = describeException(std::current_exception());
        }
        end->done = true;
    }(std::move(task), pending);
    return pending;
}

// Grabs `widget` and writes it as <name>.png into the screenshot folder of the build tree.
// Returns the image so a test can check pixels.
QImage saveScreenshot(QWidget *widget, const QString &name);
// Writes `image` the same way (a screen grabbed from the X server, say).
QImage saveScreenshot(const QImage &image, const QString &name);
// How many pixels of two same-sized images differ by more than `tolerance` in a colour channel.
[[nodiscard]] int pixelsApart(const QImage &a, const QImage &b, int tolerance);

// The message of the toast on screen, "" when none shows.
[[nodiscard]] QString shownToast();
// The first push button under `root` (null allowed) whose text is `text`; null when none.
[[nodiscard]] QPushButton *buttonIn(QWidget *root, const QString &text);
// Two colours within `tolerance` in each of red, green and blue.
[[nodiscard]] bool nearColour(QRgb a, QRgb b, int tolerance);
// An id no other call in this test program returned, for messages and chats a test makes up.
[[nodiscard]] qint64 freshId();
// Whether the dynamic loader has mapped a library whose file name starts with `name` into this
// test program ("libQt6Multimedia.so", say).
[[nodiscard]] bool isMapped(const QByteArray &name);
