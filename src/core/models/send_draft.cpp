/*
 * Turns a draft into JSON and back, and answers two questions about any draft: which files it
 * carries and which text it shows. The text under "kind" ties the two directions together:
 * toJson() writes one per variant alternative and fromJson() branches on it, so both must use the
 * same kind and field names. Optional fields are left out when they have no value, and the shared
 * helpers write and read the reply target and references alike for texts, media and voice notes.
 * Reading checks what a kind cannot do without and gives none otherwise.
 */
#include "core/models/send_draft.h"

#include "core/json/json_reader.h"

#include <QJsonArray>

namespace {

// Joins several lambdas into one visitor. The using line brings each base's call operator into one
// overload set; without it the call would be ambiguous between the bases.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Deduction guide: lets the lambda types be worked out from the braces, since they cannot be
// written by name.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// No value means no key, not a null, so a stored draft holds only the fields it was given.
void putOptional(QJsonObject &json, const QString &key, const std::optional<qint64> &value)
{
    if (value)
        json.insert(key, *value);
}

void putOptional(QJsonObject &json, const QString &key, const std::optional<QString> &value)
{
    if (value)
        json.insert(key, *value);
}

// Shared by the three kinds that can answer something. These keys must match those read by
// referencesOf(), and "reply_to" the one fromJson() reads.
void putAnswer(QJsonObject &json, const std::optional<qint64> &replyTo, const SendReferences &references)
{
    putOptional(json, QStringLiteral("reply_to"), replyTo);
    putOptional(json, QStringLiteral("referenced_status_id"), references.statusId);
    putOptional(json, QStringLiteral("referenced_group_id"), references.groupId);
    putOptional(json, QStringLiteral("referenced_group_message_id"), references.groupMessageId);
    putOptional(json, QStringLiteral("referenced_preview"), references.previewJson);
}

SendReferences referencesOf(const QJsonObject &json)
{
    return {.statusId = Json::intField(json, QStringLiteral("referenced_status_id")),
            .groupId = Json::intField(json, QStringLiteral("referenced_group_id")),
            .groupMessageId = Json::intField(json, QStringLiteral("referenced_group_message_id")),
            .previewJson = Json::stringField(json, QStringLiteral("referenced_preview"))};
}

// Every entry must be a text: a list with anything else was not written by us.
std::optional<QStringList> stringList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &item : value.toArray()) {
        // An empty path names no file, so it spoils the whole list, as a non-text entry does;
        // dropping just that entry would silently send a smaller album.
        if (!item.isString() || item.toString().isEmpty())
            return std::nullopt;
        out.append(item.toString());
    }
    return out;
}

} // namespace

// std::visit picks the lambda by the alternative held, and all of them must return QJsonObject. A
// new alternative in Draft does not compile until it has a lambda here, but nothing forces the
// matching branch in fromJson(). For example, a text "hi" answering message 7 becomes kind "text",
// body "hi", reply_to 7.
QJsonObject SendDraft::toJson(const Draft &draft)
{
    return std::visit(Overloaded{
                          [](const TextDraft &d) {
                              QJsonObject json{{QStringLiteral("kind"), QStringLiteral("text")}, {QStringLiteral("body"), d.body}};
                              putAnswer(json, d.replyTo, d.references);
                              return json;
                          },
                          [](const MediaDraft &d) {
                              QJsonObject json{{QStringLiteral("kind"), QStringLiteral("media")},
                                               {QStringLiteral("files"), QJsonArray::fromStringList(d.files)},
                                               {QStringLiteral("caption"), d.caption},
                                               {QStringLiteral("view_once"), d.viewOnce},
                                               {QStringLiteral("original"), d.original}};
                              putAnswer(json, d.replyTo, d.references);
                              return json;
                          },
                          [](const VoiceDraft &d) {
                              QJsonObject json{{QStringLiteral("kind"), QStringLiteral("voice")}, {QStringLiteral("file"), d.file}};
                              putAnswer(json, d.replyTo, d.references);
                              return json;
                          },
                          [](const PollDraft &d) { return QJsonObject{{QStringLiteral("kind"), QStringLiteral("poll")}, {QStringLiteral("poll"), d.poll}}; },
                          [](const ContactDraft &d) {
                              return QJsonObject{{QStringLiteral("kind"), QStringLiteral("contact")},
                                                 {QStringLiteral("contact_id"), d.contactId},
                                                 {QStringLiteral("name"), d.name}};
                          },
                          [](const LocationDraft &d) {
                              QJsonObject json{{QStringLiteral("kind"), QStringLiteral("location")},
                                               {QStringLiteral("latitude"), d.latitude},
                                               {QStringLiteral("longitude"), d.longitude}};
                              // The coordinates are always written, while address and place name
                              // appear only when known.
                              putOptional(json, QStringLiteral("address"), d.address);
                              putOptional(json, QStringLiteral("place_name"), d.placeName);
                              return json;
                          },
                          [](const ForwardDraft &d) {
                              return QJsonObject{{QStringLiteral("kind"), QStringLiteral("forward")},
                                                 {QStringLiteral("message_id"), d.messageId},
                                                 {QStringLiteral("body"), d.body}};
                          },
                      },
                      draft);
}

std::optional<Draft> SendDraft::fromJson(const QJsonObject &json)
{
    // A missing or non-text kind becomes an empty string, matches no branch and ends at the final
    // return.
    const QString kind = json.value(QStringLiteral("kind")).toString();
    const std::optional<qint64> replyTo = Json::intField(json, QStringLiteral("reply_to"));
    if (kind == u"text") {
        // Only the type is checked: an empty body is accepted, a missing one is not.
        if (!json.value(QStringLiteral("body")).isString())
            return std::nullopt;
        return TextDraft{json.value(QStringLiteral("body")).toString(), replyTo, referencesOf(json)};
    }
    if (kind == u"media") {
        const std::optional<QStringList> files = stringList(json.value(QStringLiteral("files")));
        // Tells a bad list from an empty one, but refuses both: a media draft needs at least one
        // file.
        if (!files || files->isEmpty())
            return std::nullopt;
        // The values are positional and must follow the member order of MediaDraft. Caption and
        // flags are not required: when missing they read as an empty text and false.
        return MediaDraft{*files, json.value(QStringLiteral("caption")).toString(), replyTo, referencesOf(json),
                          json.value(QStringLiteral("view_once")).toBool(), json.value(QStringLiteral("original")).toBool()};
    }
    if (kind == u"voice") {
        const QString file = json.value(QStringLiteral("file")).toString();
        if (file.isEmpty())
            return std::nullopt;
        return VoiceDraft{file, replyTo, referencesOf(json)};
    }
    if (kind == u"poll") {
        if (!json.value(QStringLiteral("poll")).isObject())
            return std::nullopt;
        return PollDraft{json.value(QStringLiteral("poll")).toObject()};
    }
    if (kind == u"contact") {
        // The id is required, the name is not: a card without one reads back with an empty name.
        const std::optional<qint64> contact = Json::intField(json, QStringLiteral("contact_id"));
        if (!contact)
            return std::nullopt;
        return ContactDraft{*contact, json.value(QStringLiteral("name")).toString()};
    }
    if (kind == u"location") {
        const QJsonValue latitude = json.value(QStringLiteral("latitude"));
        const QJsonValue longitude = json.value(QStringLiteral("longitude"));
        if (!latitude.isDouble() || !longitude.isDouble())
            return std::nullopt;
        return LocationDraft{latitude.toDouble(), longitude.toDouble(), Json::stringField(json, QStringLiteral("address")),
                             Json::stringField(json, QStringLiteral("place_name"))};
    }
    if (kind == u"forward") {
        const std::optional<qint64> message = Json::intField(json, QStringLiteral("message_id"));
        // An id of zero or less is refused, since 0 is what a ForwardDraft holds before it is
        // given a message.
        if (!message || *message <= 0)
            return std::nullopt;
        return ForwardDraft{*message, json.value(QStringLiteral("body")).toString()};
    }
    return std::nullopt;
}

// get_if gives a null pointer when the draft holds another alternative, so the checks fall through
// to an empty list for kinds without files. A voice note gives a list of one.
QStringList SendDraft::files(const Draft &draft)
{
    if (const auto *media = std::get_if<MediaDraft>(&draft))
        return media->files;
    if (const auto *voice = std::get_if<VoiceDraft>(&draft))
        return {voice->file};
    return {};
}

// Voice notes, polls, contacts and locations have no text here and give an empty string, even when
// they carry a name or address.
QString SendDraft::text(const Draft &draft)
{
    if (const auto *text = std::get_if<TextDraft>(&draft))
        return text->body;
    if (const auto *media = std::get_if<MediaDraft>(&draft))
        return media->caption;
    if (const auto *forward = std::get_if<ForwardDraft>(&draft))
        return forward->body;
    return {};
}
