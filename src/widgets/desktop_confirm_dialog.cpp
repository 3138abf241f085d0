/*
 * Shows a question card in a centred modal and lets a coroutine wait for the reply. The buttons
 * finish the modal with false or true, modalAnswer keeps that value until the modal closes, and a
 * close without a value counts as no.
 */
#include "widgets/desktop_confirm_dialog.h"

#include "core/session/next_emission.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"

#include <QPushButton>

QCoro::Task<QVariant> modalAnswer(CentredModal *modal)
{
    // Shared with the slot, whose connection can outlast this coroutine's frame.
    auto answer = std::make_shared<QVariant>();
    QObject::connect(modal, &CentredModal::answered, modal, [answer](const QVariant &value) { *answer = value; });
    co_await NextEmission(modal, &NavigatorSurface::closed);
    co_return *answer;
}

QCoro::Task<bool> showDesktopConfirmDialog(QWidget *context, QString title, QString text, QString confirmLabel, bool destructive)
{
    auto *card = new DesktopAlertCard(title);
    card->setObjectName(QStringLiteral("DesktopConfirmDialog"));
    card->addText(text);
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    QPushButton *confirm = card->addButton(confirmLabel, false);
    if (destructive)
        confirm->setStyleSheet(QStringLiteral("color: #E53935;"));
    CentredModal *modal = CentredModal::open(context, card);
    QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->finishWith(false); });
    QObject::connect(confirm, &QPushButton::clicked, modal, [modal] { modal->finishWith(true); });
    const QVariant answer = co_await modalAnswer(modal);
    // An invalid QVariant means that the modal closed unanswered.
    co_return answer.isValid() && answer.toBool();
}
