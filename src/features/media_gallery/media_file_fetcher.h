#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <memory>

class QNetworkAccessManager;

// Fetches a chat's files for saving, sharing and copying with a plain HTTP client: no API base
// URL and no bearer token, whatever the file's host. UI thread only.
class MediaFileFetcher {
public:
    MediaFileFetcher();
    ~MediaFileFetcher();

    // Writes the answer to `path`, which appears only once the whole body arrived (an existing
    // file there is replaced). Throws CorvessaException with the cause ("HTTP 404", a network
    // error, a file that cannot be written); the address never reaches the text, as a signed
    // link's query must not reach a log or a toast.
    [[nodiscard]] QCoro::Task<> download(QString url, QString path);

private:
    std::shared_ptr<QNetworkAccessManager> _network;
};

extern const Provider<MediaFileFetcher> mediaFileFetcherProvider;
