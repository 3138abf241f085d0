// The public reverse-geocoding service the chat asks for a shared location's address, at the
// stand-in's own origin: GET /reverse?format=json&lat=…&lon=… answers the nearest known place
// within about a kilometre, else an error object without a display name, as such services do.
// It takes no token and refuses a request without a User-Agent.
#include "stand_server.h"

#include <QJsonObject>

#include <cmath>

namespace {

struct Place {
    double latitude;
    double longitude;
    QString name;
    QString displayName;
};

const QList<Place> &places()
{
    static const QList<Place> known{
        {5.5502, -0.2174, QStringLiteral("Independence Square"), QStringLiteral("Independence Square, Independence Avenue, Accra, Greater Accra Region, Ghana")},
        {5.6037, -0.1870, QString(), QStringLiteral("Oxford Street, Osu, Accra, Greater Accra Region, Ghana")},
        {6.6885, -1.6244, QString(), QStringLiteral("Kumasi")},
    };
    return known;
}

void installLocationRoutes(StandServer &s)
{
    s.route(QStringLiteral("GET"), QStringLiteral("/reverse"), [](const StandRequest &r) {
        if (r.header("User-Agent").isEmpty())
            return StandResponse::error(403, QStringLiteral("A User-Agent is required."));
        bool latOk = false;
        bool lonOk = false;
        const double lat = r.query.queryItemValue(QStringLiteral("lat")).toDouble(&latOk);
        const double lon = r.query.queryItemValue(QStringLiteral("lon")).toDouble(&lonOk);
        if (!latOk || !lonOk || r.query.queryItemValue(QStringLiteral("format")) != u"json")
            return StandResponse::error(400, QStringLiteral("Parameters lat, lon and format=json are required."));
        for (const Place &p : places()) {
            if (std::hypot(p.latitude - lat, p.longitude - lon) > 0.01)
                continue;
            QJsonObject answer{{"lat", QString::number(p.latitude)}, {"lon", QString::number(p.longitude)}, {"display_name", p.displayName}};
            if (!p.name.isEmpty())
                answer.insert("name", p.name);
            return StandResponse::json(answer);
        }
        return StandResponse::json(QJsonObject{{"error", "Unable to geocode"}});
    });
}

StandRouteModule locationRoutes(installLocationRoutes);

} // namespace
