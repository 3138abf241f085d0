/*
 * Answers both hand-overs from one flag without touching the file, so a test's path need not
 * exist. A call made while absent leaves no record.
 */
#pragma once

#include "platform/share/desktop_portal.h"

#include <QList>
#include <QPair>

// Records the hand-overs; while absent, answers false as a desktop without a portal does.
class FakeDesktopPortal final : public DesktopPortal {
public:
    QCoro::Task<bool> openFile(QString path, bool ask) override
    {
        if (!_absent)
            _opened.append({path, ask});
        co_return !_absent;
    }
    // The body is not kept; a test can check only the path and the subject.
    QCoro::Task<bool> composeEmail(QString path, QString subject, QString) override
    {
        if (!_absent)
            _mailed.append({path, subject});
        co_return !_absent;
    }
    void setAbsent(bool absent) { _absent = absent; }
    // Path and `ask` flag of the accepted calls, in call order.
    [[nodiscard]] const QList<QPair<QString, bool>> &opened() const { return _opened; }
    [[nodiscard]] const QList<QPair<QString, QString>> &mailed() const { return _mailed; }

private:
    bool _absent = false;
    QList<QPair<QString, bool>> _opened;
    QList<QPair<QString, QString>> _mailed;
};
