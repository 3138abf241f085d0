#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

// One sound of the service's catalogue, kept exactly as the service sent it; the readers give
// what the sound search shows, with its fallbacks for keys that are missing or null.
class AudioEntry {
public:
    explicit AudioEntry(QJsonObject fields) : _fields(std::move(fields)) {}

    [[nodiscard]] const QJsonObject &fields() const { return _fields; }
    // The entry handed to whoever picked it: every key the service sent, unchanged.
    [[nodiscard]] QVariantMap toMap() const { return _fields.toVariantMap(); }

    // `id` when it is an integer; none when it is missing, null or of another kind.
    [[nodiscard]] std::optional<qint64> id() const;
    // `name`, else "Unknown".
    [[nodiscard]] QString name() const;
    // `duration` in seconds when it is a number, else 0.
    [[nodiscard]] double durationSeconds() const;
    // `freesound_username`, else `username`, else "Unknown".
    [[nodiscard]] QString author() const;
    // `license_type`, else `license`, else "Unknown".
    [[nodiscard]] QString licence() const;
    // The licence is CC0 only when its text holds "CC0" in capitals; any other reads as CC BY.
    [[nodiscard]] bool isCc0() const { return licence().contains(QLatin1String("CC0"), Qt::CaseSensitive); }
    // `attribution_required` is the boolean true.
    [[nodiscard]] bool attributionRequired() const;
    // `preview_url` as received; empty when missing or null.
    [[nodiscard]] QString previewUrl() const;

    // "m:ss": the whole minutes of `seconds`, then the whole seconds left, in two digits
    // (75 is "1:15", 59.7 is "0:59", 3600 is "60:00"). A length below 0 reads as 0.
    [[nodiscard]] static QString lengthText(double seconds);

private:
    QJsonObject _fields;
};
