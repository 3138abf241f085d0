#include "app/composition/contacts_share_directory.h"

#include "core/async/exceptions.h"
#include "core/json/json_reader.h"
#include "features/contacts/contacts_repository.h"
#include "features/contacts/share_contact_search.h"

namespace {

// A page's "current_page" or "last_page": the page asked for when missing; a value that is not
// an integer fails the page.
int metaPage(const QJsonObject &meta, const QString &key, int requested)
{
    if (!Json::present(meta, key))
        return requested;
    if (!Json::isInteger(meta.value(key)))
        throw CorvessaException(QStringLiteral("Unexpected contacts meta: ") + key);
    return meta.value(key).toInt();
}

ShareableContact shareable(const VaskContact &contact)
{
    return {contact.id, ShareContactSearch::displayName(contact), ShareContactSearch::phone(contact), contact.avatarUrl};
}

// The directory entry a listed person came from, as far as the search rules read it: a name that
// is never blank and a trimmed number give back the same name and number.
VaskContact entryOf(const ShareableContact &contact)
{
    VaskContact entry;
    entry.id = contact.id;
    entry.displayName = contact.name;
    entry.phone = contact.phone;
    entry.avatarUrl = contact.avatarUrl;
    return entry;
}

QList<VaskContact> entriesOf(const QList<ShareableContact> &contacts)
{
    QList<VaskContact> entries;
    entries.reserve(contacts.size());
    for (const ShareableContact &contact : contacts)
        entries.append(entryOf(contact));
    return entries;
}

QList<ShareableContact> shareableOf(const QList<VaskContact> &entries)
{
    QList<ShareableContact> contacts;
    contacts.reserve(entries.size());
    for (const VaskContact &entry : entries)
        contacts.append(shareable(entry));
    return contacts;
}

} // namespace

QCoro::Task<ShareableContactsPage> ContactsShareDirectory::page(int number, int perPage)
{
    const ContactsPage answer = co_await _contacts.listContactsPaginated(number, perPage);
    co_return ShareableContactsPage{shareableOf(answer.data), metaPage(answer.meta, QStringLiteral("current_page"), number),
                                    metaPage(answer.meta, QStringLiteral("last_page"), number)};
}

void ContactsShareDirectory::sortByName(QList<ShareableContact> &contacts) const
{
    QList<VaskContact> entries = entriesOf(contacts);
    ShareContactSearch::sortByName(entries);
    contacts = shareableOf(entries);
}

QList<ShareableContact> ContactsShareDirectory::filter(const QList<ShareableContact> &contacts, const QString &query) const
{
    return shareableOf(ShareContactSearch::filter(entriesOf(contacts), query));
}
