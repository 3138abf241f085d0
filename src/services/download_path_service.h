#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

class Preferences;

// Where each downloaded attachment was saved (the preference "download_paths", a JSON object
// from the attachment's URL to the local file), so a second click shows the saved file instead
// of downloading again. Reads never fail: a damaged value logs one line and counts as empty.
// UI thread only; the preference store must outlive the service.
class DownloadPathService {
public:
    explicit DownloadPathService(Preferences &preferences) : _preferences(preferences) {}

    [[nodiscard]] QCoro::Task<std::optional<QString>> getDownloadPath(QString key) const;
    // Remembers `path` under `key`, replacing an earlier one. A stored value that is not a JSON
    // object is replaced by a new one (one log line), so a saved file is never reported failed.
    [[nodiscard]] QCoro::Task<> saveDownloadPath(QString key, QString path);
    // Forgets `key`; a damaged stored value is logged and left as it is.
    [[nodiscard]] QCoro::Task<> removeDownloadPath(QString key);

private:
    // The stored object; throws CorvessaException when the text is not one.
    [[nodiscard]] std::optional<QJsonObject> stored() const;
    void store(const QJsonObject &paths);

    Preferences &_preferences;
};

extern const Provider<DownloadPathService> downloadPathServiceProvider;
