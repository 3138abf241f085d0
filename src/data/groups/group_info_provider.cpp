/*
 * Keeps one entry per group and fills it from the service, leaving the last good value readable
 * meanwhile. refresh marks the entry as loading and launches fetch, which settles it and announces
 * the change. forget and clear may drop entries while a request runs, so fetch looks its entry up
 * again after the wait.
 */
#include "data/groups/group_info_provider.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"

#include <QDebug>
#include <QPointer>

GroupInfoProvider::GroupInfoProvider(ApiService &api, StorageUrlResolver urls, QObject *parent) : QObject(parent), _api(api), _urls(std::move(urls)) {}

std::optional<GroupInfo> GroupInfoProvider::value(qint64 groupId) const
{
    const auto it = _entries.constFind(groupId);
    return it == _entries.cend() ? std::nullopt : it->value;
}

bool GroupInfoProvider::isLoading(qint64 groupId) const
{
    // value() on the hash returns a default Entry for an unknown group without adding one, so
    // asking leaves no trace.
    return _entries.value(groupId).loading;
}

bool GroupInfoProvider::lastFailed(qint64 groupId) const
{
    return _entries.value(groupId).failed;
}

QString GroupInfoProvider::lastError(qint64 groupId) const
{
    return _entries.value(groupId).error;
}

void GroupInfoProvider::refresh(qint64 groupId)
{
    // Creates the entry if needed; fetch drops an answer that finds none. `loading` is set before
    // the signal, so a listener that calls refresh again returns at the check instead of starting
    // a second request.
    Entry &entry = _entries[groupId];
    if (entry.loading)
        return;
    entry.loading = true;
    Q_EMIT changed(groupId);
    launchGuarded(fetch(groupId, _generation), QStringLiteral("group info"));
}

void GroupInfoProvider::forget(qint64 groupId)
{
    if (_entries.remove(groupId))
        Q_EMIT changed(groupId);
}

void GroupInfoProvider::clear()
{
    ++_generation;
    // The ids are copied first so that listeners are told only once all entries are gone.
    const QList<qint64> ids = _entries.keys();
    _entries.clear();
    for (const qint64 id : ids)
        Q_EMIT changed(id);
}

QCoro::Task<> GroupInfoProvider::fetch(qint64 groupId, quint64 generation)
{
    QPointer<GroupInfoProvider> self(this);
    std::optional<GroupInfo> info;
    QString error;
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/groups/") + QString::number(groupId));
        const QJsonValue data = response.data.toObject().value(QStringLiteral("data"));
        if (!data.isObject() && !data.isNull() && !data.isUndefined())
            throw CorvessaException(QStringLiteral("data is not a map"));
        if (!data.isObject())
            qCDebug(lcChats).noquote() << QStringLiteral("group info: answer for group %1 has no data").arg(groupId);
        info = GroupInfo::fromData(data.toObject(), _urls);
    } catch (...) {
        error = describeException(std::current_exception());
        qCDebug(lcChats).noquote() << QStringLiteral("group info: ") + error;
    }
    // The generation check keeps an answer asked for before clear() out of an entry that was made
    // since for the same group id.
    if (!self || generation != _generation)
        co_return;
    const auto found = _entries.find(groupId);
    if (found == _entries.end())
        co_return;
    Entry &entry = *found;
    entry.loading = false;
    // A failure leaves entry.value as it was; a success also wipes the earlier error, since
    // `error` is then empty.
    entry.failed = !info;
    entry.error = error;
    if (info)
        entry.value = std::move(info);
    Q_EMIT changed(groupId);
}
