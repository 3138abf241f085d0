/*
 * Converts a label from and to a JSON object with the keys "id" and "name", checking both when
 * reading.
 */
#include "features/labels/label.h"

#include "core/json/strict_json.h"

Label Label::fromJson(const QJsonObject &json)
{
    return Label{StrictJson::requireInt(json, QStringLiteral("id")), StrictJson::requireText(json, QStringLiteral("name"))};
}

QJsonObject Label::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}
