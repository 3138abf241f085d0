#pragma once

#include <QCoroTask>
#include <QUrl>

// The desktop's file manager: shows a folder with one file selected. UI thread only.
class FileManager {
public:
    virtual ~FileManager() = default;
    // Completes once the file manager accepted the request; throws CorvessaException with the
    // reason when none answers.
    [[nodiscard]] virtual QCoro::Task<> showItem(QUrl fileUrl) = 0;
};
