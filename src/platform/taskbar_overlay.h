#pragma once

#include <QObject>
#include <QString>

// The unread badge on the program's taskbar / launcher entry. UI thread only.
class TaskbarOverlay : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows `count` with the badge picture at `iconPath` (a PNG).
    virtual void setOverlay(int count, const QString &iconPath) = 0;
    virtual void clearOverlay() = 0;
};
