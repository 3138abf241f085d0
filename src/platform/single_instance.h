#pragma once

#include <QObject>
#include <QStringList>

// One running copy per user. The first launch claims the instance and hears the command lines
// of later launches; a later launch hands its command line over and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True when this process is now the running instance.
    [[nodiscard]] virtual bool claim() = 0;
    // Sends `arguments` to the running instance; false when none answered.
    [[nodiscard]] virtual bool handOver(const QStringList &arguments) = 0;

Q_SIGNALS:
    void argumentsReceived(const QStringList &arguments);
};
