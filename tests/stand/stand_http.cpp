/*
 * Builds the answers that routes give, where the delivery field decides which of the other fields
 * matter, and reads the sign-in token out of a request.
 */
#include "stand_http.h"

#include <QJsonArray>

QString StandRequest::bearerToken() const
{
    const QByteArray auth = header("authorization");
    if (!auth.startsWith("Bearer "))
        return {};
    // Skips the seven characters of "Bearer "; that prefix is matched with its exact case.
    return QString::fromUtf8(auth.mid(7)).trimmed();
}

StandResponse StandResponse::json(const QJsonValue &value, int status)
{
    StandResponse r;
    r.status = status;
    // A value that is neither array nor object is written as {}, because toObject() yields an
    // empty object for it.
    r.body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return r;
}

StandResponse StandResponse::error(int status, const QString &message)
{
    return json(QJsonObject{{QStringLiteral("message"), message}}, status);
}

StandResponse StandResponse::empty(int status)
{
    StandResponse r;
    r.status = status;
    // Without a body, the default application/json would describe nothing.
    r.contentType.clear();
    return r;
}

StandResponse StandResponse::hang()
{
    StandResponse r;
    r.delivery = Delivery::Hang;
    return r;
}

StandResponse StandResponse::drop()
{
    StandResponse r;
    r.delivery = Delivery::Drop;
    return r;
}

StandResponse StandResponse::later(std::function<StandResponse()> work)
{
    StandResponse r;
    r.delivery = Delivery::Later;
    r.work = std::move(work);
    return r;
}
