#include "features/status/status_story.h"

#include "core/json/json_reader.h"

namespace StatusStory {

StatusType typeFrom(const QString &text)
{
    if (text == u"image")
        return StatusType::image;
    if (text == u"video")
        return StatusType::video;
    if (text == u"audio")
        return StatusType::audio;
    return StatusType::text;
}

std::optional<StatusSummary> fromReferencingMessage(const Message &message, const QString &title, const std::optional<QString> &avatarUrl,
                                                    const QDateTime &now)
{
    if (!message.referencedStatusId)
        return std::nullopt;
    const QJsonObject status = message.referencedStatus.value_or(QJsonObject());
    const auto text = [&](const char *key) { return Json::asText(status.value(QLatin1String(key))); };
    const std::optional<ChatDateTime> expires = ChatDateTime::parse(status.value(QStringLiteral("expires_at")));
    const std::optional<ChatDateTime> created = ChatDateTime::parse(status.value(QStringLiteral("created_at")));
    StatusUpdate update;
    update.id = *message.referencedStatusId;
    update.type = typeFrom(text("type").value_or(QString()));
    update.text = text("text").value_or(QString());
    update.mediaUrl = text("media_url");
    update.thumbnailUrl = text("thumbnail_url");
    update.expiresAt = expires && expires->isValid() ? expires->dateTime : now.addSecs(24 * 60 * 60);
    StatusSummary summary;
    summary.userId = Json::lenientInt(status.value(QStringLiteral("user_id"))).value_or(0);
    summary.userName = title;
    summary.userAvatar = avatarUrl;
    summary.updates = {update};
    summary.lastUpdated = created && created->isValid() ? created->dateTime : now;
    return summary;
}

} // namespace StatusStory
