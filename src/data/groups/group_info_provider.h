#pragma once

#include "core/providers/provider_container.h"
#include "data/groups/group_info.h"
#include "utils/storage_url.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>

#include <optional>

class ApiService;

// The information of each group the user opens (GET /groups/{id}), shared by every screen that
// reads it: the chat screen's membership rules and sender names, the information panel, the
// mention list. One request runs per group at a time and every reader shares it; while a refresh
// runs, and after one failed, the last good value stays readable. Readers ask for a refresh when
// they open the group (a lock or a role set elsewhere shows then) and listen to `changed`.
// A body without `data` reads as an empty map (a plain group named "Group"). UI thread only.
class GroupInfoProvider : public QObject {
    Q_OBJECT
public:
    GroupInfoProvider(ApiService &api, StorageUrlResolver urls, QObject *parent = nullptr);

    // The last good value; none before the first answer.
    [[nodiscard]] std::optional<GroupInfo> value(qint64 groupId) const;
    [[nodiscard]] bool isLoading(qint64 groupId) const;
    // The last request for the group failed (an earlier value may still be readable).
    [[nodiscard]] bool lastFailed(qint64 groupId) const;
    // Why the last request failed ("" when it did not).
    [[nodiscard]] QString lastError(qint64 groupId) const;

    // Fetches the group again unless a request for it already runs, which then serves.
    void refresh(qint64 groupId);
    // Forgets the group (the user left it): readers see no value, and an answer on its way is
    // dropped.
    void forget(qint64 groupId);
    // Forgets every group (another account signed in).
    void clear();

Q_SIGNALS:
    // A request for the group started or ended.
    void changed(qint64 groupId);

private:
    struct Entry {
        std::optional<GroupInfo> value;
        bool loading = false;
        bool failed = false;
        QString error;
    };
    QCoro::Task<> fetch(qint64 groupId, quint64 generation);

    ApiService &_api;
    StorageUrlResolver _urls;
    QHash<qint64, Entry> _entries;
    // Bumped by clear(): an answer for the account before is dropped.
    quint64 _generation = 0;
};

// The program's, composed by the app.
extern const Provider<GroupInfoProvider> groupInfoProvider;
