/*
 * Finds the FFmpeg tools on PATH and runs them as child processes without blocking the calling
 * thread. run() is a coroutine that suspends while the tool starts and works, with a timer on the
 * given clock to kill it at the limit. A tool that starts and then fails is described in the
 * MediaToolOutcome for the caller to check, whereas a missing tool or a failed start throws.
 */
#include "platform/media/media_tool_process.h"

#include "core/async/clock.h"
#include "core/async/exceptions.h"

#include <QCoroProcess>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

QString MediaToolOutcome::failureText() const
{
    const QStringList lines = standardError.split(u'\n', Qt::SkipEmptyParts);
    // Walks from the end and skips lines of blanks, so "a", "b" and "  " give "b".
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        if (const QString text = line->trimmed(); !text.isEmpty())
            return text;
    // Tested before the unclean exit, because a tool killed by the watchdog did not exit cleanly
    // either.
    if (timedOut)
        return QStringLiteral("the video tool took too long");
    if (!exitedCleanly)
        return QStringLiteral("the video tool stopped unexpectedly");
    return QStringLiteral("the video tool failed (exit %1)").arg(exitCode);
}

namespace MediaTool {

std::optional<QString> find(const QString &program)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

QString require(const QString &program)
{
    if (std::optional<QString> path = find(program))
        return *path;
    throw CorvessaException(QStringLiteral("%1 was not found on PATH. Install FFmpeg to edit videos.").arg(program));
}

QString fileArgument(const QString &path)
{
    return QStringLiteral("file:") + QFileInfo(path).absoluteFilePath();
}

QCoro::Task<MediaToolOutcome> run(Clock &clock, QString program, QStringList arguments, qint64 limitMs, std::function<void(const QByteArray &)> onLine)
{
    MediaToolOutcome outcome;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (onLine) {
        // canReadLine() holds back a line whose end has not arrived, so onLine gets whole lines.
        // The references hold because the process and onLine both live in this coroutine's frame.
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&process, &onLine] {
            while (process.canReadLine())
                onLine(process.readLine().trimmed());
        });
    }
    process.start(QIODevice::ReadOnly);
    // Waits without a limit of its own; the watchdog is set only after the start has succeeded.
    if (!co_await qCoro(process).waitForStarted(-1))
        throw CorvessaException(QStringLiteral("Could not start %1: %2").arg(program, process.errorString()));
    // The watchdog follows the program's clock so that schedules stay testable.
    const auto watchdog = clock.singleShot(limitMs, &process, [&outcome, &process] {
        // Set before the kill, so that the outcome tells a timeout from a crash.
        outcome.timedOut = true;
        process.kill();
    });
    // A short run may be over already, and then there is nothing left to wait for.
    if (process.state() != QProcess::NotRunning)
        co_await qCoro(process).waitForFinished(-1);
    // Stopped at once, so that a finished run cannot be marked as timed out afterwards.
    watchdog->stop();
    outcome.exitedCleanly = process.exitStatus() == QProcess::NormalExit;
    outcome.exitCode = process.exitCode();
    if (onLine) {
        while (process.canReadLine())
            onLine(process.readLine().trimmed());
    } else {
        outcome.standardOutput = process.readAllStandardOutput();
    }
    outcome.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    co_return outcome;
}

} // namespace MediaTool
