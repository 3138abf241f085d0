#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Clock;

// How one run of an FFmpeg tool ended.
struct MediaToolOutcome {
    bool timedOut = false;
    bool exitedCleanly = false; // not crashed or killed
    int exitCode = -1;
    QByteArray standardOutput;  // empty when the caller took the lines as they came
    QString standardError;

    [[nodiscard]] bool succeeded() const { return !timedOut && exitedCleanly && exitCode == 0; }
    // The tool's last words (its last non-empty line of standard error), or how it ended.
    [[nodiscard]] QString failureText() const;
};

// The FFmpeg command-line tools: found on PATH, run directly as child processes with an argument
// list (never through a shell), standard input closed.
namespace MediaTool {

// The full path of `program` on PATH, or none.
[[nodiscard]] std::optional<QString> find(const QString &program);

// `program` on PATH, or a CorvessaException naming what to install.
[[nodiscard]] QString require(const QString &program);

// `path` as the tools must be given a file: absolute, behind "file:", so that a name starting
// with "-" is no option and one holding ":" names no protocol.
[[nodiscard]] QString fileArgument(const QString &path);

// Runs `program` until it exits or `limitMs` passes on `clock`, when it is killed. With
// `onLine`, each line of standard output goes to it as it arrives (and is not kept); without,
// standard output is kept whole. Throws a CorvessaException when the program cannot start.
[[nodiscard]] QCoro::Task<MediaToolOutcome> run(Clock &clock, QString program, QStringList arguments, qint64 limitMs,
                                                std::function<void(const QByteArray &line)> onLine = {});

} // namespace MediaTool
