#include "features/quick_replies/ui/quick_reply_dialogs.h"

#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/desktop_confirm_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

namespace {

constexpr int kFieldWidth = 420;
constexpr int kMessageMaxLines = 4;

// Keeps a plain-text field at `limit` characters: what goes past it (typed or pasted) is cut off.
void limitLength(QPlainTextEdit *field, int limit)
{
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, limit] {
        const QString text = field->toPlainText();
        if (text.size() <= limit)
            return;
        QTextCursor cursor = field->textCursor();
        const int position = std::min(cursor.position(), limit);
        field->setPlainText(text.left(limit));
        cursor = field->textCursor();
        cursor.setPosition(position);
        field->setTextCursor(cursor);
    });
}

// Grows the field with its lines up to four, then it scrolls.
void growWithLines(QPlainTextEdit *field)
{
    const auto fit = [field] {
        const int lineHeight = field->fontMetrics().lineSpacing();
        int lines = 0;
        for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next())
            lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        const int shown = std::clamp(lines, 1, kMessageMaxLines);
        const int frame = static_cast<int>(field->document()->documentMargin() * 2) + field->frameWidth() * 2;
        field->setFixedHeight(shown * lineHeight + frame + 4);
    };
    QObject::connect(field, &QPlainTextEdit::textChanged, field, fit);
    fit();
}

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
    title->setMaxLength(kTitleLimit);
    title->setFixedWidth(kFieldWidth);
    card->addWidget(title, 4);
    auto *counter = new QLabel;
    counter->setObjectName(QStringLiteral("quickReplyTitleCounter"));
    counter->setAlignment(Qt::AlignRight);
    const auto count = [counter](const QString &text) { counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kTitleLimit)); };
    count(initial.title);
    QObject::connect(title, &QLineEdit::textChanged, counter, count);
    card->addWidget(counter, 8);
    card->addWidget(new QLabel(QStringLiteral("Message")));
    auto *message = new QPlainTextEdit(initial.message);
    message->setObjectName(QStringLiteral("quickReplyMessageField"));
    message->setPlaceholderText(QStringLiteral("Enter your quick reply message"));
    message->setFixedWidth(kFieldWidth);
    message->setTabChangesFocus(true);
    limitLength(message, kMessageLimit);
    growWithLines(message);
    card->addWidget(message, 4);
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    QPushButton *save = card->addButton(QStringLiteral("Save"), true);
    CentredModal *modal = CentredModal::open(context, card);
    QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    QObject::connect(save, &QPushButton::clicked, modal, [modal, title, message] {
        const QString titleText = title->text().trimmed();
        const QString messageText = message->toPlainText().trimmed();
        if (!titleText.isEmpty() && !messageText.isEmpty())
            modal->finishWith(QStringList{titleText, messageText});
    });
    title->setFocus(Qt::OtherFocusReason);
    const QVariant answer = co_await modalAnswer(modal);
    if (!answer.isValid())
        co_return std::nullopt;
    const QStringList texts = answer.toStringList();
    co_return QuickReplyDraft{texts.value(0), texts.value(1)};
}

} // namespace QuickReplyDialogs
