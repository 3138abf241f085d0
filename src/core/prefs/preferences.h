#pragma once

#include "core/providers/provider_container.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <optional>

// The key-value preference store: small typed local settings (login state, theme, panel width,
// dismissed notices, sync cursors). Values keep their type (bool, int, double, text, text list);
// reading a key with the wrong type gives none. Every change is written at once to a JSON file
// through QSaveFile, so a crash never leaves half a file. Never put a secret here: tokens go to
// the SecureStore.
class Preferences : public QObject {
    Q_OBJECT
public:
    explicit Preferences(QString filePath, QObject *parent = nullptr);

    [[nodiscard]] std::optional<bool> getBool(const QString &key) const;
    [[nodiscard]] std::optional<qint64> getInt(const QString &key) const;
    [[nodiscard]] std::optional<double> getDouble(const QString &key) const;
    [[nodiscard]] std::optional<QString> getString(const QString &key) const;
    [[nodiscard]] std::optional<QStringList> getStringList(const QString &key) const;
    [[nodiscard]] bool contains(const QString &key) const { return _values.contains(key); }
    [[nodiscard]] QStringList keys() const { return _values.keys(); }

    void setBool(const QString &key, bool value);
    void setInt(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    void setStringList(const QString &key, const QStringList &value);
    void remove(const QString &key);
    void clear();

    [[nodiscard]] const QString &filePath() const { return _filePath; }

Q_SIGNALS:
    void changed(const QString &key);

private:
    void set(const QString &key, QVariant value);
    void load();
    void save() const;

    QString _filePath;
    QVariantMap _values;
};

// The program's preference store, "preferences.json" in the user's config directory; tests
// override it with one in a temporary directory.
extern const Provider<Preferences> preferencesProvider;
