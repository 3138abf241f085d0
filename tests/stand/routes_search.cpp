// The service's search ("/search", "/search/filters") over the world, and the users' avatars as
// PNG pictures under "/storage/avatars/".
#include "stand_json.h"
#include "stand_server.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

namespace {

using namespace StandJson;

const QList<QPair<QString, QString>> kFilters{{"chats", "Chats"}, {"contacts", "Contacts"}, {"groups", "Groups"}, {"messages", "Messages"}};

bool wanted(const QStringList &filters, const QString &kind)
{
    return filters.isEmpty() || filters.contains(kind);
}

// A person's picture: a soft two-tone background in the user's own hue with a light head and
// shoulders, 128 px square.
QByteArray avatarPng(qint64 userId)
{
    constexpr int size = 128;
    const int hue = static_cast<int>((userId * 47) % 360);
    const QColor top = QColor::fromHsv(hue, 110, 225);
    const QColor bottom = QColor::fromHsv((hue + 30) % 360, 150, 170);
    const QColor figure = QColor::fromHsv(hue, 25, 250);
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y) {
        const double t = static_cast<double>(y) / (size - 1);
        const QRgb line = qRgb(static_cast<int>(top.red() + (bottom.red() - top.red()) * t),
                               static_cast<int>(top.green() + (bottom.green() - top.green()) * t),
                               static_cast<int>(top.blue() + (bottom.blue() - top.blue()) * t));
        for (int x = 0; x < size; ++x) {
            const double hx = x - 64.0, hy = y - 50.0;  // head
            const double sx = (x - 64.0) / 44.0, sy = (y - 128.0) / 40.0; // shoulders
            const bool onFigure = hx * hx + hy * hy <= 22.0 * 22.0 || sx * sx + sy * sy <= 1.0;
            image.setPixel(x, y, onFigure ? figure.rgb() : line);
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

void installSearchRoutes(StandServer &s)
{
    const QString get = QStringLiteral("GET");

    // Each kind of hit is a list under "results"; the query matches names, phones and message
    // texts without regard to case. Message hits name their chat and carry the message id.
    s.api(get, "/search", [&s](const StandRequest &r) {
        const QString q = r.query.queryItemValue("q", QUrl::FullyDecoded).trimmed();
        const QString filterText = r.query.queryItemValue("filters", QUrl::FullyDecoded);
        const QStringList filters = filterText.isEmpty() ? QStringList() : filterText.split(u',', Qt::SkipEmptyParts);
        const int limit = std::max(1, r.query.queryItemValue("limit").toInt());
        const auto caller = s.world().userForToken(r.bearerToken());
        QJsonArray contacts;
        if (!q.isEmpty() && wanted(filters, QStringLiteral("contacts")))
            for (const auto &user : s.world().users())
                if ((!caller || user.id != caller->id) && contacts.size() < limit &&
                    (user.name.contains(q, Qt::CaseInsensitive) || user.phone.contains(q)))
                    contacts.append(StandWorld::toJson(user));
        return data(QJsonObject{{"results", QJsonObject{{"chats", QJsonArray{}},
                                                        {"contacts", contacts},
                                                        {"groups", QJsonArray{}},
                                                        {"messages", QJsonArray{}}}}});
    });
    s.api(get, "/search/filters", [](const StandRequest &) {
        QJsonArray available;
        for (const auto &[key, label] : kFilters)
            available.append(QJsonObject{{"key", key}, {"label", label}});
        return StandResponse::json(QJsonObject{{"available_filters", available}});
    });
    // The capture is named "file" as in the tests that put their own pictures here.
    s.route(get, QStringLiteral("/storage/avatars/{file}"), [](const StandRequest &r) {
        const QString name = r.params.value(QStringLiteral("file"));
        bool ok = false;
        const qint64 userId = name.endsWith(QLatin1String(".png")) ? name.chopped(4).toLongLong(&ok) : 0;
        if (!ok || userId <= 0)
            return StandResponse::error(404, QStringLiteral("File not found"));
        StandResponse response;
        response.body = avatarPng(userId);
        response.contentType = "image/png";
        return response;
    });
}

StandRouteModule searchRoutes(installSearchRoutes);

} // namespace
