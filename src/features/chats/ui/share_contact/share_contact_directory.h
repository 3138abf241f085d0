#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// One person the share-contact picker lists: the directory entry's id (not the user id behind
// it) and what its row shows.
struct ShareableContact {
    qint64 id = 0;
    QString name;                     // never blank
    std::optional<QString> phone;     // trimmed; none without a number
    std::optional<QString> avatarUrl; // absolute
    friend bool operator==(const ShareableContact &, const ShareableContact &) = default;
};

// One page of the directory and the last page the directory has.
struct ShareableContactsPage {
    QList<ShareableContact> contacts;
    int currentPage = 1;
    int lastPage = 1;
};

// The contact directory as the share-contact picker pages and searches it; the app adapts the
// contacts feature to it. UI thread only.
class ShareContactDirectory {
public:
    virtual ~ShareContactDirectory() = default;
    // Page `number` (from 1) of at most `perPage` people. Throws when the page cannot be read.
    [[nodiscard]] virtual QCoro::Task<ShareableContactsPage> page(int number, int perPage) = 0;
    // Orders `contacts` by name (stable).
    virtual void sortByName(QList<ShareableContact> &contacts) const = 0;
    // The contacts that `query` (trimmed and lower-cased; empty for every one) finds, in order.
    [[nodiscard]] virtual QList<ShareableContact> filter(const QList<ShareableContact> &contacts, const QString &query) const = 0;
};

// The signed-in account's directory, composed by the app.
extern const Provider<ShareContactDirectory> shareContactDirectoryProvider;
