#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// A contact of the user's directory as the recipient picker reads it.
struct BroadcastContact {
    qint64 id = 0;                    // the directory entry
    QString displayName;              // may be empty
    std::optional<QString> phone;
    std::optional<QString> avatarUrl; // absolute
    bool isRegistered = false;        // the contact is a user of the service
    std::optional<qint64> userId;     // the contact's user id, when the directory knows it
};

// The contact directory the recipient picker pages through, as the contacts feature offers it.
// UI thread only; the owner keeps it alive longer than the forms it is given to.
class BroadcastContactDirectory {
public:
    virtual ~BroadcastContactDirectory() = default;
    // One page of the directory in its order (`perPage` entries, fewer on the last page).
    // Throws a CorvessaException whose message is the failure's text form.
    [[nodiscard]] virtual QCoro::Task<QList<BroadcastContact>> listContacts(int page, int perPage) = 0;
    // The contacts that are users of the service, in order.
    [[nodiscard]] virtual QList<BroadcastContact> filterRegistered(const QList<BroadcastContact> &contacts) const = 0;
};
