/*
 * Reads a contact from the service's JSON, trying several keys for most values and falling back to
 * the nested user object where the entry itself lacks one. That object is read first because the
 * user id, the registered flag and the avatar all depend on it.
 */
#include "features/contacts/vask_contact.h"

#include "core/json/json_reader.h"
#include "utils/storage_url.h"

namespace {

std::optional<QString> presentText(const QJsonObject &json, const QString &key)
{
    return Json::present(json, key) ? Json::asText(json.value(key)) : std::nullopt;
}

} // namespace

std::optional<qint64> VaskContact::parseInt(const QJsonValue &value)
{
    return Json::lenientInt(value);
}

VaskContact VaskContact::fromJson(const QJsonObject &json, const StorageUrlResolver &urls)
{
    VaskContact contact;
    if (const QJsonValue user = json.value(QStringLiteral("contact_user")); user.isObject())
        contact.contactUser = user.toObject();
    contact.contactUserId = parseInt(json.value(QStringLiteral("contact_user_id")));
    if (!contact.contactUserId)
        contact.contactUserId = parseInt(json.value(QStringLiteral("user_id")));
    // Last resort, after both keys of the entry itself: the id inside the nested user object.
    if (!contact.contactUserId && contact.contactUser)
        contact.contactUserId = parseInt(contact.contactUser->value(QStringLiteral("id")));
    // Either a user id or a user object is proof enough, even when "is_registered" is missing or
    // false.
    contact.isRegistered = contact.contactUserId || contact.contactUser || Json::isTrue(json.value(QStringLiteral("is_registered")));
    contact.note = presentText(json, QStringLiteral("note"));
    if (!contact.note && json.value(QStringLiteral("extra")).isObject())
        contact.note = presentText(json.value(QStringLiteral("extra")).toObject(), QStringLiteral("note"));
    // An unreadable id becomes 0, which real entries do not use.
    contact.id = parseInt(json.value(QStringLiteral("id"))).value_or(0);
    // The order is the priority: the first key present wins and the rest are not read.
    for (const QString &key : {QStringLiteral("display_name"), QStringLiteral("name"), QStringLiteral("user_name")})
        if (const std::optional<QString> name = presentText(json, key)) {
            contact.displayName = *name;
            break;
        }
    contact.phone = presentText(json, QStringLiteral("phone"));
    if (!contact.phone)
        contact.phone = presentText(json, QStringLiteral("user_phone"));
    std::optional<QString> avatar = presentText(json, QStringLiteral("avatar_url"));
    if (!avatar && contact.contactUser)
        avatar = presentText(*contact.contactUser, QStringLiteral("avatar_url"));
    contact.avatarUrl = urls.resolve(avatar);
    return contact;
}
