#pragma once

#include "stand_http.h"

#include <QJsonArray>
#include <QJsonObject>

// Small builders shared by the route modules: answers in the service's {"data": …} envelope.
namespace StandJson {

inline StandResponse data(const QJsonValue &value, int status = 200)
{
    return StandResponse::json(QJsonObject{{"data", value}}, status);
}

inline StandResponse done(const QString &message)
{
    return StandResponse::json(QJsonObject{{"success", true}, {"message", message}});
}

// A numeric "{name}" capture of the matched route.
inline qint64 id(const StandRequest &r, const QString &name = QStringLiteral("id"))
{
    return r.params.value(name).toLongLong();
}

} // namespace StandJson
