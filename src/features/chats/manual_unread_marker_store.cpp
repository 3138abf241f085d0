#include "features/chats/manual_unread_marker_store.h"

#include "core/prefs/preferences.h"
#include "core/session/session_keys.h"

namespace {

QList<qint64> readIds(const Preferences &prefs, const QString &key)
{
    QList<qint64> ids;
    for (const QString &text : prefs.getStringList(key).value_or(QStringList())) {
        bool ok = false;
        const qint64 id = text.toLongLong(&ok);
        if (ok && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

QStringList toTexts(const QList<qint64> &ids)
{
    QStringList texts;
    texts.reserve(ids.size());
    for (qint64 id : ids)
        texts.append(QString::number(id));
    return texts;
}

} // namespace

ManualUnreadMarkerStore::ManualUnreadMarkerStore(Preferences &prefs, QObject *parent) : QObject(parent), _prefs(prefs)
{
    connect(&_prefs, &Preferences::changed, this, [this](const QString &key) {
        if ((key == SessionKeys::currentAccountId || key == SessionKeys::userId) && currentAccount() != _account)
            reload();
    });
    reload();
}

QString ManualUnreadMarkerStore::conversationKey(qint64 account)
{
    return QStringLiteral("manual_unread_conversation_ids_") + QString::number(account);
}

QString ManualUnreadMarkerStore::groupKey(qint64 account)
{
    return QStringLiteral("manual_unread_group_ids_") + QString::number(account);
}

std::optional<qint64> ManualUnreadMarkerStore::currentAccount() const
{
    if (const auto user = _prefs.getInt(SessionKeys::userId))
        return user;
    return _prefs.getInt(SessionKeys::currentAccountId);
}

void ManualUnreadMarkerStore::reload()
{
    _account = currentAccount();
    _markers = {};
    if (_account) {
        _markers.conversationIds = readIds(_prefs, conversationKey(*_account));
        _markers.groupIds = readIds(_prefs, groupKey(*_account));
    }
    Q_EMIT changed();
}

void ManualUnreadMarkerStore::setConversationMarked(qint64 id, bool marked)
{
    setMarked(_markers.conversationIds, id, marked);
}

void ManualUnreadMarkerStore::setGroupMarked(qint64 id, bool marked)
{
    setMarked(_markers.groupIds, id, marked);
}

void ManualUnreadMarkerStore::setMarked(QList<qint64> &ids, qint64 id, bool marked)
{
    if (ids.contains(id) == marked)
        return;
    if (marked)
        ids.append(id);
    else
        ids.removeAll(id);
    Q_EMIT changed();
    persist();
}

void ManualUnreadMarkerStore::persist()
{
    if (!_account)
        return;
    _prefs.setStringList(conversationKey(*_account), toTexts(_markers.conversationIds));
    _prefs.setStringList(groupKey(*_account), toTexts(_markers.groupIds));
}
