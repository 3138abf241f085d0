#pragma once

#include "platform/share/share_service.h"

class UrlOpener;

// Sharing on Linux: a small dialog over the window that shows the text and offers to copy it
// or to start a mail with it (a mailto: link with the subject). The URL opener must outlive
// the service.
class DialogShareService final : public ShareService {
public:
    explicit DialogShareService(UrlOpener &urlOpener) : _urlOpener(urlOpener) {}
    void shareText(QWidget *context, const QString &text, const QString &subject) override;

private:
    UrlOpener &_urlOpener;
};
