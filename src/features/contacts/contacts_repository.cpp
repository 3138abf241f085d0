/*
 * Turns the replies of the contact endpoints into contacts, profiles and groups, and finds a given
 * person in the directory. The request methods await the API, read the body through shared helpers
 * and rethrow failures under the operation's prefix. The person lookups build on these: they try
 * the profile first and end with a bounded scan of the pages, taking a failed step as a miss. As
 * the repository may be destroyed during a request, code after an await uses local copies or
 * checks a QPointer before touching members again.
 */
#include "features/contacts/contacts_repository.h"

#include "core/api/api_exception.h"
#include "core/api/api_service.h"
#include "core/json/json_reader.h"
#include "core/json/list_rows.h"
#include "utils/phone_matcher.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace {

// The operation's prefix and the text of what went wrong inside it.
[[noreturn]] void rethrowAsContactsFailure(const QString &prefix)
{
    // Works only when called from a catch block, where std::current_exception() still holds the
    // failure being handled.
    throw ContactsException(prefix + describeException(std::current_exception()));
}

QJsonArray ensureContactsList(const QJsonValue &value)
{
    // Accepts a bare array or an object with an array under "data". A missing or null value counts
    // as an empty list, but an object without such an array is an error.
    if (value.isArray())
        return value.toArray();
    if (value.isObject() && value.toObject().value(QStringLiteral("data")).isArray())
        return value.toObject().value(QStringLiteral("data")).toArray();
    if (value.isUndefined() || value.isNull())
        return {};
    throw ContactsException(QStringLiteral("Unexpected contacts payload: not a list"));
}

QJsonObject ensureContactItem(const QJsonValue &value)
{
    if (!value.isObject())
        throw ContactsException(QStringLiteral("Unexpected item payload: not an object"));
    return value.toObject();
}

// The person is the entry's user, or their number matches the entry's loosely.
bool entryIsPerson(const VaskContact &entry, const std::optional<QString> &phone, const std::optional<qint64> &userId)
{
    // An entry with no user never equals a set `userId`. A differing id does not rule the entry
    // out, because the phone is still compared below.
    if (userId && *userId >= 1 && entry.contactUserId == userId)
        return true;
    return phone && !phone->trimmed().isEmpty() && PhoneMatcher::matchesLoose(entry.phone.value_or(QString()), *phone);
}

QueryParameters contactsPageQuery(int page, int perPage)
{
    return {{QStringLiteral("page"), QString::number(page)}, {QStringLiteral("per_page"), QString::number(perPage)}};
}

QueryParameters contactsSearchQuery(const QString &key)
{
    return {{QStringLiteral("search"), key}, {QStringLiteral("per_page"), QString::number(ContactsRepository::kSearchPageSize)}};
}

} // namespace

UserProfileRecord ContactsRepository::readProfile(const QJsonValue &body, const StorageUrlResolver &urls)
{
    if (!body.isObject())
        throw ContactsException(QStringLiteral("Unexpected profile response"));
    const QJsonObject map = body.toObject();
    QJsonValue userValue = map.value(QStringLiteral("user"));
    // "user" has precedence; "data" is read only when "user" is not present.
    if (!Json::present(map, QStringLiteral("user")))
        userValue = map.value(QStringLiteral("data"));
    if (!userValue.isObject())
        throw ContactsException(QStringLiteral("Profile missing user payload"));
    const QJsonObject userMap = userValue.toObject();
    UserProfileRecord record;
    record.user = User::fromJson(userMap, urls);
    // The flag may sit on the user or beside it; either one is enough.
    record.isContact = Json::isTrue(userMap.value(QStringLiteral("is_contact"))) || Json::isTrue(map.value(QStringLiteral("is_contact")));
    if (const std::optional<QString> username = Json::asText(userMap.value(QStringLiteral("username"))); username && !username->trimmed().isEmpty())
        record.username = username->trimmed();
    if (const QJsonValue entryValue = userMap.value(QStringLiteral("contact_data")); entryValue.isObject()) {
        const QJsonObject entry = entryValue.toObject();
        // Without an id of at least 1 there is no saved entry to refer to, so `vaskContact` stays
        // unset even if `isContact` is true.
        if (const std::optional<qint64> id = VaskContact::parseInt(entry.value(QStringLiteral("id"))); id && *id >= 1) {
            VaskContact contact;
            contact.id = *id;
            // The entry's own name and phone come first, with the profile's values filling the
            // gaps; the avatar is taken from the profile alone.
            contact.displayName = Json::asText(entry.value(QStringLiteral("display_name"))).value_or(record.user.name);
            contact.phone = Json::asText(entry.value(QStringLiteral("phone")));
            if (!contact.phone)
                contact.phone = record.user.phone;
            contact.avatarUrl = record.user.avatarUrl;
            contact.isRegistered = true;
            // An id below 1 is left out, in line with `entryIsPerson`, which ignores such ids.
            if (record.user.id >= 1)
                contact.contactUserId = record.user.id;
            contact.note = Json::asText(entry.value(QStringLiteral("note")));
            record.vaskContact = contact;
        }
    }
    return record;
}

ContactsPage ContactsRepository::readContactsPage(const QJsonValue &body, int perPage, const StorageUrlResolver &urls)
{
    // Stays null when the body is neither an array nor an object with "data"; `ensureContactsList`
    // then yields an empty page instead of a failure.
    QJsonValue list;
    if (body.isObject() && Json::present(body.toObject(), QStringLiteral("data")))
        list = body.toObject().value(QStringLiteral("data"));
    else if (body.isArray())
        list = body;
    ContactsPage page;
    page.data = ListRows::read<VaskContact>(ensureContactsList(list), QStringLiteral("contacts"),
                                            [&urls](const QJsonObject &row) { return VaskContact::fromJson(row, urls); });
    // A body without "meta" is described as the single page there is: 30 rows give a current and
    // last page of 1 and a total of 30. `perPage` serves only this case.
    if (body.isObject() && Json::present(body.toObject(), QStringLiteral("meta")))
        page.meta = body.toObject().value(QStringLiteral("meta")).toObject();
    else
        page.meta = QJsonObject{{QStringLiteral("current_page"), 1}, {QStringLiteral("last_page"), 1}, {QStringLiteral("per_page"), perPage},
                                {QStringLiteral("total"), page.data.size()}};
    return page;
}

QCoro::Task<QList<VaskContact>> ContactsRepository::listContacts(int page, int perPage)
{
    // Failures arrive here already prefixed by `listContactsPaginated`, so they pass through
    // unchanged.
    const ContactsPage contacts = co_await listContactsPaginated(page, perPage);
    co_return contacts.data;
}

QCoro::Task<ContactsPage> ContactsRepository::listContactsPaginated(int page, int perPage)
{
    // Copied before the await, so reading the reply does not need the repository to be alive.
    const StorageUrlResolver urls = _urls;
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/contacts"), contactsPageQuery(page, perPage));
        co_return readContactsPage(response.data, perPage, urls);
    } catch (...) {
        // The try also covers reading the body, so a malformed reply gets the same prefix as a
        // failed request.
        rethrowAsContactsFailure(QStringLiteral("Failed to fetch contacts: "));
    }
}

QCoro::Task<UserProfileRecord> ContactsRepository::getUserProfile(qint64 userId)
{
    const StorageUrlResolver urls = _urls;
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/contacts/user/%1/profile").arg(userId));
        co_return readProfile(response.data, urls);
    } catch (...) {
        rethrowAsContactsFailure(QStringLiteral("Failed to load user profile: "));
    }
}

// The strings are taken by value because a coroutine keeps its parameters in its frame; references
// could dangle once it is suspended.
QCoro::Task<VaskContact> ContactsRepository::saveContact(QString displayName, QString phone, std::optional<qint64> contactUserId)
{
    const StorageUrlResolver urls = _urls;
    try {
        const ApiResponse response = co_await _api.createContact(contactUserId, displayName, phone);
        QJsonValue contact = response.data;
        // The saved entry may come wrapped in "data" or as the body itself.
        if (contact.isObject() && Json::present(contact.toObject(), QStringLiteral("data")))
            contact = contact.toObject().value(QStringLiteral("data"));
        co_return VaskContact::fromJson(ensureContactItem(contact), urls);
    } catch (const ApiException &failure) {
        // HTTP 409 means a conflict and gets its own exception type, so callers can tell it from
        // other failures. Thrown inside a handler, it is not caught by the catch (...) next to it
        // and leaves without the prefix.
        if (failure.status() == 409)
            throw ContactAlreadyExistsException();
        rethrowAsContactsFailure(QStringLiteral("Failed to save contact: "));
    } catch (...) {
        rethrowAsContactsFailure(QStringLiteral("Failed to save contact: "));
    }
}

QCoro::Task<> ContactsRepository::updateContact(qint64 contactId, std::optional<QString> displayName, std::optional<QString> note,
                                                std::optional<QString> phone)
{
    try {
        // The reply is not read: returning without an exception is the only sign of success.
        co_await _api.updateContact(contactId, displayName, note, phone);
    } catch (...) {
        rethrowAsContactsFailure(QStringLiteral("Failed to update contact: "));
    }
}

QCoro::Task<QList<QJsonObject>> ContactsRepository::resolvePhones(QStringList phones)
{
    try {
        const ApiResponse response = co_await _api.resolveContacts(phones);
        QList<QJsonObject> users;
        for (const QJsonValue &entry : ensureContactsList(response.data))
            users.append(ensureContactItem(entry));
        co_return users;
    } catch (...) {
        rethrowAsContactsFailure(QStringLiteral("Failed to resolve phones: "));
    }
}

QCoro::Task<QList<GroupSummary>> ContactsRepository::getCommonGroups(qint64 userId)
{
    // An id below 1 gets an empty list without a request.
    if (userId < 1)
        co_return {};
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/users/%1/common-groups").arg(userId));
        QJsonValue list = response.data;
        // An object without "data" turns into an undefined value here, which the array check below
        // answers with an empty list.
        if (list.isObject())
            list = list.toObject().value(QStringLiteral("data"));
        if (!list.isArray())
            co_return {};
        QList<GroupSummary> groups;
        for (const QJsonValue &entry : list.toArray()) {
            if (!entry.isObject())
                continue;
            // The inner try confines an unreadable group to its own row. Without it the outer
            // catch would turn one bad row into a failure of the whole list.
            try {
                groups.append(GroupSummary::fromJson(entry.toObject()));
            } catch (const CorvessaException &unreadable) {
                ListRows::logSkipped(QStringLiteral("common groups"), unreadable.message());
            }
        }
        co_return groups;
    } catch (...) {
        rethrowAsContactsFailure(QStringLiteral("Failed to load common groups: "));
    }
}

// Reads the directory page by page, one request at a time, and stops at the first entry that is
// the person. A failed page ends the scan as "not found", so an empty result does not prove that
// the entry is absent.
QCoro::Task<std::optional<VaskContact>> ContactsRepository::scanPages(int pages, std::optional<QString> phone, std::optional<qint64> userId)
{
    const QPointer<ContactsRepository> self(this);
    for (int page = 1; page <= pages; ++page) {
        // `listContacts` is called on this object again for each page, so its survival is checked
        // after the previous page's await.
        if (!self)
            co_return std::nullopt;
        QList<VaskContact> contacts;
        try {
            contacts = co_await listContacts(page, kScanPageSize);
        } catch (const CorvessaException &) {
            co_return std::nullopt;
        }
        for (const VaskContact &contact : std::as_const(contacts))
            if (entryIsPerson(contact, phone, userId))
                co_return contact;
        // A page that is not full is the last, which spares the remaining requests.
        if (contacts.size() < kScanPageSize)
            break;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ContactsRepository::isUserInContacts(std::optional<QString> phone, std::optional<qint64> userId)
{
    const QPointer<ContactsRepository> self(this);
    if (userId && *userId >= 1) {
        try {
            const UserProfileRecord profile = co_await getUserProfile(*userId);
            // Either sign will do here, since the caller needs only a yes or no and not the entry.
            if (profile.isContact || profile.vaskContact)
                co_return true;
        } catch (const CorvessaException &) {
            // The pages may still hold the person.
        }
    }
    if (!self)
        co_return false;
    // Reached when there is no usable id, the profile failed or it showed no contact. False
    // therefore means the person was not found within the scanned pages.
    co_return (co_await scanPages(kMembershipScanPages, phone, userId)).has_value();
}

QCoro::Task<std::optional<VaskContact>> ContactsRepository::getVaskContactForUser(std::optional<QString> phone, std::optional<qint64> userId)
{
    const QPointer<ContactsRepository> self(this);
    const StorageUrlResolver urls = _urls;
    if (userId && *userId >= 1) {
        try {
            const UserProfileRecord profile = co_await getUserProfile(*userId);
            // `isContact` alone is not enough here: the entry itself is wanted, so without one the
            // searches go on.
            if (profile.vaskContact)
                co_return profile.vaskContact;
        } catch (const CorvessaException &) {
            // The searches may still find the entry.
        }
    }
    if (phone && !phone->trimmed().isEmpty()) {
        // The keys run from the number as given, through its login form, to the matcher's
        // candidates, and the first key that finds the person wins. Empty and repeated keys are
        // dropped, so a number equal to its login form is searched once.
        QStringList keys{phone->trimmed()};
        keys.append(PhoneMatcher::normalizeGhanaLoginPhone(*phone));
        keys.append(PhoneMatcher::candidates(*phone));
        keys.removeAll(QString());
        keys.removeDuplicates();
        for (const QString &key : std::as_const(keys)) {
            // `_api` belongs to the repository, which may have gone while the profile or the
            // previous key was awaited.
            if (!self)
                co_return std::nullopt;
            try {
                const ApiResponse response = co_await _api.get(QStringLiteral("/contacts"), contactsSearchQuery(key));
                const ContactsPage found = readContactsPage(response.data, kSearchPageSize, urls);
                // A search hit is not taken as the person by itself; each row must still match by
                // user id or phone.
                for (const VaskContact &contact : found.data)
                    if (entryIsPerson(contact, phone, userId))
                        co_return contact;
            } catch (const CorvessaException &) {
                // The next key may still find the entry.
            }
        }
    }
    if (!self)
        co_return std::nullopt;
    // The last resort, also for a person known only by user id, whom the phone searches cannot
    // cover.
    co_return co_await scanPages(kEntryScanPages, phone, userId);
}

QList<VaskContact> ContactsRepository::filterRegistered(const QList<VaskContact> &contacts)
{
    QList<VaskContact> registered;
    // Copies the entries in their given order and leaves the input as it is.
    std::copy_if(contacts.begin(), contacts.end(), std::back_inserter(registered), [](const VaskContact &c) { return c.isRegistered; });
    return registered;
}
