#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the debug lines written while it lives (they still reach the previous handler), so
// tests can compare log lines exactly or prove that a secret never reached the log.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    [[nodiscard]] const QStringList &lines() const { return _lines; }
    void clear() { _lines.clear(); }
    [[nodiscard]] bool has(const QString &line) const { return _lines.contains(line); }
    [[nodiscard]] int count(const QString &line) const { return static_cast<int>(_lines.count(line)); }
    // Some line starts with `prefix`.
    [[nodiscard]] bool anyStartsWith(const QString &prefix) const;
    // Some line contains `text` anywhere.
    [[nodiscard]] bool mentions(const QString &text) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    inline static LogCapture *s_current = nullptr;
    QtMessageHandler _previous = nullptr;
    QStringList _lines;
};
