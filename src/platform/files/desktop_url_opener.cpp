/*
 * Rejects an invalid URL before the desktop's handlers are asked.
 */
#include "platform/files/desktop_url_opener.h"

#include <QDesktopServices>

bool DesktopUrlOpener::openUrl(const QUrl &url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}
