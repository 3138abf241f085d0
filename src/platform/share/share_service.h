#pragma once

#include <QString>

class QWidget;

// A file handed on from the program: where the copy lies, its type, a text to go with it (may be
// empty) and the web address it came from (may be empty).
struct SharedFile {
    QString path;
    QString mimeType;
    QString text;
    QString link;
};

// The desktop's way to pass a text or a file on to someone: a mail, another program, the
// clipboard. Linux has no system share sheet, so the program offers its own small dialog. UI
// thread only.
class ShareService {
public:
    virtual ~ShareService() = default;
    // Offers `text` for sharing over the window of `context`; `subject` titles a mail.
    virtual void shareText(QWidget *context, const QString &text, const QString &subject) = 0;
    // Offers the file over the window of `context`. Throws CorvessaException when there is no
    // file to offer.
    virtual void shareFile(QWidget *context, const SharedFile &file) = 0;
};
