#pragma once

#include "core/async/exceptions.h"
#include "platform/files/file_manager.h"

#include <QList>

// Records the files it was asked to show; while absent, fails as a bus without a file manager does.
class FakeFileManager final : public FileManager {
public:
    QCoro::Task<> showItem(QUrl fileUrl) override
    {
        if (_absent)
            throw CorvessaException(QStringLiteral("The name org.freedesktop.FileManager1 was not provided by any .service files"));
        _shown.append(fileUrl);
        co_return;
    }

    void setAbsent(bool absent) { _absent = absent; }
    [[nodiscard]] const QList<QUrl> &shown() const { return _shown; }

private:
    bool _absent = false;
    QList<QUrl> _shown;
};
