/*
 * Opens a dialog with one row per way to hand a file on, and carries out the chosen one. Copying
 * is done on the spot; the other actions are coroutines that try a desktop service first and fall
 * back to the URL opener when it declines or fails. A row dismisses the dialog before its action
 * runs, so actions hold their own copies of the file and the handlers. Those copies still refer to
 * the caller's services, which must live until the action ends.
 */
#include "widgets/share_file_dialog.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "platform/files/file_manager.h"
#include "platform/files/url_opener.h"
#include "platform/share/desktop_portal.h"
#include "utils/external_share.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/snackbar_helper.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A text of nothing but spaces counts as empty, and the file name stands in; any other text is
// used untrimmed.
QString mailSubject(const SharedFile &file)
{
    return file.text.trimmed().isEmpty() ? QFileInfo(file.path).fileName() : file.text;
}

void copyFile(const SharedFile &file, QWidget *window)
{
    // One clipboard entry with both forms: an editor pastes the picture, a folder the file.
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(file.path)});
    if (file.mimeType.startsWith(QLatin1String("image/"))) {
        const QImage picture(file.path);
        // A picture that cannot be decoded still goes out as a file URL.
        if (!picture.isNull())
            mime->setImageData(picture);
    }
    // The clipboard takes ownership of the mime data.
    QGuiApplication::clipboard()->setMimeData(mime);
    if (window)
        SnackbarHelper::showSuccess(window, QStringLiteral("Copied to clipboard"));
}

// The parameters are taken by value because the coroutine outlives the click that started it;
// references to the dialog's data could dangle after the first suspension.
QCoro::Task<> openWith(SharedFile file, FileShareHandlers handlers)
{
    // Named before the await: GCC 12 destroys the temporaries of a co_await expression twice.
    QCoro::Task<bool> opening = handlers.portal.openFile(file.path, true);
    if (co_await std::move(opening))
        co_return;
    if (!handlers.urlOpener.openUrl(QUrl::fromLocalFile(file.path)))
        qCDebug(lcMedia).noquote() << QStringLiteral("No program opens the shared file");
}

QCoro::Task<> sendByMail(SharedFile file, FileShareHandlers handlers)
{
    // The result must be true for the mail to count as handed over. Otherwise the fallback below
    // sends the subject and link only, without the file.
    QCoro::Task<bool> mailing = handlers.portal.composeEmail(file.path, mailSubject(file), file.link);
    if (co_await std::move(mailing))
        co_return;
    (void)shareMailWithSubject(handlers.urlOpener, mailSubject(file), file.link);
}

QCoro::Task<> showInFolder(SharedFile file, FileShareHandlers handlers)
{
    const QFileInfo info(file.path);
    try {
        // The absolute path matters here, since a URL made from a relative path would not name the
        // file on its own.
        QCoro::Task<> showing = handlers.fileManager.showItem(QUrl::fromLocalFile(info.absoluteFilePath()));
        co_await std::move(showing);
        // Leaves on success, so the line after the catch runs only when revealing failed.
        // Exceptions of other types pass through to the launcher.
        co_return;
    } catch (const CorvessaException &e) {
        qCDebug(lcMedia).noquote() << QStringLiteral("revealInFileManager failed: ") + e.message();
    }
    (void)handlers.urlOpener.openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

} // namespace

CentredModal *openFileShareDialog(QWidget *context, const SharedFile &file, FileShareHandlers handlers)
{
    auto *card = new DesktopAlertCard(QStringLiteral("Share"));
    QLabel *name = card->addText(QFileInfo(file.path).fileName());
    name->setObjectName(QStringLiteral("shareFileName"));
    auto *rows = new QWidget;
    auto *layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(2);
    card->addWidget(rows);
    QPushButton *close = card->addButton(QStringLiteral("Close"), false);
    CentredModal *modal = CentredModal::open(context, card);
    QObject::connect(close, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    // The window is watched, not owned: an action may finish after it has closed, and then no
    // snackbar is shown. The context itself must not be null.
    QPointer<QWidget> window = context->window();

    // Capturing by reference is fine for addRow, which is used only within this function; the
    // click handlers it connects capture by value because they run later.
    const auto addRow = [&](const QString &label, std::function<void()> action) {
        auto *row = new QPushButton(label, rows);
        row->setObjectName(QStringLiteral("shareRow"));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px 12px; border: none; border-radius: 6px; }"
                                          "QPushButton:hover { background: rgba(128, 128, 128, 40); }"));
        layout->addWidget(row);
        // With the modal as context object, the connection ends when the modal is destroyed.
        QObject::connect(row, &QPushButton::clicked, modal, [modal, action] {
            modal->dismiss();
            action();
        });
    };
    addRow(QStringLiteral("Copy file"), [file, window] { copyFile(file, window); });
    if (!file.link.isEmpty())
        addRow(QStringLiteral("Copy link"), [link = file.link, window] {
            QGuiApplication::clipboard()->setText(link);
            if (window)
                SnackbarHelper::showSuccess(window, QStringLiteral("Copied to clipboard"));
        });
    addRow(QStringLiteral("Open with…"), [file, handlers] { launchGuarded(openWith(file, handlers), QStringLiteral("Open with")); });
    addRow(QStringLiteral("Send by e-mail"), [file, handlers] { launchGuarded(sendByMail(file, handlers), QStringLiteral("Send by e-mail")); });
    addRow(QStringLiteral("Show in folder"), [file, handlers] { launchGuarded(showInFolder(file, handlers), QStringLiteral("Show in folder")); });
    return modal;
}
