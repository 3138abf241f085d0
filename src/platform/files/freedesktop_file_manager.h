#pragma once

#include "platform/files/file_manager.h"

#include <QDBusConnection>

// org.freedesktop.FileManager1.ShowItems on the session bus (Nautilus, Dolphin, Nemo, Thunar…).
// The file travels as one "file://" URI, so no name is ever read by a shell.
class FreedesktopFileManager final : public FileManager {
public:
    explicit FreedesktopFileManager(QDBusConnection bus = QDBusConnection::sessionBus()) : _bus(std::move(bus)) {}
    QCoro::Task<> showItem(QUrl fileUrl) override;

private:
    QDBusConnection _bus;
};
