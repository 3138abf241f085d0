#pragma once

#include "core/providers/state_cell.h"

#include <QDateTime>
#include <QJsonObject>

class ApiService;

// One device (or browser) the account is signed in on, as the service lists it. Times stay in
// the zone their text gave (an offset stays that offset; no zone means local time).
struct LinkedDevice {
    QString id;
    QString name;
    std::optional<QDateTime> lastUsedAt;
    QDateTime createdAt;
    bool isCurrentDevice = false;
    std::optional<QString> deviceType;

    // Throws when a value breaks its rule: a non-text name or type, a missing or unreadable
    // created time, an unreadable last-used time, a non-boolean current flag.
    static LinkedDevice fromJson(const QJsonObject &json);
};

// What the device list shows of a device: its icon and the time line under its name.
namespace LinkedDeviceLabels {
enum class Icon { web, smartphone, windowsLaptop, macLaptop, desktopComputer, devices };

[[nodiscard]] Icon iconFor(const LinkedDevice &device);
// "Today at 9:05 PM", "Yesterday at …", the weekday "at" the time within a week, else the date;
// days are counted between calendar dates in the stamp's own zone.
[[nodiscard]] QString timeText(const QDateTime &stamp, const QDateTime &now);
// "Last used: " and the last-used time, else "Created: " and the created time.
[[nodiscard]] QString subtitle(const LinkedDevice &device, const QDateTime &now);
} // namespace LinkedDeviceLabels

// The account's signed-in devices on the service. Failures are thrown as CorvessaException with
// the texts the screen shows.
class LinkedDevicesRepository {
public:
    explicit LinkedDevicesRepository(ApiService &api) : _api(api) {}

    // An answer of 401 is an empty list.
    [[nodiscard]] QCoro::Task<QList<LinkedDevice>> getLinkedDevices();
    [[nodiscard]] QCoro::Task<> deleteDevice(QString id);
    // An answer of 404 counts as done.
    [[nodiscard]] QCoro::Task<> deleteOtherDevices();

private:
    ApiService &_api;
};

extern const Provider<LinkedDevicesRepository> linkedDevicesRepositoryProvider;
// Alive for the whole run: fetched when first read and again only after invalidation.
extern const Provider<FutureCell<QList<LinkedDevice>>> linkedDevicesProvider;
