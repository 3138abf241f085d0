#pragma once

#include <QUrl>

// Hands a URL (web page, mail address, local folder) to the desktop's handler for its scheme.
// The answer is whether a handler took it: Linux has no separate "can it open" question, so
// asking and opening are one step. UI thread only.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    [[nodiscard]] virtual bool openUrl(const QUrl &url) = 0;
};
