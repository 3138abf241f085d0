/*
 * Converts a Message to the columns of one stored row and back again. On the way out, toCompanion
 * copies the plain fields and turns nested values into JSON text, built key by key in a fixed
 * order by OrderedObject and the storedJson overloads. The poll, the extras and the link previews
 * share one column: an array whose elements are told apart by marker keys. On the way in,
 * storedRowToChatModel decodes each column by itself, so text that is not valid JSON costs that
 * column's values and not the row. The functions share no state, but the keys written on one side
 * have to match those read on the other.
 */
#include "core/database/message_row_codec.h"

#include "core/json/json_reader.h"

#include <QJsonDocument>
#include <QStringEncoder>

using namespace Json;

namespace {

// QJsonObject sorts its keys; the stored formats keep their own order, so top-level objects are
// written entry by entry, each value as QJsonDocument writes it in compact form. Texts, integers
// and flags are written here directly (a row holds several, and a document per value costs more
// than the row's insert); anything else goes through QJsonDocument.
void appendJsonThroughDocument(QString &out, const QJsonValue &value)
{
    // A document's top level can only be an array or an object, so the value is wrapped in an
    // array and the two brackets are cut off again: 1.5 becomes [1.5], and the middle 3 bytes are
    // kept.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out += QString::fromUtf8(wrapped.constData() + 1, wrapped.size() - 2);
}

// Whether the writer would give `text` back as it stands between quotes: no character it escapes
// (quote, backslash, controls) and no lone surrogate.
bool needsNoEscape(const QString &text)
{
    const qsizetype size = text.size();
    const QChar *chars = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (c < 0x20 || c == u'"' || c == u'\\')
            return false;
        // A proper pair is stepped over as one character. A high surrogate at the end of the text,
        // or one followed by anything else, falls to the next branch and sends the text through
        // QJsonDocument.
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(chars[i + 1].unicode()))
            ++i;
        else if (QChar::isSurrogate(c))
            return false;
    }
    return true;
}

// This overload falls back on appendJsonThroughDocument and not on the QJsonValue overload, which
// would hand a string straight back here and never end.
void appendJson(QString &out, const QString &text)
{
    if (!needsNoEscape(text)) {
        appendJsonThroughDocument(out, QJsonValue(text));
        return;
    }
    out += u'"';
    out += text;
    out += u'"';
}

void appendJson(QString &out, qint64 value)
{
    out += QString::number(value);
}

// A plain character literal passed as a value would land here, because a pointer converts to bool
// before it converts to QString. Texts therefore have to be passed as QString.
void appendJson(QString &out, bool value)
{
    out += value ? QLatin1StringView("true") : QLatin1StringView("false");
}

// Sends strings and flags to the direct writers; numbers, null, arrays and objects go through a
// document.
void appendJson(QString &out, const QJsonValue &value)
{
    if (value.isString())
        appendJson(out, value.toString());
    else if (value.isBool())
        appendJson(out, value.toBool());
    else
        appendJsonThroughDocument(out, value);
}

// Builds the text of one JSON object in the order of the add calls. Nothing checks for a repeated
// key, so a caller adds each key once.
class OrderedObject {
public:
    // The type of the value picks the appendJson overload at compile time. An overload for a
    // built-in type has to be declared above this class to be found.
    template <typename Value>
    OrderedObject &add(const QString &key, const Value &value)
    {
        appendKey(key);
        appendJson(_text, value);
        return *this;
    }
    // The text goes in as it stands, with no quoting or check, so it has to be one complete JSON
    // value, such as the result of a storedJson call. Passing such text to add instead would store
    // it as a quoted string.
    OrderedObject &addRaw(const QString &key, const QString &jsonValueText)
    {
        appendKey(key);
        _text += jsonValueText;
        return *this;
    }
    // True until the first key is added; extrasPayloadForSave uses it to store nothing rather than
    // an empty object.
    [[nodiscard]] bool isEmpty() const { return _text.isEmpty(); }
    // The closing brace goes on a copy, so calling this does not end the object and more keys may
    // follow.
    [[nodiscard]] QString text() const { return _text.isEmpty() ? QStringLiteral("{}") : _text + u'}'; }

private:
    void appendKey(const QString &key)
    {
        // The first key opens the object and later ones are set off by a comma: after id 7 the
        // text is {"id":7 and the next key starts with a comma.
        _text += _text.isEmpty() ? u'{' : u',';
        appendJson(_text, key);
        _text += u':';
    }

    // The object so far, without its closing brace; empty means that no key was added.
    QString _text;
};

// The elements have to be JSON text already. An empty list gives [], not an empty string.
QString arrayText(const QStringList &elements)
{
    return u'[' + elements.join(u',') + u']';
}

// Gives none for a missing, empty or malformed text. A stored null is valid JSON and comes back as
// a null value, so callers still check the shape of what they get.
std::optional<QJsonValue> decode(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // Wrapping lets a stored scalar decode too; it is then simply of the wrong shape. The text is
    // encoded straight into the wrapped buffer: one allocation per stored value read.
    QByteArray wrapped(text->size() * 3 + 2, Qt::Uninitialized);
    // The buffer cannot overflow: a UTF-16 unit takes at most 3 bytes in UTF-8 (a surrogate pair
    // takes 4 for its two units), and the brackets take 2. A text of 10 units gets 32 bytes.
    wrapped[0] = '[';
    QStringEncoder utf8(QStringEncoder::Utf8);
    char *end = utf8.appendToBuffer(wrapped.data() + 1, *text);
    *end++ = ']';
    // Cuts off the part of the buffer that was never written; the parser would otherwise read
    // uninitialized bytes after the closing bracket.
    wrapped.truncate(end - wrapped.constData());
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    // The size check matters because of the wrapping: the text 1,2 is not a JSON value but turns
    // into the valid array [1,2], and blank text turns into an empty one.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

std::optional<QJsonObject> decodeObject(const std::optional<QString> &text)
{
    const auto value = decode(text);
    return value ? objectIfObject(*value) : std::nullopt;
}

// All elements or none: one unreadable element drops the whole list.
template <typename T, typename Read>
QList<T> decodeList(const std::optional<QString> &text, Read read)
{
    const auto value = decode(text);
    if (!value || !value->isArray())
        return {};
    QList<T> out;
    // Elements read before a failure are dropped with the list, since the catch returns a new
    // empty one. Exceptions of other types pass through to the caller.
    try {
        for (const QJsonValue &element : value->toArray()) {
            if (!element.isObject())
                return {};
            out.append(read(element.toObject()));
        }
    } catch (const CorvessaException &) {
        return {};
    }
    return out;
}

// An absent value leaves its key out altogether; no null is written for it.
template <typename Value>
void addIf(OrderedObject &o, const QString &key, const std::optional<Value> &value)
{
    if (value)
        o.add(key, *value);
}

// A stored map read back as a part; a map that no longer reads is left out.
template <typename Part>
void addStoredPart(MessageParts &parts, const std::optional<QJsonObject> &map)
{
    if (!map)
        return;
    // The part is built before it is added, so a map that throws leaves `parts` as it was.
    try {
        parts.add(Part::fromJson(*map));
    } catch (const CorvessaException &) {
    }
}

// ---- One mapping per part: the keys its fromJson reads. ----

QString storedJson(const Location &l)
{
    OrderedObject o;
    // The explicit QJsonValue picks the overload for numbers with fractions. A bare double
    // converts equally well to qint64 and to bool, and the call would not compile.
    o.add(QStringLiteral("latitude"), QJsonValue(l.latitude)).add(QStringLiteral("longitude"), QJsonValue(l.longitude));
    addIf(o, QStringLiteral("place_name"), l.placeName);
    addIf(o, QStringLiteral("address"), l.address);
    return o.text();
}

// With every field absent this gives {}, so a row can still tell an empty contact from no contact,
// which is stored as none.
QString storedJson(const SharedContact &c)
{
    OrderedObject o;
    addIf(o, QStringLiteral("display_name"), c.displayName);
    addIf(o, QStringLiteral("phone"), c.phone);
    addIf(o, QStringLiteral("email"), c.email);
    return o.text();
}

QString storedJson(const CallCard &c)
{
    OrderedObject o;
    addIf(o, QStringLiteral("type"), c.type);
    addIf(o, QStringLiteral("status"), c.status);
    // Flags are written only when set, which keeps the text short; a reader has to take a missing
    // key as false.
    if (c.missed)
        o.add(QStringLiteral("missed"), true);
    addIf(o, QStringLiteral("duration"), c.durationSeconds);
    addIf(o, QStringLiteral("call_link"), c.callLink);
    addIf(o, QStringLiteral("session_id"), c.sessionId);
    addIf(o, QStringLiteral("group_id"), c.groupId);
    if (c.isGroup)
        o.add(QStringLiteral("is_group"), true);
    return o.text();
}

QString storedJson(const LinkPreview &p)
{
    OrderedObject o;
    o.add(QStringLiteral("url"), p.url);
    addIf(o, QStringLiteral("site_name"), p.siteName);
    addIf(o, QStringLiteral("title"), p.title);
    addIf(o, QStringLiteral("description"), p.description);
    addIf(o, QStringLiteral("image"), p.image);
    addIf(o, QStringLiteral("entity_type"), p.entityType);
    addIf(o, QStringLiteral("group_type"), p.groupType);
    return o.text();
}

// The id and the question are what a row keeps of a poll.
QString storedJson(const Poll &p)
{
    OrderedObject o;
    addIf(o, QStringLiteral("id"), p.id);
    addIf(o, QStringLiteral("question"), p.question);
    return o.text();
}

QString storedJson(const CoinTransfer &t)
{
    OrderedObject o;
    addIf(o, QStringLiteral("type"), t.type);
    o.add(QStringLiteral("amount"), t.amount);
    addIf(o, QStringLiteral("note"), t.note);
    addIf(o, QStringLiteral("recipient_name"), t.recipientName);
    addIf(o, QStringLiteral("sender_name"), t.senderName);
    return o.text();
}

QString storedJson(const StatusRef &s)
{
    OrderedObject o;
    if (s.expired)
        o.add(QStringLiteral("expired"), true);
    addIf(o, QStringLiteral("type"), s.type);
    addIf(o, QStringLiteral("text"), s.text);
    addIf(o, QStringLiteral("media_url"), s.mediaUrl);
    addIf(o, QStringLiteral("thumbnail_url"), s.thumbnailUrl);
    addIf(o, QStringLiteral("expires_at"), s.expiresAt);
    addIf(o, QStringLiteral("created_at"), s.createdAt);
    addIf(o, QStringLiteral("user_id"), s.userId);
    return o.text();
}

QString storedJson(const GroupRef &g)
{
    OrderedObject o;
    addIf(o, QStringLiteral("group_name"), g.groupName);
    addIf(o, QStringLiteral("body_preview"), g.bodyPreview);
    return o.text();
}

// Unlike the other parts this one is stored as an array, one object per hop in the order of the
// chain. An empty chain gives [], which readExtras still turns into a Forward part.
QString storedJson(const Forward &f)
{
    QStringList hops;
    for (const ForwardHop &hop : f.chain) {
        OrderedObject o;
        addIf(o, QStringLiteral("id"), hop.messageId);
        addIf(o, QStringLiteral("sender_id"), hop.senderId);
        addIf(o, QStringLiteral("sender_name"), hop.senderName);
        hops.append(o.text());
    }
    return arrayText(hops);
}

QString storedJson(const ReplyPreview &r)
{
    OrderedObject o;
    addIf(o, QStringLiteral("id"), r.id);
    addIf(o, QStringLiteral("body_preview"), r.bodyPreview);
    addIf(o, QStringLiteral("sender_id"), r.senderId);
    return o.text();
}

// None when the message has no such part, so the column stays empty or the key is left out. The
// overload of storedJson is chosen by the type of the part.
template <typename Part>
std::optional<QString> storedPart(const Message &m)
{
    const Part *part = m.parts.find<Part>();
    return part ? std::optional<QString>(storedJson(*part)) : std::nullopt;
}

std::optional<ChatDateTime> isoEntry(const QJsonObject &extras, const QString &key)
{
    return ChatDateTime::parse(extras.value(key));
}

std::optional<qint64> intEntry(const QJsonObject &extras, const QString &key)
{
    return present(extras, key) ? intOrNumericText(extras.value(key)) : std::nullopt;
}

// The fields a stored row keeps in its extras entry.
void readExtras(Message &m, const QJsonObject &extras)
{
    m.editedAt = isoEntry(extras, QStringLiteral("edited_at"));
    m.scheduledAt = isoEntry(extras, QStringLiteral("scheduled_at"));
    // This reader is given the whole extras object and finds its own entry there, while the parts
    // below are handed just the value of their key.
    if (std::optional<CoinTransfer> transfer = CoinTransfer::inMessage(extras))
        m.parts.add(std::move(*transfer));
    addStoredPart<StatusRef>(m.parts, objectIfObject(extras.value(QStringLiteral("referenced_status"))));
    addStoredPart<GroupRef>(m.parts, objectIfObject(extras.value(QStringLiteral("referenced_group"))));
    // The check keeps a row without a stored chain from getting a Forward part.
    if (extras.value(QStringLiteral("forward_chain")).isArray())
        m.parts.add(Forward::fromJson(extras.value(QStringLiteral("forward_chain"))));
    addStoredPart<ReplyPreview>(m.parts, objectIfObject(extras.value(QStringLiteral("reply_to"))));
    // extrasPayloadForSave leaves out a count of 0, so a missing entry means 0 here.
    m.mentionCount = intEntry(extras, QStringLiteral("mention_count")).value_or(0);
    m.referencedStatusId = intEntry(extras, QStringLiteral("referenced_status_id"));
    m.referencedGroupId = intEntry(extras, QStringLiteral("referenced_group_id"));
    m.referencedGroupMessageId = intEntry(extras, QStringLiteral("referenced_group_message_id"));
    // Only a JSON true counts: a missing key, the number 1 or the text "true" all compare unequal
    // and give false.
    m.isViewOnce = extras.value(QStringLiteral("is_view_once")) == QJsonValue(true);
    m.viewOnceOpened = extras.value(QStringLiteral("view_once_opened")) == QJsonValue(true);
    m.messageType = asText(extras.value(QStringLiteral("message_type")));
}

// Columns hold UTC seconds. A UTC time gives them by arithmetic; a local one needs the system's
// zone rules, so it is converted once here rather than at every slot that holds it.
QDateTime forStorage(const QDateTime &time)
{
    // The instant stays the same: 14:00 local at UTC+2 becomes 12:00 UTC. Invalid times and times
    // that are not local pass through unchanged.
    return time.timeSpec() == Qt::LocalTime && time.isValid() ? time.toUTC() : time;
}

template <typename T>
std::optional<QDateTime> toDateTime(const std::optional<T> &time)
{
    return time ? std::optional<QDateTime>(forStorage(time->dateTime)) : std::nullopt;
}

} // namespace

namespace MessageRowCodec {

// Fills just the delivery columns, so that they can be written without the rest of a message;
// toCompanion uses it for whole rows. A message without a send state is stored as delivered, so
// the row does not keep the fact that the state was missing.
void writeTicks(MessagesCompanion &row, const Message &message)
{
    row.status = sendStateText(message.sendState.value_or(SendState::Delivered));
    row.readAt = toDateTime(message.readAt);
    row.deliveredAt = toDateTime(message.deliveredAt);
}

QString attachmentToCacheMap(const MessageAttachment &a)
{
    OrderedObject o;
    o.add(QStringLiteral("id"), a.id)
        .add(QStringLiteral("url"), a.url)
        .add(QStringLiteral("mime_type"), a.mimeType)
        .add(QStringLiteral("is_image"), a.isImage)
        .add(QStringLiteral("is_video"), a.isVideo)
        .add(QStringLiteral("is_audio"), a.isAudio)
        .add(QStringLiteral("is_document"), a.isDocument);
    // A name of nothing but blanks is left out, but a name that is kept is written untrimmed: "
    // a.pdf" keeps its leading space.
    if (a.originalName && !a.originalName->trimmed().isEmpty())
        o.add(QStringLiteral("original_name"), *a.originalName);
    o.add(QStringLiteral("shared_as_document"), a.sharedAsDocument).add(QStringLiteral("is_voicenote"), a.isVoicenote);
    if (a.thumbnailUrl)
        o.add(QStringLiteral("thumbnail_url"), *a.thumbnailUrl);
    if (a.compressionStatus)
        o.add(QStringLiteral("compression_status"), *a.compressionStatus);
    if (a.compressedUrl)
        o.add(QStringLiteral("compressed_url"), *a.compressedUrl);
    if (a.originalSize)
        o.add(QStringLiteral("original_size"), *a.originalSize);
    if (a.compressedSize)
        o.add(QStringLiteral("compressed_size"), *a.compressedSize);
    if (a.compressionLevel)
        o.add(QStringLiteral("compression_level"), *a.compressionLevel);
    return o.text();
}

QString attachmentsJson(const QList<MessageAttachment> &attachments)
{
    QStringList elements;
    for (const MessageAttachment &a : attachments)
        elements.append(attachmentToCacheMap(a));
    return arrayText(elements);
}

QString reactionsJson(const QList<Reaction> &reactions)
{
    QStringList elements;
    // The chain works on a temporary that lives until the end of the statement; text() returns its
    // own string before that.
    for (const Reaction &r : reactions)
        elements.append(OrderedObject().add(QStringLiteral("user_id"), r.userId).add(QStringLiteral("emoji"), r.emoji).text());
    return arrayText(elements);
}

// Writes the fields that have no column of their own, each only when it differs from its default,
// and none at all when every field is at its default. A field added here needs its counterpart in
// readExtras under the same key, or it is lost on load.
std::optional<QString> extrasPayloadForSave(const Message &m)
{
    OrderedObject o;
    if (m.messageType && !m.messageType->isEmpty())
        o.add(QStringLiteral("message_type"), *m.messageType);
    if (m.mentionCount > 0)
        o.add(QStringLiteral("mention_count"), m.mentionCount);
    if (m.referencedStatusId)
        o.add(QStringLiteral("referenced_status_id"), *m.referencedStatusId);
    // storedPart returns finished JSON text, hence addRaw here and for the other parts below.
    if (const auto status = storedPart<StatusRef>(m))
        o.addRaw(QStringLiteral("referenced_status"), *status);
    if (m.referencedGroupId)
        o.add(QStringLiteral("referenced_group_id"), *m.referencedGroupId);
    if (m.referencedGroupMessageId)
        o.add(QStringLiteral("referenced_group_message_id"), *m.referencedGroupMessageId);
    if (const auto group = storedPart<GroupRef>(m))
        o.addRaw(QStringLiteral("referenced_group"), *group);
    if (const auto chain = storedPart<Forward>(m))
        o.addRaw(QStringLiteral("forward_chain"), *chain);
    if (m.editedAt)
        o.add(QStringLiteral("edited_at"), m.editedAt->toIsoString());
    if (m.isViewOnce)
        o.add(QStringLiteral("is_view_once"), true);
    if (m.viewOnceOpened)
        o.add(QStringLiteral("view_once_opened"), true);
    if (m.scheduledAt)
        o.add(QStringLiteral("scheduled_at"), m.scheduledAt->toIsoString());
    if (const auto transfer = storedPart<CoinTransfer>(m))
        o.addRaw(QStringLiteral("veko_transfer_data"), *transfer);
    // An empty reply preview is not worth an entry. The part is looked up directly because
    // storedPart would write it as {}.
    if (const ReplyPreview *reply = m.parts.find<ReplyPreview>(); reply && !reply->isEmpty())
        o.addRaw(QStringLiteral("reply_to"), storedJson(*reply));
    if (o.isEmpty())
        return std::nullopt;
    return o.text();
}

// Poll first, then extras, then the previews in their order. The first two are wrapped in an
// object with a marker key, while a preview is stored bare, so a message with a poll and one
// preview gives an array of 2 elements. None when there is nothing to store.
std::optional<QString> linkPreviewsJsonListForSave(const Message &m)
{
    QStringList elements;
    if (const auto poll = storedPart<Poll>(m))
        elements.append(OrderedObject().add(QStringLiteral("__corvessa_poll"), true).addRaw(QStringLiteral("poll"), *poll).text());
    if (const auto extras = extrasPayloadForSave(m))
        elements.append(OrderedObject().add(QStringLiteral("__corvessa_extras"), true).addRaw(QStringLiteral("extras"), *extras).text());
    for (const LinkPreview &preview : m.parts.all<LinkPreview>())
        elements.append(storedJson(preview));
    if (elements.isEmpty())
        return std::nullopt;
    return arrayText(elements);
}

// Undoes the packing of linkPreviewsJsonListForSave, whatever the order of the elements. If a
// marker occurs twice the later element wins, and elements that are not objects are skipped.
PackedList parseLinkPreviewsJsonField(const std::optional<QString> &text)
{
    PackedList out;
    const auto value = decode(text);
    if (!value || !value->isArray())
        return out;
    for (const QJsonValue &element : value->toArray()) {
        const QJsonObject o = element.toObject();
        // Both the marker and an object as payload are needed. An element with the marker alone
        // falls through to the last branch and is kept as a preview.
        if (element.isObject() && o.value(QStringLiteral("__corvessa_poll")) == QJsonValue(true) && o.value(QStringLiteral("poll")).isObject())
            out.pollData = o.value(QStringLiteral("poll")).toObject();
        else if (element.isObject() && o.value(QStringLiteral("__corvessa_extras")) == QJsonValue(true)
                 && o.value(QStringLiteral("extras")).isObject())
            out.extras = o.value(QStringLiteral("extras")).toObject();
        else if (element.isObject())
            out.previews.append(o);
    }
    return out;
}

// The key, the chat ids and the body are taken from the arguments and not from the message, so the
// caller has to settle them first: a message may lack a client id or its own chat id.
MessagesCompanion toCompanion(const Message &m, const QString &key, std::optional<qint64> conversationId, std::optional<qint64> groupId,
                              const QString &body, const QDateTime &syncedAt)
{
    MessagesCompanion c;
    c.id = m.id;
    c.clientUuid = key;
    c.conversationId = conversationId;
    c.groupId = groupId;
    c.senderId = m.senderId;
    c.senderName = m.sender ? m.sender->name : std::nullopt;
    c.senderAvatarUrl = m.sender ? m.sender->avatarUrl : std::nullopt;
    c.body = body;
    writeTicks(c, m);
    // Converted once and used for both time columns, which therefore start out equal.
    const QDateTime createdAt = forStorage(m.createdAt.dateTime);
    c.createdAt = createdAt;
    c.serverCreatedAt = createdAt;
    c.replyToId = m.replyToId;
    c.forwardedFromId = m.forwardedFromId;
    // An empty list is stored as none and not as []; decodeList reads either one as an empty list.
    c.attachmentsJson = m.attachments.isEmpty() ? std::nullopt : std::optional<QString>(attachmentsJson(m.attachments));
    c.reactionsJson = m.reactions.isEmpty() ? std::nullopt : std::optional<QString>(reactionsJson(m.reactions));
    c.locationDataJson = storedPart<Location>(m);
    c.contactDataJson = storedPart<SharedContact>(m);
    c.callDataJson = storedPart<CallCard>(m);
    c.linkPreviewsJson = linkPreviewsJsonListForSave(m);
    c.isDeleted = m.isDeleted;
    c.deletedForMe = m.deletedForMe;
    c.isSystem = m.isSystem;
    c.systemAction = m.systemAction;
    c.lastSyncedAt = syncedAt;
    return c;
}

// The order of the steps matters in two places: the attachments have to be read before the body,
// and the extras before the message type is completed.
Message storedRowToChatModel(const MessageRow &row)
{
    Message m;
    // Stored addresses were resolved when the message was first read.
    m.attachments = decodeList<MessageAttachment>(row.attachmentsJson,
                                                  [](const QJsonObject &o) { return MessageAttachment::fromJson(o, StorageUrlResolver()); });
    m.reactions = decodeList<Reaction>(row.reactionsJson, &Reaction::fromJson);
    // The stored name decides whether there is a sender: an avatar address without a name is
    // dropped. The phone has no column, so it is empty after a load.
    if (row.senderName)
        m.sender = MessageSender{.name = row.senderName, .phone = std::nullopt, .avatarUrl = row.senderAvatarUrl};
    addStoredPart<Location>(m.parts, decodeObject(row.locationDataJson));
    addStoredPart<SharedContact>(m.parts, decodeObject(row.contactDataJson));
    addStoredPart<CallCard>(m.parts, decodeObject(row.callDataJson));

    const PackedList packed = parseLinkPreviewsJsonField(row.linkPreviewsJson);
    for (const QJsonObject &preview : packed.previews)
        addStoredPart<LinkPreview>(m.parts, preview);
    addStoredPart<Poll>(m.parts, packed.pollData);
    // Most rows hold no extras: their fields keep a new Message's values.
    if (packed.extras)
        readExtras(m, *packed.extras);
    // Has to follow readExtras, which overwrites the type even when the extras hold none. A type
    // that was stored wins over this fallback.
    if (!m.messageType && packed.pollData)
        m.messageType = QStringLiteral("poll");

    // A row without a server id loads with id 0.
    m.id = row.id.value_or(0);
    // The client id of a loaded message is the row's key, also when that key was made from the
    // server id: a row stored as srv_42 loads with the client id srv_42, and saving it again finds
    // the same row.
    m.clientId = row.clientUuid;
    m.conversationId = row.conversationId;
    m.groupId = row.groupId;
    m.senderId = row.senderId;
    // The second argument tells whether the message has attachments, which is why they are decoded
    // at the top.
    m.body = Message::normalizeBody(row.body, !m.attachments.isEmpty());
    m.createdAt = ChatDateTime(row.createdAt);
    m.replyToId = row.replyToId;
    m.forwardedFromId = row.forwardedFromId;
    m.readAt = row.readAt ? std::optional<ChatDateTime>(ChatDateTime(*row.readAt)) : std::nullopt;
    m.deliveredAt = row.deliveredAt ? std::optional<ChatDateTime>(ChatDateTime(*row.deliveredAt)) : std::nullopt;
    m.isDeleted = row.isDeleted;
    m.deletedForMe = row.deletedForMe;
    m.sendState = sendStateFromText(row.status);
    m.isSystem = row.isSystem;
    m.systemAction = row.systemAction;
    return m;
}

} // namespace MessageRowCodec
