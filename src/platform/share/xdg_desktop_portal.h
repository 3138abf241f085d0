#pragma once

#include "platform/share/desktop_portal.h"

#include <QDBusConnection>

// org.freedesktop.portal.OpenURI.OpenFile and org.freedesktop.portal.Email.ComposeEmail on the
// session bus. The file travels as an open descriptor, never as a name a shell could read.
class XdgDesktopPortal final : public DesktopPortal {
public:
    explicit XdgDesktopPortal(QDBusConnection bus = QDBusConnection::sessionBus()) : _bus(std::move(bus)) {}
    QCoro::Task<bool> openFile(QString path, bool ask) override;
    QCoro::Task<bool> composeEmail(QString path, QString subject, QString body) override;

private:
    QDBusConnection _bus;
};
