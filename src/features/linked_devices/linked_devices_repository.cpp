/*
 * Fetches and deletes the account's linked devices, and turns a device into an icon and a line of
 * text for display. A fetch unwraps the answer's list, and ListRows::read makes the devices from
 * its rows. Request failures end as a CorvessaException with a text for the screen, except for two
 * statuses that count as normal results. The label functions take the current time from the caller
 * and do not read a clock.
 */
#include "features/linked_devices/linked_devices_repository.h"

#include "core/api/api_service.h"
#include "core/providers/core_providers.h"
#include "core/json/list_rows.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>

namespace {

// None stands for both a value that is not text and a text that is no ISO date; the caller decides
// whether that is an error.
std::optional<QDateTime> parseTime(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(value.toString(), Qt::ISODate);
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

// Absent and null both give none, while a value of another type throws, so a number as a name is
// an error and not "Unknown Device".
std::optional<QString> optionalText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw CorvessaException(QStringLiteral("The device's %1 is not text").arg(QLatin1String(key)));
    return value.toString();
}

// "Failed to <action> (HTTP <status>): <message>" for an answered request, where the message is
// the body's "error", else its "message", else the client's own text.
QString describeHttpFailure(const ApiException &e)
{
    const QJsonObject body = e.body().toObject();
    QString message = e.message();
    // The later key overwrites the earlier, so "error" wins when both are present.
    for (const char *key : {"message", "error"}) {
        const QJsonValue value = body.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull())
            message = value.toVariant().toString();
    }
    return QStringLiteral("(HTTP %1): %2").arg(e.status() ? QString::number(*e.status()) : QStringLiteral("null"), message);
}

} // namespace

LinkedDevice LinkedDevice::fromJson(const QJsonObject &json)
{
    LinkedDevice device;
    // A whole number becomes plain digits, so 42 gives "42". Other values go through their text
    // form, and an absent or null id stays empty.
    const QJsonValue id = json.value(QStringLiteral("id"));
    if (id.isDouble() && std::trunc(id.toDouble()) == id.toDouble())
        device.id = QString::number(static_cast<qint64>(id.toDouble()));
    else if (!id.isUndefined() && !id.isNull())
        device.id = id.toVariant().toString();
    device.name = optionalText(json, "name").value_or(QStringLiteral("Unknown Device"));
    const QJsonValue lastUsed = json.value(QStringLiteral("last_used_at"));
    if (!lastUsed.isUndefined() && !lastUsed.isNull()) {
        device.lastUsedAt = parseTime(lastUsed);
        // A time that is present but unreadable is an error. Only an absent or null one means
        // there is no last use, and subtitle then shows the creation time.
        if (!device.lastUsedAt)
            throw CorvessaException(QStringLiteral("The device's last use cannot be read"));
    }
    const auto created = parseTime(json.value(QStringLiteral("created_at")));
    if (!created)
        throw CorvessaException(QStringLiteral("The device's creation time cannot be read"));
    device.createdAt = *created;
    const QJsonValue current = json.value(QStringLiteral("is_current_device"));
    if (!current.isUndefined() && !current.isNull() && !current.isBool())
        throw CorvessaException(QStringLiteral("The device's current flag is not a boolean"));
    device.isCurrentDevice = current.toBool(false);
    device.deviceType = optionalText(json, "device_type");
    return device;
}

LinkedDeviceLabels::Icon LinkedDeviceLabels::iconFor(const LinkedDevice &device)
{
    const QString type = device.deviceType.value_or(QString());
    const QString name = device.name.toLower();
    const auto has = [&name](const char *word) { return name.contains(QLatin1String(word)); };
    if (type == QStringLiteral("web"))
        return Icon::web;
    // For this type the phone words come first: "Windows Phone" gives a smartphone here, but a
    // Windows laptop under the general rules below, where "windows" is tested earlier. A name that
    // matches nothing here goes on to those rules.
    if (type == QStringLiteral("mobile_desktop")) {
        if (has("android") || has("mobile") || has("phone"))
            return Icon::smartphone;
        if (has("windows"))
            return Icon::windowsLaptop;
        if (has("mac") || has("ios"))
            return Icon::macLaptop;
        if (has("linux"))
            return Icon::desktopComputer;
    }
    if (has("windows"))
        return Icon::windowsLaptop;
    if (has("mac") || has("ios"))
        return Icon::macLaptop;
    if (has("android"))
        return Icon::smartphone;
    if (has("linux"))
        return Icon::desktopComputer;
    if (has("mobile") || has("phone"))
        return Icon::smartphone;
    if (has("web") || has("browser"))
        return Icon::web;
    return Icon::devices;
}

QString LinkedDeviceLabels::timeText(const QDateTime &stamp, const QDateTime &now)
{
    // Whole 24-hour periods would call 23:00 yesterday "Today" at 08:00; calendar dates in the
    // stamp's zone do not.
    const QDateTime nowThere = stamp.timeSpec() == Qt::LocalTime ? now.toLocalTime() : now.toOffsetFromUtc(stamp.offsetFromUtc());
    // Example: the stamp is 23:30 at +02:00 and now is 22:30 UTC on the same date. In the stamp's
    // zone it is already 00:30 the next day, so the result is 1 and the text says "Yesterday",
    // though only one hour has passed.
    const qint64 days = stamp.date().daysTo(nowThere.date());
    const QLocale locale;
    const QString time = locale.toString(stamp, QStringLiteral("h:mm AP"));
    if (days == 0)
        return QStringLiteral("Today at ") + time;
    if (days == 1)
        return QStringLiteral("Yesterday at ") + time;
    // Six days back is the last to show a weekday; at seven the name would be the same as today's
    // and mislead.
    if (days > 6)
        return locale.toString(stamp, QStringLiteral("MMM d, yyyy"));
    return locale.toString(stamp, QStringLiteral("dddd")) + QStringLiteral(" at ") + time;
}

QString LinkedDeviceLabels::subtitle(const LinkedDevice &device, const QDateTime &now)
{
    if (device.lastUsedAt)
        return QStringLiteral("Last used: ") + timeText(*device.lastUsedAt, now);
    return QStringLiteral("Created: ") + timeText(device.createdAt, now);
}

QCoro::Task<QList<LinkedDevice>> LinkedDevicesRepository::getLinkedDevices()
{
    QString failure;
    try {
        const ApiResponse response = co_await _api.getLinkedDevices();
        // The list may sit under "data" or be the body itself. Any other body leaves entries empty
        // and raises no error at this point.
        QJsonArray entries;
        if (response.data.isObject() && response.data.toObject().value(QStringLiteral("data")).isArray())
            entries = response.data.toObject().value(QStringLiteral("data")).toArray();
        else if (response.data.isArray())
            entries = response.data.toArray();
        co_return ListRows::read<LinkedDevice>(entries, QStringLiteral("linked devices"));
    } catch (const ApiException &e) {
        // A status that is missing altogether does not equal 401, so a request without an answer
        // goes on to the failure text.
        if (e.status() == 401)
            co_return QList<LinkedDevice>{};
        failure = e.hasResponse() ? QStringLiteral("Failed to load linked devices ") + describeHttpFailure(e)
                                  : QStringLiteral("Failed to load linked devices: ") + e.message();
    } catch (...) {
        failure = QStringLiteral("Failed to load linked devices: ") + describeException(std::current_exception());
    }
    throw CorvessaException(failure);
}

QCoro::Task<> LinkedDevicesRepository::deleteDevice(QString id)
{
    QString failure;
    try {
        co_await _api.deleteLinkedDevice(id);
        co_return;
    } catch (...) {
        failure = QStringLiteral("Failed to delete device: ") + describeException(std::current_exception());
    }
    throw CorvessaException(failure);
}

QCoro::Task<> LinkedDevicesRepository::deleteOtherDevices()
{
    QString failure;
    try {
        co_await _api.deleteOtherLinkedDevices();
        co_return;
    } catch (const ApiException &e) {
        // To the caller this looks like a success, so the screen reports the sign-out and reloads
        // the list as usual.
        if (e.status() == 404)
            co_return;
        failure = e.hasResponse() ? QStringLiteral("Failed to delete other devices ") + describeHttpFailure(e)
                                  : QStringLiteral("Failed to delete other devices: ") + e.message();
    } catch (...) {
        failure = QStringLiteral("Failed to delete other devices: ") + describeException(std::current_exception());
    }
    throw CorvessaException(failure);
}
