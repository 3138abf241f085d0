/*
 * Asks for a quick reply's title and message in a modal card and completes with the trimmed texts,
 * or with nothing when no answer was given. Save finishes the modal with both texts as a string
 * list, which the waiting coroutine unpacks in the same order.
 */
#include "features/quick_replies/ui/quick_reply_dialogs.h"

#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/desktop_confirm_dialog.h"
#include "widgets/text_field_limits.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

constexpr int kFieldWidth = 420;
constexpr int kMessageMaxLines = 4;

} // namespace

namespace QuickReplyDialogs {

QCoro::Task<std::optional<QuickReplyDraft>> askQuickReply(QWidget *context, QString heading, QuickReplyDraft initial)
{
    auto *card = new DesktopAlertCard(heading);
    card->setObjectName(QStringLiteral("quickReplyDialog"));
    card->addWidget(new QLabel(QStringLiteral("Title")));
    auto *title = new QLineEdit(initial.title);
    title->setObjectName(QStringLiteral("quickReplyTitleField"));
    title->setPlaceholderText(QStringLiteral("e.g., \"On my way\""));
    // Also cuts an initial title that is already over the limit.
    title->setMaxLength(kTitleLimit);
    title->setFixedWidth(kFieldWidth);
    card->addWidget(title, 4);
    QLabel *counter = TextFieldLimits::characterCounter(title, kTitleLimit);
    counter->setObjectName(QStringLiteral("quickReplyTitleCounter"));
    card->addWidget(counter, 8);
    card->addWidget(new QLabel(QStringLiteral("Message")));
    auto *message = new QPlainTextEdit(initial.message);
    message->setObjectName(QStringLiteral("quickReplyMessageField"));
    message->setPlaceholderText(QStringLiteral("Enter your quick reply message"));
    message->setFixedWidth(kFieldWidth);
    // Tab moves on to the next control instead of inserting a tab character.
    message->setTabChangesFocus(true);
    TextFieldLimits::limitLength(message, kMessageLimit);
    TextFieldLimits::growWithLines(message, kMessageMaxLines);
    card->addWidget(message, 4);
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    QPushButton *save = card->addButton(QStringLiteral("Save"), true);
    CentredModal *modal = CentredModal::open(context, card);
    // The modal is the context object of both connections, so they end with it and cannot call
    // into a destroyed modal.
    QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    QObject::connect(save, &QPushButton::clicked, modal, [modal, title, message] {
        const QString titleText = title->text().trimmed();
        const QString messageText = message->toPlainText().trimmed();
        // Checked after trimming: a title of only spaces makes Save do nothing, and the dialog
        // stays open with the typed text intact.
        if (!titleText.isEmpty() && !messageText.isEmpty())
            modal->finishWith(QStringList{titleText, messageText});
    });
    title->setFocus(Qt::OtherFocusReason);
    const QVariant answer = co_await modalAnswer(modal);
    // An invalid variant means the modal closed without Save, so it is kept apart from any texts.
    if (!answer.isValid())
        co_return std::nullopt;
    const QStringList texts = answer.toStringList();
    // Index 0 is the title and 1 the message, as the Save handler packed them; value() gives an
    // empty string for a missing entry, where at() would require it to exist.
    co_return QuickReplyDraft{texts.value(0), texts.value(1)};
}

} // namespace QuickReplyDialogs
