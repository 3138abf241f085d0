#pragma once

#include "core/async/exceptions.h"
#include "core/models/user.h"
#include "core/providers/provider_container.h"
#include "features/contacts/vask_contact.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <optional>

class ApiService;

// Another user's profile as the contacts service tells it: the user, whether they are in the
// signed-in user's contacts (the flag, or an entry of the contact directory) and their username.
struct UserProfileRecord {
    User user;
    bool isContact = false;
    std::optional<qint64> contactEntryId; // the directory entry, when there is one
    std::optional<QString> username;
};

// A contact was saved with a phone number the user's contacts already hold (HTTP 409).
class ContactAlreadyExistsException : public CorvessaException {
public:
    ContactAlreadyExistsException() : CorvessaException(QStringLiteral("Contact with this phone number already exists")) {}
};

// One page of the contact directory: its entries (id >= 1, in the service's order) and the
// service's "meta" ({"current_page", "last_page", "per_page", "total"}), or for an answer
// without one {current_page 1, last_page 1, per_page the size asked, total the count}.
struct ContactsPage {
    QList<VaskContact> data;
    QJsonObject meta;
};

// The contacts operations over the REST client. Failures are CorvessaExceptions "Failed to
// <action>: <cause>". UI thread only; the client must outlive the repository.
class ContactsRepository {
public:
    // `urls` resolves the avatar addresses of the people it reads.
    ContactsRepository(ApiService &api, StorageUrlResolver urls) : _api(api), _urls(urls) {}

    // GET /contacts?page=&per_page=. Fails with "Failed to fetch contacts: " and the cause.
    [[nodiscard]] QCoro::Task<ContactsPage> listContactsPaginated(int page, int perPage);
    // The page in an answer's body (a bare list, {"data": list} or {"data": {"data": list}});
    // items that are not objects or whose id is below 1 are skipped. Throws CorvessaException
    // "Unexpected contacts payload: not a list".
    [[nodiscard]] static ContactsPage readContactsPage(const QJsonValue &body, int perPage, const StorageUrlResolver &urls);

    // GET /contacts/user/{id}/profile.
    [[nodiscard]] QCoro::Task<UserProfileRecord> getUserProfile(qint64 userId);

    // POST /contacts: saves the user under `displayName`; completes with the created contact as
    // the service answered it. Throws ContactAlreadyExistsException for HTTP 409.
    [[nodiscard]] QCoro::Task<QJsonObject> saveContact(qint64 contactUserId, QString displayName, QString phone);

    // The profile in an answer's body: the user under "user", else "data". Throws
    // CorvessaException "Unexpected profile response" / "Profile missing user payload".
    [[nodiscard]] static UserProfileRecord readProfile(const QJsonValue &body, const StorageUrlResolver &urls);

private:
    ApiService &_api;
    StorageUrlResolver _urls;
};

extern const Provider<ContactsRepository> contactsRepositoryProvider;
