/*
 * Shares a text or a file through modal dialogs. shareText() builds its own card with close, mail
 * and copy buttons, while shareFile() checks the file and leaves the rest to
 * openFileShareDialog(). A null context opens no dialog in either case.
 */
#include "widgets/share_text_dialog.h"

#include "core/async/exceptions.h"
#include "utils/external_share.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/share_file_dialog.h"
#include "widgets/snackbar_helper.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

void DialogShareService::shareText(QWidget *context, const QString &text, const QString &subject)
{
    if (!context)
        return;
    auto *card = new DesktopAlertCard(subject);
    QLabel *body = card->addText(text);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton *close = card->addButton(QStringLiteral("Close"), false);
    QPushButton *mail = card->addButton(QStringLiteral("E-mail"), false);
    QPushButton *copy = card->addButton(QStringLiteral("Copy text"), true);
    CentredModal *modal = CentredModal::open(context, card);
    QPointer<QWidget> window = context->window();
    QObject::connect(close, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    // Text and window are captured by value, because the click comes after shareText() has
    // returned.
    QObject::connect(copy, &QPushButton::clicked, modal, [modal, text, window] {
        QGuiApplication::clipboard()->setText(text);
        modal->dismiss();
        if (window)
            SnackbarHelper::showSuccess(window, QStringLiteral("Copied to clipboard"));
    });
    // Captures the opener instead of this, so the dialog depends on the opener's lifetime and not
    // on the service's.
    UrlOpener *opener = &_urlOpener;
    QObject::connect(mail, &QPushButton::clicked, modal, [modal, opener, text, subject] {
        modal->dismiss();
        (void)shareMailWithSubject(*opener, subject, text);
    });
}

void DialogShareService::shareFile(QWidget *context, const SharedFile &file)
{
    // Checked before the context, so a missing path or a folder throws even when there is no
    // widget to show a dialog over.
    if (!QFileInfo(file.path).isFile())
        throw CorvessaException(QStringLiteral("The file to share is missing"));
    if (context)
        openFileShareDialog(context, file, {_portal, _urlOpener, _fileManager});
}
