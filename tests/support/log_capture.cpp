/*
 * While a capture lives, Qt's messages pass through its static handler, which records the debug
 * ones and forwards messages of each type.
 */
#include "log_capture.h"

#include <algorithm>

LogCapture::LogCapture()
{
    // Set before the handler is installed, so the first message already finds its capture.
    s_current = this;
    _previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    // Restored before the pointer is cleared, so messages keep reaching the previous handler.
    qInstallMessageHandler(_previous);
    s_current = nullptr;
}

bool LogCapture::anyStartsWith(const QString &prefix) const
{
    return std::any_of(_lines.cbegin(), _lines.cend(), [&prefix](const QString &line) { return line.startsWith(prefix); });
}

bool LogCapture::mentions(const QString &text) const
{
    return std::any_of(_lines.cbegin(), _lines.cend(), [&text](const QString &line) { return line.contains(text); });
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!s_current)
        return;
    if (type == QtDebugMsg)
        s_current->_lines.append(message);
    if (s_current->_previous)
        s_current->_previous(type, context, message);
}
