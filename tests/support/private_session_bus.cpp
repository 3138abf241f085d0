/*
 * Writes a bus configuration, starts dbus-daemon on it and keeps the address the daemon prints; a
 * failed step leaves that address empty.
 */
#include "private_session_bus.h"

#include <QDir>
#include <QFile>

PrivateSessionBus::PrivateSessionBus(const QString &socketDir)
{
    QFile config(QDir(socketDir).filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                                "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                     .arg(socketDir)
                     .toUtf8());
    // Closing flushes the buffered text, so the daemon finds a complete file.
    config.close();
    // Without forking, the daemon stays the direct child that the destructor kills. Descriptor 1
    // is its standard output, which readLine() reads below.
    _daemon.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"), QStringLiteral("--config-file=") + config.fileName()});
    // Blocks for at most 10 seconds, returning as soon as output arrives.
    if (_daemon.waitForReadyRead(10000)) {
        const QString line = QString::fromUtf8(_daemon.readLine()).trimmed();
        if (line.startsWith(QStringLiteral("unix:")))
            _address = line;
    }
}

PrivateSessionBus::~PrivateSessionBus()
{
    _daemon.kill(); // a service started on the bus leaves with it
    _daemon.waitForFinished();
}
