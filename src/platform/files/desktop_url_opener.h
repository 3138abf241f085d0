#pragma once

#include "platform/files/url_opener.h"

// The desktop's own handlers (xdg-open and the portal, through QDesktopServices).
class DesktopUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override;
};
