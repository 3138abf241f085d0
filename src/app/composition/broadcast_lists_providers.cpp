/*
 * Supplies the broadcast feature with its recipients and its lists. Recipients come from the
 * contacts repository, converted to the picker's own type; lists come over the REST service into
 * cells, one cell for the overview and a keyed set for single lists. Both kinds of cell register
 * with the account scope as they are built, so a change of account invalidates their providers.
 */
#include "app/composition/broadcast_lists_providers.h"

#include "core/api/api_service.h"
#include "core/providers/core_providers.h"
#include "core/session/account_scope.h"
#include "features/broadcast_lists/broadcast_providers.h"
#include "features/broadcast_lists/broadcast_repository.h"
#include "features/contacts/contacts_repository.h"

namespace {

// A value of the signed-in account, dropped at every change of account before the next one is
// used, so one account's lists never show to another.
template <typename T>
void closeWithAccount(ProviderContainer &c, T *value, const Provider<T> &provider)
{
    // The closer keeps a reference to the provider, so the provider must outlive the registration;
    // the callers pass namespace-scope constants.
    c.read(accountScopeProvider).addCloser(value, [&c, &provider]() -> QCoro::Task<> {
        c.invalidate(provider);
        co_return;
    });
}

} // namespace

// The directory's failures already read "ContactsException: <action>: <cause>", as the picker shows them.
QCoro::Task<QList<BroadcastContact>> ContactsBroadcastDirectory::listContacts(int page, int perPage)
{
    const QList<VaskContact> entries = co_await _contacts.listContacts(page, perPage);
    QList<BroadcastContact> contacts;
    contacts.reserve(entries.size());
    // The braces fill BroadcastContact by position, so the order here must follow the order of its
    // members.
    for (const VaskContact &entry : entries)
        contacts.append({entry.id, entry.displayName, entry.phone, entry.avatarUrl, entry.isRegistered, entry.contactUserId});
    co_return contacts;
}

QList<BroadcastContact> ContactsBroadcastDirectory::filterRegistered(const QList<BroadcastContact> &contacts) const
{
    // Looks at the given list alone and keeps its order: a page of 50 with 12 registered gives 12,
    // so a short result does not mean the last page was reached.
    QList<BroadcastContact> registered;
    for (const BroadcastContact &contact : contacts)
        if (contact.isRegistered)
            registered.append(contact);
    return registered;
}

const Provider<BroadcastContactDirectory> broadcastContactDirectoryProvider(
    "broadcastContactDirectoryProvider",
    [](ProviderContainer &c) -> std::unique_ptr<BroadcastContactDirectory> { return std::make_unique<ContactsBroadcastDirectory>(c.read(contactsRepositoryProvider)); });

const Provider<BroadcastRepository> broadcastRepositoryProvider("broadcastRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<BroadcastRepository>(c.read(apiServiceProvider));
});

const Provider<BroadcastListsCell> broadcastListsProvider("broadcastListsProvider", [](ProviderContainer &c) {
    // The loader looks the repository up on each run instead of holding on to one.
    auto cell = std::make_unique<BroadcastListsCell>([&c] { return c.read(broadcastRepositoryProvider).getBroadcastLists(); });
    closeWithAccount(c, cell.get(), broadcastListsProvider);
    return cell;
});

const Provider<BroadcastListCells> broadcastListProvider("broadcastListProvider", [](ProviderContainer &c) {
    // One closer covers the whole set, so a change of account drops the cells of every list id
    // together.
    auto cells = std::make_unique<BroadcastListCells>([&c](qint64 listId) { return c.read(broadcastRepositoryProvider).getBroadcastList(listId); });
    closeWithAccount(c, cells.get(), broadcastListProvider);
    return cells;
});
