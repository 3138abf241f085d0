#pragma once

#include "core/providers/provider_container.h"

class FileManager;
class UrlOpener;

// The desktop's URL handlers and file manager. The Linux ones unless a test overrides them.
extern const Provider<UrlOpener> urlOpenerProvider;
extern const Provider<FileManager> fileManagerProvider;
