#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrlQuery>

#include <functional>

// One HTTP request as the stand-in service saw it; also what it records.
struct StandRequest {
    QString method;        // "GET", "POST", …
    QString path;          // "/api/v1/me", percent-decoded
    QString rawPath;       // as it arrived on the wire (still percent-encoded)
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // keys in lower case
    QByteArray body;
    QHash<QString, QString> params;        // "{id}" captures of the matched route

    [[nodiscard]] QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    [[nodiscard]] QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    [[nodiscard]] QString bearerToken() const;
};

// What a route answers.
struct StandResponse {
    // How the answer leaves: written, never (the connection stays open and silent until the
    // client gives up or the stand-in stops), not at all because the connection is closed
    // under the request, as a service that fell over would, or written once `work` has made it
    // on a worker thread (Later).
    enum class Delivery { Answer, Hang, Drop, Later };

    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QHash<QByteArray, QByteArray> headers;
    Delivery delivery = Delivery::Answer;
    // Later only: makes the answer off the stand-in's thread, so that a slow one (a clip that
    // ffmpeg encodes) holds its own request only. It must not touch the world.
    std::function<StandResponse()> work{};

    static StandResponse json(const QJsonValue &value, int status = 200);
    static StandResponse error(int status, const QString &message);
    static StandResponse empty(int status = 204);
    static StandResponse hang();
    static StandResponse drop();
    static StandResponse later(std::function<StandResponse()> work);
};
