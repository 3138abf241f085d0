#pragma once

#include "features/chats/ui/share_contact/share_contact_directory.h"

class ContactsRepository;

// The contact directory of the contacts feature as the share-contact picker reads it: its pages,
// its names and numbers, and its search rules. `contacts` must outlive it. UI thread only.
class ContactsShareDirectory final : public ShareContactDirectory {
public:
    explicit ContactsShareDirectory(ContactsRepository &contacts) : _contacts(contacts) {}

    // A page whose "current_page" or "last_page" is not an integer fails; a missing one is the
    // page asked for.
    QCoro::Task<ShareableContactsPage> page(int number, int perPage) override;
    void sortByName(QList<ShareableContact> &contacts) const override;
    QList<ShareableContact> filter(const QList<ShareableContact> &contacts, const QString &query) const override;

private:
    ContactsRepository &_contacts;
};
