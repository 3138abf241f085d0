#pragma once

#include <QString>

class QWidget;

// The desktop's way to pass a text on to someone: a mail, a chat, the clipboard. Linux has no
// system share sheet, so the program offers its own small dialog. UI thread only.
class ShareService {
public:
    virtual ~ShareService() = default;
    // Offers `text` for sharing over the window of `context`; `subject` titles a mail.
    virtual void shareText(QWidget *context, const QString &text, const QString &subject) = 0;
};
