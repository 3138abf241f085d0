#pragma once

#include "core/providers/cell_source.h"
#include "features/linked_devices/linked_devices_repository.h"
#include "widgets/account_page.h"

class Clock;
class DesktopTheme;

// The devices the account is signed in on, this one marked "This device"; signs out one other
// device or all of them. Works as a page of its own and inside a centred modal.
class LinkedDevicesScreen : public AccountPage {
    Q_OBJECT
public:
    struct Deps {
        DesktopTheme &theme;
        Clock &clock;
        LinkedDevicesRepository &repository;
        // The devices as last loaded, reloaded after every sign-out made here.
        CellSource<FutureCell<QList<LinkedDevice>>> devices;
    };
    explicit LinkedDevicesScreen(Deps deps, QWidget *parent = nullptr);

private:
    void render();
    [[nodiscard]] QWidget *listView(const QList<LinkedDevice> &devices);
    [[nodiscard]] QWidget *deviceCard(const LinkedDevice &device, QWidget *parent);
    QCoro::Task<> removeDevice(QString id, QString name);
    QCoro::Task<> removeOtherDevices(int count);

    Deps _deps;
};
