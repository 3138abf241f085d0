#pragma once

#include "platform/files/url_opener.h"

#include <QList>

// Records what it was asked to open; while refusing, opens nothing and answers false.
class FakeUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override
    {
        if (_refuse)
            return false;
        _opened.append(url);
        return true;
    }

    void setRefuse(bool refuse) { _refuse = refuse; }
    [[nodiscard]] const QList<QUrl> &opened() const { return _opened; }

private:
    bool _refuse = false;
    QList<QUrl> _opened;
};
