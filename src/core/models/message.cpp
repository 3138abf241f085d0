#include "core/models/message.h"

#include "core/logging/log_categories.h"
#include "utils/storage_url.h"

#include <QDebug>
#include <QRegularExpression>

using namespace Json;

namespace {

const QString kOctetStream = QStringLiteral("application/octet-stream");

bool endsWithAny(const QString &name, std::initializer_list<const char *> suffixes)
{
    for (const char *suffix : suffixes) {
        if (name.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

std::optional<QString> resolvedOrNone(const QJsonObject &json, const QString &key)
{
    const std::optional<QString> text = asText(json.value(key));
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return resolveStorageUrl(text);
}

std::optional<qint64> optionalInt(const QJsonObject &json, const QString &key)
{
    return present(json, key) ? intOrNumericText(json.value(key)) : std::nullopt;
}

std::optional<QJsonArray> arrayIfArray(const QJsonValue &v)
{
    return v.isArray() ? std::optional<QJsonArray>(v.toArray()) : std::nullopt;
}

std::optional<ChatDateTime> lenientTime(const QJsonObject &json, const QString &key)
{
    const std::optional<QString> text = asText(json.value(key));
    return text ? ChatDateTime::parse(*text) : std::nullopt;
}

// Each element is read on its own; one that fails is dropped with a debug line.
template <typename T>
QList<T> readElements(const QJsonValue &list, const char *what)
{
    QList<T> out;
    if (!list.isArray())
        return out;
    for (const QJsonValue &element : list.toArray()) {
        try {
            if (!element.isObject())
                throw JsonFormatException(QStringLiteral("not an object: %1").arg(asText(element).value_or(QStringLiteral("null"))));
            out.append(T::fromJson(element.toObject()));
        } catch (const CorvessaException &error) {
            qCDebug(lcChats).noquote() << QStringLiteral("Error parsing %1: ").arg(QLatin1String(what)) + error.message();
        }
    }
    return out;
}

// FNV-1a over the UTF-8 text: the same text gives the same id in every run (unlike qHash,
// which is seeded per process). Kept below 2^53 so the id survives a trip through JSON.
qint64 stableHash(const QString &text)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : text.toUtf8()) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    return static_cast<qint64>(hash & ((quint64(1) << 53) - 1));
}

} // namespace

Reaction Reaction::fromJson(const QJsonObject &json)
{
    Reaction r;
    r.userId = requireInteger(json, QStringLiteral("user_id")).value_or(0);
    r.emoji = asText(json.value(QStringLiteral("emoji"))).value_or(QStringLiteral("👍"));
    return r;
}

bool MessageAttachment::isCompressing() const
{
    return compressionStatus == QStringLiteral("processing") || compressionStatus == QStringLiteral("pending");
}

MessageAttachment MessageAttachment::fromJson(const QJsonObject &json)
{
    MessageAttachment a;
    a.id = intOrNumericText(json.value(QStringLiteral("id"))).value_or(0);
    const std::optional<QString> rawUrl = asText(json.value(QStringLiteral("url")));
    a.url = resolveStorageUrl(rawUrl).value_or(rawUrl.value_or(QString()));
    a.mimeType = asText(json.value(QStringLiteral("mime_type"))).value_or(kOctetStream);
    a.originalName = requireText(json, QStringLiteral("original_name"));
    a.sharedAsDocument = isTrue(json.value(QStringLiteral("shared_as_document")));
    a.compressionStatus = requireText(json, QStringLiteral("compression_status"));
    a.compressionLevel = requireText(json, QStringLiteral("compression_level"));
    a.compressedUrl = resolvedOrNone(json, QStringLiteral("compressed_url"));
    a.thumbnailUrl = resolvedOrNone(json, QStringLiteral("thumbnail_url"));
    a.originalSize = optionalInt(json, QStringLiteral("original_size"));
    a.compressedSize = optionalInt(json, QStringLiteral("compressed_size"));

    const std::optional<QString> type = asText(json.value(QStringLiteral("type")));
    const QString kind = type ? type->toLower() : QString();
    const QString &mime = a.mimeType;
    const QString name = asText(firstPresent(json, {QStringLiteral("original_name"), QStringLiteral("originalName")}))
                             .value_or(QString())
                             .toLower();
    a.isAudio = kind == u"audio" || mime.startsWith(QLatin1String("audio/"))
                || endsWithAny(name, {".m4a", ".aac", ".mp3", ".ogg", ".wav", ".opus"});
    a.isImage = kind == u"image" || mime.startsWith(QLatin1String("image/"))
                || endsWithAny(name, {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp", ".heic", ".heif"});
    a.isVideo = kind == u"video" || mime.startsWith(QLatin1String("video/"))
                || endsWithAny(name, {".mp4", ".mov", ".m4v", ".webm", ".mkv", ".avi"});
    const bool voiceFlag = isTrue(json.value(QStringLiteral("is_voicenote")));
    if (isTrue(json.value(QStringLiteral("is_audio"))) || voiceFlag)
        a.isAudio = true;
    a.isVoicenote = voiceFlag || (a.isAudio && !a.sharedAsDocument);
    if (isTrue(json.value(QStringLiteral("is_image"))))
        a.isImage = true;
    if (isTrue(json.value(QStringLiteral("is_video"))))
        a.isVideo = true;
    a.isDocument = a.sharedAsDocument || !(a.isImage || a.isVideo || a.isAudio);
    return a;
}

Message Message::fromJson(const QJsonObject &json)
{
    Message m;
    m.attachments = readElements<MessageAttachment>(json.value(QStringLiteral("attachments")), "attachment");
    m.reactions = readElements<Reaction>(json.value(QStringLiteral("reactions")), "reaction");

    m.isSystem = isTrueOr1(json.value(QStringLiteral("is_system")));
    QJsonValue senderSource;
    if (present(json, QStringLiteral("sender_id"))) {
        senderSource = json.value(QStringLiteral("sender_id"));
    } else if (present(json, QStringLiteral("sender"))) {
        senderSource = requireObject(json, QStringLiteral("sender"))->value(QStringLiteral("id"));
    } else if (!m.isSystem) {
        throw JsonFormatException(QStringLiteral("Message missing sender_id: ")
                                  + asText(QJsonValue(json)).value_or(QString()));
    }

    m.sender = objectIfObject(json.value(QStringLiteral("sender")));
    m.conversationId = optionalInt(json, QStringLiteral("conversation_id"));
    m.groupId = optionalInt(json, QStringLiteral("group_id"));

    const QJsonValue replyTo = json.value(QStringLiteral("reply_to"));
    if (present(json, QStringLiteral("reply_to_id"))) {
        m.replyToId = intOrNumericText(json.value(QStringLiteral("reply_to_id")));
    } else if (isInteger(replyTo)) {
        m.replyToId = static_cast<qint64>(replyTo.toDouble());
    } else if (replyTo.isString()) {
        m.replyToId = intOrNumericText(replyTo);
    } else if (replyTo.isObject()) {
        m.replyToPreview = replyTo.toObject();
        m.replyToId = optionalInt(*m.replyToPreview, QStringLiteral("id"));
    }

    m.forwardedFromId = optionalInt(json, QStringLiteral("forwarded_from_id"));
    const QJsonValue clientSource =
        firstPresent(json, {QStringLiteral("client_message_id"), QStringLiteral("client_uuid"), QStringLiteral("client_id")});
    m.clientId = asText(clientSource);
    m.referencedStatusId = optionalInt(json, QStringLiteral("referenced_status_id"));
    m.referencedStatus = objectIfObject(json.value(QStringLiteral("referenced_status")));
    m.referencedGroupId = optionalInt(json, QStringLiteral("referenced_group_id"));
    m.referencedGroupMessageId = optionalInt(json, QStringLiteral("referenced_group_message_id"));
    m.referencedGroup = objectIfObject(json.value(QStringLiteral("referenced_group")));
    const std::optional<QJsonObject> metadata = objectIfObject(json.value(QStringLiteral("metadata")));
    m.vekoTransferData = objectIfObject(json.value(QStringLiteral("veko_transfer_data")));
    if (!m.vekoTransferData && metadata && isTrue(metadata->value(QStringLiteral("veko_transfer"))))
        m.vekoTransferData = metadata;
    m.pollData = objectIfObject(json.value(QStringLiteral("poll_data")));
    if (!m.pollData)
        m.pollData = objectIfObject(json.value(QStringLiteral("poll")));
    m.metadata = metadata;

    m.id = intOrNumericText(json.value(QStringLiteral("id"))).value_or(0);
    if (m.id < 1) {
        if (m.clientId)
            m.id = syntheticId(*m.clientId);
        else if (present(json, QStringLiteral("created_at")))
            m.id = syntheticId(asText(json.value(QStringLiteral("created_at"))).value_or(QString()));
    }

    std::optional<QString> type = requireText(json, QStringLiteral("type"));
    const std::optional<QString> altType = requireText(json, QStringLiteral("message_type"));
    if (!type)
        type = altType;
    if ((!type || type->isEmpty()) && m.pollData)
        type = QStringLiteral("poll");
    m.messageType = type;

    m.senderId = intOrNumericText(senderSource).value_or(0);
    m.body = normalizeBody(asText(json.value(QStringLiteral("body"))).value_or(QString()), !m.attachments.isEmpty());

    m.createdAt = ChatDateTime::localEpoch();
    if (present(json, QStringLiteral("created_at"))) {
        const QString text = asText(json.value(QStringLiteral("created_at"))).value_or(QString());
        if (!text.trimmed().isEmpty()) {
            if (const auto parsed = ChatDateTime::parse(text)) {
                m.createdAt = *parsed;
            } else {
                qCDebug(lcChats).noquote() << QStringLiteral("Message %1: invalid created_at \"%2\", using epoch").arg(m.id).arg(text);
            }
        }
    }

    if (const auto forwardChain = json.value(QStringLiteral("forward_chain")); present(json, QStringLiteral("forward_chain"))) {
        if (!forwardChain.isArray())
            throw JsonFormatException(QStringLiteral("\"forward_chain\" is not a list"));
        m.forwardChain = forwardChain.toArray();
    }
    m.readAt = lenientTime(json, QStringLiteral("read_at"));
    m.deliveredAt = lenientTime(json, QStringLiteral("delivered_at"));
    m.locationData = requireObject(json, QStringLiteral("location_data"));
    m.contactData = requireObject(json, QStringLiteral("contact_data"));
    m.callData = requireObject(json, QStringLiteral("call_data"));
    m.linkPreviews = arrayIfArray(json.value(QStringLiteral("link_previews")));
    m.isDeleted = present(json, QStringLiteral("deleted_for_everyone_at")) || isTrueOr1(json.value(QStringLiteral("is_deleted")));
    m.deletedForMe = present(json, QStringLiteral("deleted_at")) || isTrueOr1(json.value(QStringLiteral("deleted_for_me")));
    if (const std::optional<QString> status = asText(json.value(QStringLiteral("status"))))
        m.sendState = sendStateFromText(*status);
    m.systemAction = requireText(json, QStringLiteral("system_action"));
    m.mentionCount = requireInteger(json, QStringLiteral("mention_count")).value_or(0);
    m.mentions = arrayIfArray(json.value(QStringLiteral("mentions")));
    m.editedAt = lenientTime(json, QStringLiteral("edited_at"));
    m.isViewOnce = isTrue(json.value(QStringLiteral("view_once"))) || isTrue(json.value(QStringLiteral("is_view_once")));
    m.viewOnceOpened = isTrue(json.value(QStringLiteral("view_once_opened")));
    m.scheduledAt = lenientTime(json, QStringLiteral("scheduled_at"));
    return m;
}

Message Message::copyWith(const MessageChanges &changes) const
{
    Message copy = *this;
    if (changes.clientId)
        copy.clientId = changes.clientId;
    if (changes.conversationId)
        copy.conversationId = changes.conversationId;
    if (changes.groupId)
        copy.groupId = changes.groupId;
    if (changes.messageType)
        copy.messageType = changes.messageType;
    if (changes.pollData)
        copy.pollData = changes.pollData;
    if (changes.reactions)
        copy.reactions = *changes.reactions;
    if (changes.replyToPreview)
        copy.replyToPreview = changes.replyToPreview;
    if (changes.sendState)
        copy.sendState = changes.sendState;
    if (changes.viewOnceOpened)
        copy.viewOnceOpened = *changes.viewOnceOpened;
    return copy;
}

QString Message::normalizeBody(const QString &body, bool hasAttachments)
{
    return hasAttachments && isSyntheticMediaCaption(body) ? QString() : body;
}

bool Message::isSyntheticMediaCaption(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    static const QStringList exact = {QStringLiteral("📷 Photo"), QStringLiteral("🎬 Video"), QStringLiteral("🎤 Voice message"),
                                      QStringLiteral("📎 Attachment"), QStringLiteral("📄 Document")};
    if (exact.contains(t))
        return true;
    static const QList<QRegularExpression> counted = {
        QRegularExpression(QStringLiteral("^📷 \\d+ photos?$")),
        QRegularExpression(QStringLiteral("^🎬 \\d+ videos?$")),
        QRegularExpression(QStringLiteral("^📎 \\d+ attachments?$")),
    };
    for (const QRegularExpression &re : counted) {
        if (re.match(t).hasMatch())
            return true;
    }
    static const QStringList plain = {QStringLiteral("photo"), QStringLiteral("video"), QStringLiteral("icon photo"),
                                      QStringLiteral("voice message")};
    return plain.contains(t.toLower());
}

bool Message::isCallMessage(const Message &message)
{
    if (message.callData)
        return true;
    const QString type = message.messageType.value_or(QString()).toLower();
    return type == u"call" || type == u"voice_call" || type == u"video_call";
}

qint64 Message::syntheticId(const QString &seed)
{
    return stableHash(seed);
}
