/*
 * Flattens a broadcast by copying a fixed list of outer keys over the inner map, so an outer key
 * that is not on the list is dropped.
 */
#include "realtime/pusher_message_payload.h"

#include <QStringList>

QJsonObject mergeLaravelMessageBroadcastPayload(const QJsonObject &payload)
{
    static const QStringList sideKeys{
        QStringLiteral("attachments"), QStringLiteral("sender"), QStringLiteral("reply_to"), QStringLiteral("reply_to_id"),
        QStringLiteral("forwarded_from"), QStringLiteral("forwarded_from_id"), QStringLiteral("referenced_status_id"),
        QStringLiteral("referenced_status"), QStringLiteral("referenced_group_id"), QStringLiteral("referenced_group_message_id"),
        QStringLiteral("referenced_group"), QStringLiteral("link_previews"), QStringLiteral("call_data"), QStringLiteral("location_data"),
        QStringLiteral("contact_data"), QStringLiteral("poll_data"), QStringLiteral("type"), QStringLiteral("metadata"),
        QStringLiteral("is_encrypted"), QStringLiteral("view_once"), QStringLiteral("view_once_opened")};

    const QJsonValue inner = payload.value(QStringLiteral("message"));
    if (!inner.isObject())
        return payload;
    QJsonObject merged = inner.toObject();
    for (const QString &key : sideKeys) {
        const QJsonValue value = payload.value(key);
        // A null or absent side value leaves the inner one standing: an inner type "a" survives an
        // outer null, while an outer "b" replaces it. False, 0 and empty text are not null, so
        // they do overwrite.
        if (!value.isNull() && !value.isUndefined())
            merged.insert(key, value);
    }
    return merged;
}
