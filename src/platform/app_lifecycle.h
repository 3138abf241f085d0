#pragma once

#include <QObject>

// The program's lifecycle as screens see it: resumed when the application becomes active again,
// paused when its window is hidden (to the tray or minimised away).
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void resumed();
    void paused();
};
