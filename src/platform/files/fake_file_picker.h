#pragma once

#include "platform/files/file_picker.h"

#include <QList>

// Answers each dialog with the next prepared choice (empty, a cancel, once none is left) and
// records what was asked.
class FakeFilePicker final : public FilePicker {
public:
    struct Request {
        QString title;
        QStringList extensions;
        QString folder;
    };

    QCoro::Task<QStringList> pickFiles(QWidget *, QString title, QStringList extensions, QString folder) override
    {
        _requests.append({title, extensions, folder});
        co_return _choices.isEmpty() ? QStringList() : _choices.takeFirst();
    }

    void addChoice(const QStringList &files) { _choices.append(files); }
    [[nodiscard]] const QList<Request> &requests() const { return _requests; }

private:
    QList<QStringList> _choices;
    QList<Request> _requests;
};
