/*
 * Builds a Message with its attachments, reactions and parts from the service's JSON, and offers
 * the few operations on the finished value: copying with changes, clearing placeholder captions,
 * recognising calls and making ids. Message::fromJson drives the reading, and its order matters,
 * since later steps use attachments, client id, parts and id set by earlier ones. List elements
 * and most parts are read inside their own catch, so a bad one is logged and dropped while the
 * rest of the message survives. Keys of the message itself are split between strict reads, which
 * throw, and lenient ones, which fall back to none or a default.
 */
#include "core/models/message.h"

#include "core/logging/log_categories.h"

#include <QDebug>
#include <QRegularExpression>

using namespace Json;

namespace {

const QString kOctetStream = QStringLiteral("application/octet-stream");

// The comparison is case-sensitive and the suffixes are lower case, so the caller must pass a name
// already in lower case.
bool endsWithAny(const QString &name, std::initializer_list<const char *> suffixes)
{
    for (const char *suffix : suffixes) {
        if (name.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

std::optional<QString> resolvedOrNone(const QJsonObject &json, const QString &key, const StorageUrlResolver &urls)
{
    const std::optional<QString> text = asText(json.value(key));
    // Blank text counts as no address, so an empty "thumbnail_url" does not reach the resolver.
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return urls.resolve(text);
}

std::optional<qint64> optionalInt(const QJsonObject &json, const QString &key)
{
    // Text that is not a number also gives none, so a bad optional id or size does not fail the
    // object it belongs to.
    return present(json, key) ? intOrNumericText(json.value(key)) : std::nullopt;
}

// A part is read on its own: one that fails is left out with a debug line, the message kept.
template <typename Part, typename Read>
void addPart(MessageParts &parts, const char *what, Read read)
{
    try {
        // A reader that returns none adds nothing and logs nothing; only a thrown
        // CorvessaException is reported. Exceptions of other types pass through.
        if (std::optional<Part> part = read())
            parts.add(std::move(*part));
    } catch (const CorvessaException &error) {
        qCDebug(lcChats).noquote() << QStringLiteral("Error parsing %1: ").arg(QLatin1String(what)) + error.message();
    }
}

// The map under `key` read as a Part; none when the key is absent (or, for a reference, when the
// map is empty), a failure when it holds something else than a map.
template <typename Part>
std::optional<Part> objectPart(const QJsonObject &json, const QString &key, bool emptyIsAbsent = false)
{
    if (!present(json, key))
        return std::nullopt;
    const QJsonValue value = json.value(key);
    if (!value.isObject())
        throw JsonFormatException(QStringLiteral("\"%1\" is not a map").arg(key));
    if (emptyIsAbsent && value.toObject().isEmpty())
        return std::nullopt;
    return Part::fromJson(value.toObject());
}

std::optional<ChatDateTime> lenientTime(const QJsonObject &json, const QString &key)
{
    // Unlike strictTime for list rows, an invalid time here becomes none and does not throw.
    const std::optional<QString> text = asText(json.value(key));
    return text ? ChatDateTime::parse(*text) : std::nullopt;
}

// Each element is read on its own; one that fails is dropped with a debug line.
template <typename T, typename Read>
QList<T> readElements(const QJsonValue &list, const char *what, Read read)
{
    // Anything but a list gives an empty result. The surviving elements keep their order, so
    // positions can shift when one is dropped.
    QList<T> out;
    if (!list.isArray())
        return out;
    for (const QJsonValue &element : list.toArray()) {
        try {
            if (!element.isObject())
                throw JsonFormatException(QStringLiteral("not an object: %1").arg(asText(element).value_or(QStringLiteral("null"))));
            out.append(read(element.toObject()));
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
        // The cast matters where char is signed: a byte from 0x80 up would otherwise be
        // sign-extended and flip the high bits too, giving other ids. The multiplication wraps
        // modulo 2^64, which is defined for unsigned types.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    // Keeping the low 53 bits gives a value from 0 to 2^53 - 1, so the cast cannot turn negative.
    return static_cast<qint64>(hash & ((quint64(1) << 53) - 1));
}

// Every part but the reply preview, which comes with the reply-to id.
void readParts(MessageParts &parts, const QJsonObject &json)
{
    addPart<Location>(parts, "location_data", [&] { return objectPart<Location>(json, QStringLiteral("location_data")); });
    addPart<SharedContact>(parts, "contact_data", [&] { return objectPart<SharedContact>(json, QStringLiteral("contact_data")); });
    addPart<CallCard>(parts, "call_data", [&] { return objectPart<CallCard>(json, QStringLiteral("call_data")); });
    const QJsonValue previews = json.value(QStringLiteral("link_previews"));
    if (previews.isArray()) {
        for (const QJsonValue &entry : previews.toArray()) {
            // Each preview gets its own addPart call, so one bad entry in a list of three still
            // leaves the other two.
            addPart<LinkPreview>(parts, "link preview", [&] {
                if (!entry.isObject())
                    throw JsonFormatException(QStringLiteral("not a map"));
                return std::optional<LinkPreview>(LinkPreview::fromJson(entry.toObject()));
            });
        }
    }
    // "poll_data" wins over "poll"; a value there that is not an object is treated as missing, not
    // as an error.
    std::optional<QJsonObject> poll = objectIfObject(json.value(QStringLiteral("poll_data")));
    if (!poll)
        poll = objectIfObject(json.value(QStringLiteral("poll")));
    if (poll)
        parts.add(Poll::fromJson(*poll));
    // This reader gets the whole message, not the map under one key, and decides itself whether
    // there is a transfer.
    addPart<CoinTransfer>(parts, "veko_transfer_data", [&] { return CoinTransfer::inMessage(json); });
    // The true makes an empty map mean no reference. The parts above leave it out, so an empty map
    // there is still handed to their reader.
    addPart<StatusRef>(parts, "referenced_status", [&] { return objectPart<StatusRef>(json, QStringLiteral("referenced_status"), true); });
    addPart<GroupRef>(parts, "referenced_group", [&] { return objectPart<GroupRef>(json, QStringLiteral("referenced_group"), true); });
    addPart<Forward>(parts, "forward_chain", [&] {
        const QJsonValue chain = json.value(QStringLiteral("forward_chain"));
        // The chain is passed on whatever its JSON kind, without the map check objectPart makes;
        // Forward::fromJson has to deal with it.
        return present(json, QStringLiteral("forward_chain")) ? std::optional<Forward>(Forward::fromJson(chain)) : std::nullopt;
    });
}

} // namespace

Reaction Reaction::fromJson(const QJsonObject &json)
{
    Reaction r;
    // A "user_id" of the wrong kind throws, which costs only this reaction when it is read through
    // readElements.
    r.userId = requireInteger(json, QStringLiteral("user_id")).value_or(0);
    r.emoji = asText(json.value(QStringLiteral("emoji"))).value_or(QStringLiteral("👍"));
    return r;
}

bool MessageAttachment::isCompressing() const
{
    // With no status both comparisons are false, so an attachment the service says nothing about
    // does not count as compressing.
    return compressionStatus == QStringLiteral("processing") || compressionStatus == QStringLiteral("pending");
}

MessageAttachment MessageAttachment::fromJson(const QJsonObject &json, const StorageUrlResolver &urls)
{
    MessageAttachment a;
    a.id = intOrNumericText(json.value(QStringLiteral("id"))).value_or(0);
    const std::optional<QString> rawUrl = asText(json.value(QStringLiteral("url")));
    // If the resolver gives nothing the address is kept as sent, and it is empty only when there
    // was none.
    a.url = urls.resolve(rawUrl).value_or(rawUrl.value_or(QString()));
    a.mimeType = asText(json.value(QStringLiteral("mime_type"))).value_or(kOctetStream);
    a.originalName = requireText(json, QStringLiteral("original_name"));
    a.sharedAsDocument = isTrue(json.value(QStringLiteral("shared_as_document")));
    a.compressionStatus = requireText(json, QStringLiteral("compression_status"));
    a.compressionLevel = requireText(json, QStringLiteral("compression_level"));
    a.compressedUrl = resolvedOrNone(json, QStringLiteral("compressed_url"), urls);
    a.thumbnailUrl = resolvedOrNone(json, QStringLiteral("thumbnail_url"), urls);
    a.originalSize = optionalInt(json, QStringLiteral("original_size"));
    a.compressedSize = optionalInt(json, QStringLiteral("compressed_size"));

    const std::optional<QString> type = asText(json.value(QStringLiteral("type")));
    const QString kind = type ? type->toLower() : QString();
    const QString &mime = a.mimeType;
    // This name serves only to infer the kind, so it also accepts "originalName"; the stored
    // originalName comes from "original_name" alone. Lower case lets "Clip.MP4" match ".mp4".
    const QString name = asText(firstPresent(json, {QStringLiteral("original_name"), QStringLiteral("originalName")}))
                             .value_or(QString())
                             .toLower();
    // Any one source is enough, and the three kinds are tested independently: type "image" with
    // the name "a.mp4" sets both isImage and isVideo. The explicit flags further down can only add
    // a kind, not remove one.
    a.isAudio = kind == u"audio" || mime.startsWith(QLatin1String("audio/"))
                || endsWithAny(name, {".m4a", ".aac", ".mp3", ".ogg", ".wav", ".opus"});
    a.isImage = kind == u"image" || mime.startsWith(QLatin1String("image/"))
                || endsWithAny(name, {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp", ".heic", ".heif"});
    a.isVideo = kind == u"video" || mime.startsWith(QLatin1String("video/"))
                || endsWithAny(name, {".mp4", ".mov", ".m4v", ".webm", ".mkv", ".avi"});
    const bool voiceFlag = isTrue(json.value(QStringLiteral("is_voicenote")));
    if (isTrue(json.value(QStringLiteral("is_audio"))) || voiceFlag)
        a.isAudio = true;
    // Must follow the audio overrides above. Audio counts as a voice note unless it was shared as
    // a document: "song.mp3" with no flags is a voice note, and with "shared_as_document" it is
    // not.
    a.isVoicenote = voiceFlag || (a.isAudio && !a.sharedAsDocument);
    if (isTrue(json.value(QStringLiteral("is_image"))))
        a.isImage = true;
    if (isTrue(json.value(QStringLiteral("is_video"))))
        a.isVideo = true;
    // Comes last because it needs the final kind flags. A photo shared as a document is both
    // isImage and isDocument, while a file of no known kind, such as "a.pdf", is a document only.
    a.isDocument = a.sharedAsDocument || !(a.isImage || a.isVideo || a.isAudio);
    return a;
}

Message Message::fromJson(const QJsonObject &json, const StorageUrlResolver &urls)
{
    Message m;
    m.attachments = readElements<MessageAttachment>(json.value(QStringLiteral("attachments")), "attachment",
                                                    [&urls](const QJsonObject &o) { return MessageAttachment::fromJson(o, urls); });
    m.reactions = readElements<Reaction>(json.value(QStringLiteral("reactions")), "reaction", &Reaction::fromJson);

    // Read before the sender, because only a system message may do without one.
    m.isSystem = isTrueOr1(json.value(QStringLiteral("is_system")));
    QJsonValue senderSource;
    if (present(json, QStringLiteral("sender_id"))) {
        senderSource = json.value(QStringLiteral("sender_id"));
    } else if (present(json, QStringLiteral("sender"))) {
        // requireObject cannot return none here, since the key is present: a "sender" that is not
        // an object throws.
        senderSource = requireObject(json, QStringLiteral("sender"))->value(QStringLiteral("id"));
    } else if (!m.isSystem) {
        throw JsonFormatException(QStringLiteral("Message missing sender_id: ")
                                  + asText(QJsonValue(json)).value_or(QString()));
    }

    // When "sender_id" is present, a "sender" that is not an object is simply ignored, and the
    // message has an id but no sender details.
    if (const std::optional<QJsonObject> sender = objectIfObject(json.value(QStringLiteral("sender"))))
        m.sender = MessageSender::fromJson(*sender);
    m.conversationId = optionalInt(json, QStringLiteral("conversation_id"));
    m.groupId = optionalInt(json, QStringLiteral("group_id"));

    const QJsonValue replyTo = json.value(QStringLiteral("reply_to"));
    // "reply_to_id" wins; otherwise "reply_to" may be 12, "12" or an object describing the quoted
    // message. Only the object form adds a reply preview to the parts.
    if (present(json, QStringLiteral("reply_to_id"))) {
        m.replyToId = intOrNumericText(json.value(QStringLiteral("reply_to_id")));
    } else if (isInteger(replyTo)) {
        m.replyToId = static_cast<qint64>(replyTo.toDouble());
    } else if (replyTo.isString()) {
        m.replyToId = intOrNumericText(replyTo);
    } else if (replyTo.isObject()) {
        const ReplyPreview preview = ReplyPreview::fromJson(replyTo.toObject());
        m.replyToId = preview.id;
        m.parts.add(preview);
    }

    m.forwardedFromId = optionalInt(json, QStringLiteral("forwarded_from_id"));
    const QJsonValue clientSource =
        firstPresent(json, {QStringLiteral("client_message_id"), QStringLiteral("client_uuid"), QStringLiteral("client_id")});
    m.clientId = asText(clientSource);
    m.referencedStatusId = optionalInt(json, QStringLiteral("referenced_status_id"));
    m.referencedGroupId = optionalInt(json, QStringLiteral("referenced_group_id"));
    m.referencedGroupMessageId = optionalInt(json, QStringLiteral("referenced_group_message_id"));
    // Has to run before the message type is settled below, which checks whether a poll was found.
    readParts(m.parts, json);

    m.id = intOrNumericText(json.value(QStringLiteral("id"))).value_or(0);
    // Without a server id of at least 1, the message gets one hashed from its client id, or else
    // from its creation time, so reading the same JSON again gives the same id. The client id must
    // therefore be read first. With neither, the id stays as it was read.
    if (m.id < 1) {
        if (m.clientId)
            m.id = syntheticId(*m.clientId);
        else if (present(json, QStringLiteral("created_at")))
            m.id = syntheticId(asText(json.value(QStringLiteral("created_at"))).value_or(QString()));
    }

    std::optional<QString> type = requireText(json, QStringLiteral("type"));
    // Read even when "type" is present, so a "message_type" of the wrong kind throws in either
    // case. It replaces only an absent type; an empty one is kept unless the message has a poll.
    const std::optional<QString> altType = requireText(json, QStringLiteral("message_type"));
    if (!type)
        type = altType;
    if ((!type || type->isEmpty()) && m.parts.has<Poll>())
        type = QStringLiteral("poll");
    m.messageType = type;

    // A system message without a sender leaves the source null, which gives sender id 0.
    m.senderId = intOrNumericText(senderSource).value_or(0);
    m.body = normalizeBody(asText(json.value(QStringLiteral("body"))).value_or(QString()), !m.attachments.isEmpty());

    // The epoch stands in for a missing, blank or unreadable time, so createdAt always holds a
    // value and a bad time does not lose the message. The debug line names m.id, which is why the
    // id is settled earlier.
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

    m.readAt = lenientTime(json, QStringLiteral("read_at"));
    m.deliveredAt = lenientTime(json, QStringLiteral("delivered_at"));
    // Deletion is known from a timestamp or a flag, and either is enough. The timestamp only has
    // to be non-null; it is not parsed. Deleted for everyone and deleted for this user are kept
    // apart.
    m.isDeleted = present(json, QStringLiteral("deleted_for_everyone_at")) || isTrueOr1(json.value(QStringLiteral("is_deleted")));
    m.deletedForMe = present(json, QStringLiteral("deleted_at")) || isTrueOr1(json.value(QStringLiteral("deleted_for_me")));
    if (const std::optional<QString> status = asText(json.value(QStringLiteral("status"))))
        m.sendState = sendStateFromText(*status);
    // This key and "mention_count" are strict: a value of the wrong kind throws and fails the
    // message.
    m.systemAction = requireText(json, QStringLiteral("system_action"));
    m.mentionCount = requireInteger(json, QStringLiteral("mention_count")).value_or(0);
    m.editedAt = lenientTime(json, QStringLiteral("edited_at"));
    m.isViewOnce = isTrue(json.value(QStringLiteral("view_once"))) || isTrue(json.value(QStringLiteral("is_view_once")));
    m.viewOnceOpened = isTrue(json.value(QStringLiteral("view_once_opened")));
    m.scheduledAt = lenientTime(json, QStringLiteral("scheduled_at"));
    return m;
}

Message Message::copyWith(const MessageChanges &changes) const
{
    // A replacement counts as given when its optional holds a value, even an empty one: an empty
    // reactions list clears the reactions, while nullopt keeps them. Fields therefore cannot be
    // reset to none through this method.
    Message copy = *this;
    if (changes.clientId)
        copy.clientId = changes.clientId;
    if (changes.conversationId)
        copy.conversationId = changes.conversationId;
    if (changes.groupId)
        copy.groupId = changes.groupId;
    if (changes.messageType)
        copy.messageType = changes.messageType;
    if (changes.poll)
        copy.parts.set(changes.poll);
    if (changes.reactions)
        copy.reactions = *changes.reactions;
    if (changes.replyPreview)
        copy.parts.set(changes.replyPreview);
    if (changes.sendState)
        copy.sendState = changes.sendState;
    if (changes.viewOnceOpened)
        copy.viewOnceOpened = *changes.viewOnceOpened;
    return copy;
}

QString Message::normalizeBody(const QString &body, bool hasAttachments)
{
    // "📷 Photo" becomes empty when there is an attachment to show in its place, and stays when
    // there is none, as it is then the only content.
    return hasAttachments && isSyntheticMediaCaption(body) ? QString() : body;
}

bool Message::isSyntheticMediaCaption(const QString &text)
{
    // The whole trimmed text must match, so "Photo of us" is a real caption and is kept. Blank
    // text is not a placeholder.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    static const QStringList exact = {QStringLiteral("📷 Photo"), QStringLiteral("🎬 Video"), QStringLiteral("🎤 Voice message"),
                                      QStringLiteral("📎 Attachment"), QStringLiteral("📄 Document")};
    if (exact.contains(t))
        return true;
    // Counted captions such as "📷 3 photos" or "📷 1 photo". The anchors reject any further words,
    // and the match is case-sensitive, unlike the plain words below. Being static, the patterns
    // are compiled once and reused for later messages.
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
    // A call card is enough whatever the type says; without one the type decides, ignoring case,
    // so a call whose card could not be read is still recognised.
    if (message.parts.has<CallCard>())
        return true;
    const QString type = message.messageType.value_or(QString()).toLower();
    return type == u"call" || type == u"voice_call" || type == u"video_call";
}

qint64 Message::syntheticId(const QString &seed)
{
    // Stored or compared ids depend on this hash, so changing it gives the same message a
    // different id.
    return stableHash(seed);
}
