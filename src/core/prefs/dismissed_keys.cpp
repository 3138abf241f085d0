/*
 * Keeps a per-account list of keys inside one text preference, parsing it on each read and
 * rewriting it whole on each addition.
 */
#include "core/prefs/dismissed_keys.h"

#include "core/json/json_reader.h"
#include "core/prefs/preferences.h"
#include "core/session/session_keys.h"

#include <QJsonArray>
#include <QJsonDocument>

QString DismissedKeys::preferenceKey() const
{
    // Looked up on each call, so after an account change the same object works on the new
    // account's list.
    return _prefix + QString::number(_prefs.getInt(SessionKeys::currentAccountId).value_or(1));
}

QStringList DismissedKeys::keys() const
{
    const QString stored = _prefs.getString(preferenceKey()).value_or(QString());
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
    QStringList keys;
    if (!document.isArray())
        return keys;
    for (const QJsonValue &value : document.array())
        if (const auto text = Json::toString(value); text && !keys.contains(*text))
            keys.append(*text);
    return keys;
}

void DismissedKeys::add(const QString &key)
{
    QStringList all = keys();
    // Returning here avoids a needless file write and change signal.
    if (all.contains(key))
        return;
    all.append(key);
    _prefs.setString(preferenceKey(), QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(all)).toJson(QJsonDocument::Compact)));
}
