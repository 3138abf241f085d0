#pragma once

#include "core/async/exceptions.h"
#include "core/models/group_summary.h"
#include "core/models/user.h"
#include "core/providers/provider_container.h"
#include "features/contacts/vask_contact.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>

class ApiService;

// A failure of the contact directory: its text reads "ContactsException: " and the message,
// which for an operation is "Failed to <action>: " and the cause.
class ContactsException : public CorvessaException {
public:
    explicit ContactsException(const QString &message) : CorvessaException(QStringLiteral("ContactsException: ") + message), _bare(message) {}
    // The message without the type's prefix.
    [[nodiscard]] const QString &bareMessage() const { return _bare; }

private:
    QString _bare;
};

// A contact was saved with a phone number the user's contacts already hold (HTTP 409). Not a
// ContactsException: callers tell the two apart by type.
class ContactAlreadyExistsException : public CorvessaException {
public:
    ContactAlreadyExistsException() : CorvessaException(QStringLiteral("Contact with this phone number already exists")) {}
};

// Another user's profile as the contacts service tells it: the user, whether they are in the
// signed-in user's contacts, their directory entry when there is one, and their username.
struct UserProfileRecord {
    std::optional<VaskContact> vaskContact;
    bool isContact = false;
    User user;
    std::optional<QString> username;
};

// One page of the contact directory: its entries (id >= 1, in the service's order) and the
// service's "meta" ({"current_page", "last_page", "per_page", "total"}), or for an answer
// without one {current_page 1, last_page 1, per_page the size asked, total the count}.
struct ContactsPage {
    QList<VaskContact> data;
    QJsonObject meta;
};

// The contact directory over the REST client; keeps no state of its own. Every failure of an
// operation is a ContactsException "Failed to <action>: <cause>", except a 409 to a save
// (ContactAlreadyExistsException); the two lookups never fail. UI thread only; the client must
// outlive the repository. A lookup still running when the repository goes ends with "not found"
// without touching it again.
class ContactsRepository : public QObject {
    Q_OBJECT
public:
    // `urls` resolves the avatar addresses of the people it reads.
    ContactsRepository(ApiService &api, StorageUrlResolver urls) : _api(api), _urls(urls) {}

    // GET /contacts?page=&per_page=: the entries of one page.
    [[nodiscard]] QCoro::Task<QList<VaskContact>> listContacts(int page = 1, int perPage = 50);
    // The same page with its "meta".
    [[nodiscard]] QCoro::Task<ContactsPage> listContactsPaginated(int page, int perPage);
    // The page in an answer's body (a bare list, {"data": list} or {"data": {"data": list}});
    // items that are not objects or whose id is below 1 are skipped. Throws ContactsException
    // "Unexpected contacts payload: not a list".
    [[nodiscard]] static ContactsPage readContactsPage(const QJsonValue &body, int perPage, const StorageUrlResolver &urls);

    // POST /contacts; completes with the created entry. "contact_user_id" is sent only when given.
    [[nodiscard]] QCoro::Task<VaskContact> saveContact(QString displayName, QString phone, std::optional<qint64> contactUserId = std::nullopt);
    // PUT /contacts/{id} with only the values given.
    [[nodiscard]] QCoro::Task<> updateContact(qint64 contactId, std::optional<QString> displayName = std::nullopt,
                                              std::optional<QString> note = std::nullopt, std::optional<QString> phone = std::nullopt);
    // POST /contacts/resolve: one user object per registered number found.
    [[nodiscard]] QCoro::Task<QList<QJsonObject>> resolvePhones(QStringList phones);

    // GET /contacts/user/{id}/profile.
    [[nodiscard]] QCoro::Task<UserProfileRecord> getUserProfile(qint64 userId);
    // The profile in an answer's body: the user under "user", else "data". Throws
    // ContactsException "Unexpected profile response" / "Profile missing user payload".
    [[nodiscard]] static UserProfileRecord readProfile(const QJsonValue &body, const StorageUrlResolver &urls);

    // GET /users/{id}/common-groups; an id below 1 gives an empty list without a request.
    [[nodiscard]] QCoro::Task<QList<GroupSummary>> getCommonGroups(qint64 userId);

    // Whether the person (by user id when >= 1, else by phone) is in the directory: the profile
    // first, then up to 5 pages of 100. Never fails: a failed step counts as "not found".
    [[nodiscard]] QCoro::Task<bool> isUserInContacts(std::optional<QString> phone, std::optional<qint64> userId);
    // The person's directory entry: the profile, then a search per phone key, then up to 20 pages
    // of 100. Never fails.
    [[nodiscard]] QCoro::Task<std::optional<VaskContact>> getVaskContactForUser(std::optional<QString> phone, std::optional<qint64> userId);

    // The registered contacts, in order.
    [[nodiscard]] static QList<VaskContact> filterRegistered(const QList<VaskContact> &contacts);

    static constexpr int kScanPageSize = 100;
    static constexpr int kMembershipScanPages = 5;
    static constexpr int kEntryScanPages = 20;
    static constexpr int kSearchPageSize = 50;

private:
    // Pages 1 to `pages` of 100, one after another, until `matches` holds or a page is short,
    // empty or fails.
    [[nodiscard]] QCoro::Task<std::optional<VaskContact>> scanPages(int pages, std::optional<QString> phone, std::optional<qint64> userId);

    ApiService &_api;
    StorageUrlResolver _urls;
};

extern const Provider<ContactsRepository> contactsRepositoryProvider;
