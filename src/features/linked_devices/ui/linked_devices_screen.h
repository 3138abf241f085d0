#pragma once

#include "widgets/account_page.h"

class ProviderContainer;
struct LinkedDevice;

// The devices the account is signed in on, this one marked "This device"; signs out one other
// device or all of them. Works as a page of its own and inside a centred modal.
class LinkedDevicesScreen : public AccountPage {
    Q_OBJECT
public:
    explicit LinkedDevicesScreen(ProviderContainer &container, QWidget *parent = nullptr);

private:
    void render();
    [[nodiscard]] QWidget *listView(const QList<LinkedDevice> &devices);
    [[nodiscard]] QWidget *deviceCard(const LinkedDevice &device, QWidget *parent);
    QCoro::Task<> removeDevice(QString id, QString name);
    QCoro::Task<> removeOtherDevices(int count);

    ProviderContainer &_container;
};
