#pragma once

#include "core/providers/provider_container.h"

#include <QHash>
#include <QString>

// The ".env" configuration packaged with the program, read once when the program's container
// first needs it (envConfigProvider). Reading before load() ran is a programming error reported as
// a ConfigException ("the configuration was never loaded").
class EnvConfig {
public:
    // Reads and parses `path`. Returns false (and keeps no values) when the file cannot be read.
    bool load(const QString &path);
    // Parses the text of a ".env" file; malformed lines are skipped with one log line each.
    void loadFromText(const QString &text);

    [[nodiscard]] bool isLoaded() const { return _loaded; }
    // The value of `key`, or an empty text when it is missing. Throws ConfigException when the
    // configuration was never loaded.
    [[nodiscard]] QString value(const QString &key) const;
    // The value of `key`, or none when missing (same rule for a store never loaded).
    [[nodiscard]] std::optional<QString> find(const QString &key) const;

    // Where the packaged file lies: $CORVESSA_ENV_FILE, else "assets/.env" beside the executable.
    static QString defaultPath();

private:
    bool _loaded = false;
    QHash<QString, QString> _values;
};

// The configuration the program runs with, loaded from defaultPath() (a file that cannot be read
// leaves it empty, with one log line); tests override it with their own.
extern const Provider<EnvConfig> envConfigProvider;
