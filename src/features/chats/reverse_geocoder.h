#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// A readable address for a position.
struct ReverseGeocodedPlace {
    std::optional<QString> address;
    std::optional<QString> placeName;
    friend bool operator==(const ReverseGeocodedPlace &, const ReverseGeocodedPlace &) = default;
};

// Asks a public reverse-geocoding service (GET <base>/reverse, the setting
// REVERSE_GEOCODING_URL) where a position is, on a client of its own: no API token, no other
// headers than the User-Agent. UI thread only.
class ReverseGeocoder : public QObject {
    Q_OBJECT
public:
    static constexpr auto kUserAgent = "Corvessa-Desktop/1.0";

    explicit ReverseGeocoder(std::optional<QUrl> base, QObject *parent = nullptr);
    ~ReverseGeocoder() override;

    // Both parts absent for an answer other than 200 or one without `display_name`; throws
    // CorvessaException when the request itself fails or no service is configured.
    [[nodiscard]] QCoro::Task<ReverseGeocodedPlace> lookUp(double latitude, double longitude);
    // The place from an answer: the address is `display_name`, the place name `name`, else the
    // address up to its first comma, else the whole address.
    [[nodiscard]] static ReverseGeocodedPlace placeFrom(int status, const QJsonValue &body);

private:
    std::optional<QUrl> _base;
    QNetworkAccessManager *_network;
};

extern const Provider<ReverseGeocoder> reverseGeocoderProvider;
