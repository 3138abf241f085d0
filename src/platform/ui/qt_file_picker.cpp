#include "platform/ui/qt_file_picker.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>

QCoro::Task<QStringList> QtFilePicker::pickFiles(QWidget *parent, QString title, QStringList extensions, QString folder)
{
    // Deleted here once the choice is read, not on close: the awaiter resumes from a queued call,
    // after a delete-on-close would already have taken the chosen files with the dialog.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title, folder);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    if (!extensions.isEmpty()) {
        QStringList patterns;
        for (const QString &extension : std::as_const(extensions))
            patterns.append(QStringLiteral("*.") + extension);
        dialog->setNameFilter(QStringLiteral("%1 (%2)").arg(title, patterns.join(u' ')));
    }
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog)
        co_return QStringList();
    const QStringList files = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    co_return files;
}
