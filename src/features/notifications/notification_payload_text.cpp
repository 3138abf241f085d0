/*
 * Reads a toast's payload text in two attempts, JSON first and then pairs, and gives a map only
 * when it holds at least one entry.
 */
#include "features/notifications/notification_payload_text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

std::optional<QVariantMap> parseNotificationPayloadText(const QString &text, PayloadValues values)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8());
    if (doc.isObject())
        return doc.object().isEmpty() ? std::nullopt : std::optional<QVariantMap>(doc.object().toVariantMap());
    if (!trimmed.contains(u'='))
        return std::nullopt;
    QVariantMap pairs;
    for (const QString &part : trimmed.split(u'&')) {
        // Splitting comes before decoding, so an encoded "%3D" inside a value survives. "a=" keeps
        // an empty value, "a=b=c" makes three pieces and is dropped.
        const QStringList pieces = part.split(u'=');
        if (pieces.size() != 2)
            continue;
        pairs.insert(pieces[0], values == PayloadValues::percentDecoded ? QUrl::fromPercentEncoding(pieces[1].toUtf8()) : pieces[1]);
    }
    return pairs.isEmpty() ? std::nullopt : std::optional<QVariantMap>(pairs);
}
