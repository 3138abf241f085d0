#pragma once

#include "core/providers/provider_container.h"
#include "features/broadcast_lists/broadcast_contact_directory.h"

class ContactsRepository;

// The contact directory of the contacts feature as the broadcast recipient picker pages it.
// `contacts` must outlive it. UI thread only.
class ContactsBroadcastDirectory final : public BroadcastContactDirectory {
public:
    explicit ContactsBroadcastDirectory(ContactsRepository &contacts) : _contacts(contacts) {}

    QCoro::Task<QList<BroadcastContact>> listContacts(int page, int perPage) override;
    QList<BroadcastContact> filterRegistered(const QList<BroadcastContact> &contacts) const override;

private:
    ContactsRepository &_contacts;
};

extern const Provider<BroadcastContactDirectory> broadcastContactDirectoryProvider;
