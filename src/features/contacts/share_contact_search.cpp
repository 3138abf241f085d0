/*
 * Gives sorting and searching the same fallbacks for a contact's name and phone, so a contact is
 * ordered and found by the text these helpers return for it.
 */
#include "features/contacts/share_contact_search.h"

#include "utils/phone_matcher.h"

#include <algorithm>

namespace {

std::optional<QString> nonBlankText(const std::optional<QJsonObject> &user, const QString &key)
{
    if (!user)
        return std::nullopt;
    // A missing key gives an undefined value, which fails isString() just as a number or null
    // does, so each of these counts as blank.
    const QJsonValue value = user->value(key);
    if (!value.isString() || value.toString().trimmed().isEmpty())
        return std::nullopt;
    return value.toString().trimmed();
}

} // namespace

namespace ShareContactSearch {

QString displayName(const VaskContact &contact)
{
    if (const QString name = contact.displayName.trimmed(); !name.isEmpty())
        return name;
    if (const std::optional<QString> name = nonBlankText(contact.contactUser, QStringLiteral("name")))
        return *name;
    if (contact.phone && !contact.phone->trimmed().isEmpty())
        return contact.phone->trimmed();
    return QStringLiteral("Unknown");
}

std::optional<QString> phone(const VaskContact &contact)
{
    if (const std::optional<QString> number = nonBlankText(contact.contactUser, QStringLiteral("phone")))
        return number;
    // A blank number of the contact's own comes back as an empty string rather than none; filter()
    // treats the two alike.
    if (contact.phone)
        return contact.phone->trimmed();
    return std::nullopt;
}

void sortByName(QList<VaskContact> &contacts)
{
    // The names are worked out again for each comparison, and contacts whose names differ only in
    // case keep their incoming order.
    std::stable_sort(contacts.begin(), contacts.end(), [](const VaskContact &a, const VaskContact &b) {
        return displayName(a).toLower() < displayName(b).toLower();
    });
}

QList<VaskContact> filter(const QList<VaskContact> &contacts, const QString &query)
{
    if (query.isEmpty())
        return contacts;
    const QString digits = PhoneMatcher::normalize(query);
    QList<VaskContact> shown;
    for (const VaskContact &contact : contacts) {
        const QString number = phone(contact).value_or(QString());
        // Every string contains the empty string, so without the isEmpty() test a query that
        // normalizes to nothing would match all contacts instead of being looked up in names.
        const bool match = !digits.isEmpty() ? PhoneMatcher::normalize(number).contains(digits)
                                             : displayName(contact).toLower().contains(query) || number.toLower().contains(query);
        if (match)
            shown.append(contact);
    }
    return shown;
}

} // namespace ShareContactSearch
