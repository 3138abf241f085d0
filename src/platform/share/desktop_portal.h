#pragma once

#include <QCoroTask>
#include <QString>

// The desktop portal's file hand-overs (xdg-desktop-portal on the session bus). Each answers
// false when no portal took the request, so the caller can fall back. UI thread only.
class DesktopPortal {
public:
    virtual ~DesktopPortal() = default;
    // Opens the file with another program; `ask` lets the user choose which.
    [[nodiscard]] virtual QCoro::Task<bool> openFile(QString path, bool ask) = 0;
    // Starts a mail with the file attached.
    [[nodiscard]] virtual QCoro::Task<bool> composeEmail(QString path, QString subject, QString body) = 0;
};
