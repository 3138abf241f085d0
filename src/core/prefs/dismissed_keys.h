#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class Preferences;

// Keys the user dismissed on this device, per account: the text preference `<prefix><account>`
// holds them as a JSON list of texts, oldest first, each once. The account is the preference
// "current_account_id", 1 when none is stored. A missing, empty, non-JSON or non-list value reads
// as no keys and is replaced whole by the next add(). UI thread only; `prefs` must outlive it.
class DismissedKeys {
public:
    DismissedKeys(Preferences &prefs, QString prefix) : _prefs(prefs), _prefix(std::move(prefix)) {}

    [[nodiscard]] QStringList keys() const;
    [[nodiscard]] bool contains(const QString &key) const { return keys().contains(key); }
    // Stores `key` after the others unless it is there already.
    void add(const QString &key);
    // The preference key of the current account.
    [[nodiscard]] QString preferenceKey() const;

private:
    Preferences &_prefs;
    QString _prefix;
};
