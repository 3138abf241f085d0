#pragma once

#include "platform/files/file_picker.h"

#include <QDBusConnection>

#include <memory>

// The desktop's own file chooser through org.freedesktop.portal.FileChooser.OpenFile on the
// session bus, which answers with a Response signal on a request object of the call's own. Where
// no portal takes the call (none runs, or it refuses), `fallback` opens its dialog instead; a
// user's cancel in the portal's dialog is final.
class XdgFileChooser final : public FilePicker {
public:
    explicit XdgFileChooser(std::unique_ptr<FilePicker> fallback, QDBusConnection bus = QDBusConnection::sessionBus());
    ~XdgFileChooser() override;

    QCoro::Task<QStringList> pickFiles(QWidget *parent, QString title, QStringList extensions, QString folder) override;

private:
    std::unique_ptr<FilePicker> _fallback;
    QDBusConnection _bus;
    quint64 _requests = 0;
};
