/*
 * Builds a reverse-geocoding request from the configured base address, waits for the reply and
 * hands status and body to placeFrom(), which needs no network. Failures to get an HTTP answer are
 * thrown, while an unusable answer becomes an empty place.
 */
#include "features/chats/reverse_geocoder.h"

#include "core/async/exceptions.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrlQuery>

ReverseGeocoder::ReverseGeocoder(std::optional<QUrl> base, QObject *parent)
    : QObject(parent), _base(std::move(base)), _network(new QNetworkAccessManager(this))
{
}

ReverseGeocoder::~ReverseGeocoder() = default;

ReverseGeocodedPlace ReverseGeocoder::placeFrom(int status, const QJsonValue &body)
{
    const QJsonValue display = body.toObject().value(QStringLiteral("display_name"));
    if (status != 200 || !display.isString())
        return {};
    const QString address = display.toString();
    const QJsonValue name = body.toObject().value(QStringLiteral("name"));
    QString placeName;
    // Without a name, "12 High Street, Accra" gives "12 High Street".
    if (name.isString() && !name.toString().isEmpty())
        placeName = name.toString();
    else
        placeName = address.contains(u',') ? address.section(u',', 0, 0) : address;
    return {address, placeName};
}

QCoro::Task<ReverseGeocodedPlace> ReverseGeocoder::lookUp(double latitude, double longitude)
{
    // Taken before the wait, since the object may be destroyed while the coroutine is suspended.
    QPointer<ReverseGeocoder> self(this);
    if (!_base || !_base->isValid())
        throw CorvessaException(QStringLiteral("no reverse-geocoding service is configured"));
    QUrl url = *_base;
    // Keeps the base's own path: "/geo" and "/geo/" both become "/geo/reverse".
    url.setPath(url.path().endsWith(u'/') ? url.path() + QStringLiteral("reverse") : url.path() + QStringLiteral("/reverse"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    // Ten significant digits keep 5.6037168 whole; the default six would round it to 5.60372.
    query.addQueryItem(QStringLiteral("lat"), QString::number(latitude, 'g', 10));
    query.addQueryItem(QStringLiteral("lon"), QString::number(longitude, 'g', 10));
    query.addQueryItem(QStringLiteral("zoom"), QStringLiteral("18"));
    query.addQueryItem(QStringLiteral("addressdetails"), QStringLiteral("1"));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kUserAgent));
    QNetworkReply *reply = _network->get(request);
    co_await qCoro(reply).waitForFinished();
    // The reply is the client's child: it went with a geocoder destroyed meanwhile.
    if (!self)
        throw CorvessaException(QStringLiteral("the reverse geocoder went away"));
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No HTTP status means no answer arrived. A 404 has one, so it goes on to placeFrom() and
    // gives an empty place.
    if (status == 0)
        throw CorvessaException(reply->errorString());
    // A body that is not JSON parses to an empty object, which lacks `display_name` and so also
    // gives an empty place.
    co_return placeFrom(status, QJsonDocument::fromJson(reply->readAll()).object());
}
