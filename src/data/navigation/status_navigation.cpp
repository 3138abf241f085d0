/*
 * Builds the quoted-story map and the request to open a conversation with it, and defines the cell
 * where that request waits.
 */
#include "data/navigation/status_navigation.h"

namespace {
bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}
} // namespace

QList<QPair<QString, QVariant>> PendingStatusReply::toPreviewMap() const
{
    // A list of pairs keeps the keys in the order written, where a QVariantMap would sort them.
    QList<QPair<QString, QVariant>> map{{QStringLiteral("id"), id}, {QStringLiteral("user_id"), userId}, {QStringLiteral("type"), type}};
    if (!isBlank(text))
        map.append({QStringLiteral("text"), *text});
    if (!isBlank(thumbnailUrl))
        map.append({QStringLiteral("thumbnail_url"), *thumbnailUrl});
    map.append({QStringLiteral("expired"), false});
    return map;
}

DesktopPendingStatusChatOpen DesktopPendingStatusChatOpen::make(qint64 conversationId, PendingStatusReply reply, const std::optional<QString> &draft)
{
    std::optional<QString> trimmed;
    // The draft is stored trimmed, "  hi " as "hi", unlike the story's text above, which keeps its
    // spaces.
    if (!isBlank(draft))
        trimmed = draft->trimmed();
    return {conversationId, std::move(reply), trimmed};
}

const Provider<StateCell<std::optional<DesktopPendingStatusChatOpen>>> pendingDesktopStatusChatOpenProvider =
    stateProvider<std::optional<DesktopPendingStatusChatOpen>>("pendingDesktopStatusChatOpenProvider");
