/*
 * Keeps shared texts and files in two separate lists, in call order, with a refusal switch for
 * each. The widget argument is ignored, so tests can pass null.
 */
#pragma once

#include "core/async/exceptions.h"
#include "platform/share/share_service.h"

#include <QList>

// Records what was handed over for sharing; told to, refuses files or texts as a broken share
// would.
class FakeShareService final : public ShareService {
public:
    struct Shared {
        QString text;
        QString subject;
    };
    void shareText(QWidget *, const QString &text, const QString &subject) override
    {
        // The throw comes before the append, so a refused text leaves no entry; shareFile() works
        // the same way.
        if (_refuseTexts)
            throw CorvessaException(QStringLiteral("Sharing texts is unavailable"));
        _shared.append({text, subject});
    }
    void shareFile(QWidget *, const SharedFile &file) override
    {
        if (_refuseFiles)
            throw CorvessaException(QStringLiteral("Sharing files is unavailable"));
        _files.append(file);
    }
    // Each switch holds until it is turned off again and does not affect the other kind.
    void setRefuseFiles(bool refuse) { _refuseFiles = refuse; }
    void setRefuseTexts(bool refuse) { _refuseTexts = refuse; }
    [[nodiscard]] const QList<Shared> &shared() const { return _shared; }
    [[nodiscard]] const QList<SharedFile> &files() const { return _files; }

private:
    QList<Shared> _shared;
    QList<SharedFile> _files;
    bool _refuseFiles = false;
    bool _refuseTexts = false;
};
