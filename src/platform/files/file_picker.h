#pragma once

#include <QCoroTask>
#include <QStringList>

class QWidget;

// The desktop's "open files" dialog. UI thread only.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The chosen local files, in the dialog's order; empty when the user cancels. `extensions`
    // (without dots, lower case) limits what the dialog offers; empty offers every file. The
    // dialog opens in `folder`.
    [[nodiscard]] virtual QCoro::Task<QStringList> pickFiles(QWidget *parent, QString title, QStringList extensions, QString folder) = 0;
};
