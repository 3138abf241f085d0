#include "data/chats/sidebar_inbox_bump.h"

#include "core/json/json_reader.h"
#include "data/chats/chat_feed.h"
#include "utils/text_cap.h"

#include <algorithm>
#include <array>

namespace {

constexpr qsizetype kPreviewLimit = 120;
constexpr qsizetype kPreviewCut = 117;

bool endsWithAny(const QString &name, std::initializer_list<const char *> extensions)
{
    return std::any_of(extensions.begin(), extensions.end(), [&name](const char *ext) { return name.endsWith(QLatin1String(ext)); });
}

QString cutPreview(const QString &text)
{
    return shortenWithDots(text, kPreviewLimit, kPreviewCut);
}

template <typename Row>
int positiveUnread(const Row &row)
{
    return row.unreadCount > 0 ? int(row.unreadCount) : 0;
}

} // namespace

namespace SidebarInbox {

QString previewFromMessage(const Message &message)
{
    const QString body = message.body.trimmed();
    if (!body.isEmpty())
        return cutPreview(body);
    if (!message.attachments.isEmpty())
        return previewFromAttachments(message.attachments);
    return QStringLiteral("New message");
}

QString previewFromAttachments(const QList<MessageAttachment> &attachments)
{
    if (attachments.isEmpty())
        return QStringLiteral("New message");
    int images = 0;
    int videos = 0;
    bool audio = false;
    for (const MessageAttachment &a : attachments) {
        const QString mime = a.mimeType.toLower();
        const QString name = a.originalName.value_or(QString()).toLower();
        if (a.isImage || mime.startsWith(QLatin1String("image/")) ||
            endsWithAny(name, {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp", ".heic", ".heif"}))
            ++images;
        if (a.isVideo || mime.startsWith(QLatin1String("video/")) || endsWithAny(name, {".mp4", ".mov", ".m4v", ".webm", ".mkv", ".avi"}))
            ++videos;
        if (a.isAudio || a.isVoicenote || mime.startsWith(QLatin1String("audio/")) ||
            endsWithAny(name, {".m4a", ".aac", ".mp3", ".ogg", ".wav", ".opus"}))
            audio = true;
    }
    if (images > 0 && videos == 0 && !audio)
        return images == 1 ? QStringLiteral("📷 Photo") : QStringLiteral("📷 %1 photos").arg(images);
    if (videos > 0 && images == 0 && !audio)
        return videos == 1 ? QStringLiteral("🎬 Video") : QStringLiteral("🎬 %1 videos").arg(videos);
    if (audio && images == 0 && videos == 0)
        return QStringLiteral("🎤 Voice message");
    if (images == 0 && videos == 0 && !audio)
        return QStringLiteral("📎 Attachment");
    return QStringLiteral("📎 %1 attachments").arg(attachments.size());
}

QString previewFromInboxMessage(const QJsonObject &message)
{
    QString text = Json::stringField(message, QStringLiteral("body")).value_or(QString());
    if (text.isEmpty())
        text = Json::stringField(message, QStringLiteral("message")).value_or(QString());
    text = text.trimmed();
    if (!text.isEmpty())
        return cutPreview(text);
    const QJsonValue attachments = message.value(QStringLiteral("attachments"));
    const bool listed = attachments.isArray() && !attachments.toArray().isEmpty();
    if (!listed)
        return message.value(QStringLiteral("has_attachments")) == QJsonValue(true) ? QStringLiteral("📎 Attachment") : QStringLiteral("New message");
    QList<MessageAttachment> kinds;
    for (const QJsonValue &entry : attachments.toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject a = entry.toObject();
        const QString type = Json::stringField(a, QStringLiteral("type")).value_or(QString()).toLower();
        MessageAttachment kind;
        kind.mimeType = Json::stringField(a, QStringLiteral("mime_type")).value_or(QString());
        kind.originalName = Json::stringField(a, QStringLiteral("original_name"));
        kind.isImage = a.value(QStringLiteral("is_image")) == QJsonValue(true) || type == QLatin1String("image");
        kind.isVideo = a.value(QStringLiteral("is_video")) == QJsonValue(true) || type == QLatin1String("video");
        kind.isAudio = a.value(QStringLiteral("is_audio")) == QJsonValue(true) || type == QLatin1String("audio");
        kind.isVoicenote = a.value(QStringLiteral("is_voicenote")) == QJsonValue(true);
        kinds.append(kind);
    }
    // Entries that are not maps still count in "N attachments".
    QString preview = previewFromAttachments(kinds);
    if (preview.endsWith(QLatin1String(" attachments")))
        preview = QStringLiteral("📎 %1 attachments").arg(attachments.toArray().size());
    return preview;
}

std::optional<QString> outgoingStatusFromMessage(const Message &message, bool fromMe)
{
    if (!fromMe)
        return std::nullopt;
    if (isWaitingToSend(message.sendState))
        return sendStateText(SendState::Sending);
    if (message.sendState)
        return sendStateText(*message.sendState);
    if (message.readAt)
        return QStringLiteral("read");
    if (message.deliveredAt)
        return QStringLiteral("delivered");
    return QStringLiteral("sent");
}

std::optional<Message> newestNonSystemMessage(const QList<Message> &messages)
{
    const Message *newest = nullptr;
    for (const Message &m : messages) {
        if (m.isSystem)
            continue;
        if (!newest || newest->createdAt < m.createdAt)
            newest = &m;
    }
    if (!newest)
        return std::nullopt;
    return *newest;
}

int computeUnreadTotal(const QList<ConversationSummary> &conversations, const QList<GroupSummary> &groups)
{
    int total = 0;
    for (const ConversationSummary &c : conversations)
        if (!c.archivedAt)
            total += positiveUnread(c);
    for (const GroupSummary &g : groups)
        if (g.type != QStringLiteral("channel"))
            total += positiveUnread(g);
    return total;
}

void clearUnread(ChatFeed &feed, ChatRef chat)
{
    Q_EMIT feed.read(chat);
}

} // namespace SidebarInbox
