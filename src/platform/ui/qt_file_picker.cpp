#include "platform/ui/qt_file_picker.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>

QCoro::Task<QStringList> QtFilePicker::pickFiles(QWidget *parent, QString title, QStringList extensions)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    if (!extensions.isEmpty()) {
        QStringList patterns;
        for (const QString &extension : std::as_const(extensions))
            patterns.append(QStringLiteral("*.") + extension);
        dialog->setNameFilter(QStringLiteral("%1 (%2)").arg(title, patterns.join(u' ')));
    }
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog || result != QDialog::Accepted)
        co_return QStringList();
    co_return dialog->selectedFiles();
}
