#pragma once

#include "core/config/env_config.h"
#include "utils/storage_url.h"

// The file addresses of what the targets read resolve against one fixed service, as the
// program's own configuration would give them.
inline const StorageUrlResolver &fuzzUrls()
{
    static const EnvConfig config = [] {
        EnvConfig c;
        c.loadFromText(QStringLiteral("API_BASE_URL=https://api.corvessa.test/api/v1\n"));
        return c;
    }();
    static const StorageUrlResolver urls(config);
    return urls;
}
