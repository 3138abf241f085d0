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
    const StatusRef status = message.parts.find<StatusRef>() ? *message.parts.find<StatusRef>() : StatusRef{};
    const auto timeOf = [](const std::optional<QString> &text) { return text ? ChatDateTime::parse(*text) : std::nullopt; };
    const std::optional<ChatDateTime> expires = timeOf(status.expiresAt);
    const std::optional<ChatDateTime> created = timeOf(status.createdAt);
    StatusUpdate update;
    update.id = *message.referencedStatusId;
    update.type = typeFrom(status.type.value_or(QString()));
    update.text = status.text.value_or(QString());
    update.mediaUrl = status.mediaUrl;
    update.thumbnailUrl = status.thumbnailUrl;
    update.expiresAt = expires && expires->isValid() ? expires->dateTime : now.addSecs(24 * 60 * 60);
    StatusSummary summary;
    summary.userId = status.userId.value_or(0);
    summary.userName = title;
    summary.userAvatar = avatarUrl;
    summary.updates = {update};
    summary.lastUpdated = created && created->isValid() ? created->dateTime : now;
    return summary;
}

} // namespace StatusStory
