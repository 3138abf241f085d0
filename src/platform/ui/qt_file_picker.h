#pragma once

#include "platform/files/file_picker.h"

// QFileDialog, opened window-modal over `parent` without a nested event loop.
class QtFilePicker final : public FilePicker {
public:
    QCoro::Task<QStringList> pickFiles(QWidget *parent, QString title, QStringList extensions, QString folder) override;
};
