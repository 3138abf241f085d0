/*
 * Binds the URL opener and file manager interfaces to their desktop classes; each factory returns
 * a new object and passes its ownership on.
 */
#include "utils/platform_file_providers.h"

#include "platform/files/desktop_url_opener.h"
#include "platform/files/freedesktop_file_manager.h"

const Provider<UrlOpener> urlOpenerProvider("urlOpenerProvider", [](ProviderContainer &) -> std::unique_ptr<UrlOpener> {
    return std::make_unique<DesktopUrlOpener>();
});

const Provider<FileManager> fileManagerProvider("fileManagerProvider", [](ProviderContainer &) -> std::unique_ptr<FileManager> {
    return std::make_unique<FreedesktopFileManager>();
});
