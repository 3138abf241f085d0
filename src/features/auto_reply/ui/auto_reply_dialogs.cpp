/*
 * Asks the user for a rule's fields or for consent to delete one. askRule builds the form inside a
 * card, hands the card to a CentredModal and suspends until the modal is answered. Save packs the
 * field values into a QVariantMap, which the resumed coroutine unpacks into AutoReplyFields. The
 * delay stays text all the way through, so turning it into a number is left to the caller.
 */
#include "features/auto_reply/ui/auto_reply_dialogs.h"

#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/desktop_confirm_dialog.h"
#include "widgets/desktop_theme.h"
#include "widgets/info_note.h"
#include "widgets/text_field_limits.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Serves both as the scroll area's fixed width and as the width the form's height is worked out
// for; the two must stay equal or the height will not fit the wrapped lines.
constexpr int kFieldWidth = 420;
constexpr int kReplyMaxLines = 4;
// The form scrolls beyond this height so the buttons stay on a small window.
constexpr int kMaxFormHeight = 440;

// The label is made without a parent; it gets its owner when it is placed in a layout that belongs
// to a widget.
QLabel *helperLine(const QString &text)
{
    auto *line = new QLabel(text);
    line->setStyleSheet(QStringLiteral("font-size: 12px;"));
    return line;
}

} // namespace

namespace AutoReplyDialogs {

QCoro::Task<std::optional<AutoReplyFields>> askRule(QWidget *context, QString heading, AutoReplyFields initial)
{
    auto *card = new DesktopAlertCard(heading);
    card->setObjectName(QStringLiteral("autoReplyDialog"));
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel *intro = helperLine(QStringLiteral("This rule will automatically reply when someone sends a message containing the keyword."));
    intro->setWordWrap(true);
    column->addWidget(intro);
    column->addSpacing(12);

    column->addWidget(new QLabel(QStringLiteral("Keyword")));
    auto *keyword = new QLineEdit(initial.keyword);
    keyword->setObjectName(QStringLiteral("autoReplyKeywordField"));
    keyword->setPlaceholderText(QStringLiteral("e.g., \"hello\", \"help\""));
    keyword->setMaxLength(kKeywordLimit);
    column->addWidget(keyword);
    // This row has no parent widget yet, so its two labels join the form only when addLayout puts
    // it into the column.
    auto *keywordNotes = new QHBoxLayout;
    keywordNotes->addWidget(helperLine(QStringLiteral("Case-insensitive match")), 1);
    QLabel *counter = TextFieldLimits::characterCounter(keyword, kKeywordLimit);
    counter->setObjectName(QStringLiteral("autoReplyKeywordCounter"));
    counter->setStyleSheet(QStringLiteral("font-size: 12px;"));
    keywordNotes->addWidget(counter);
    column->addLayout(keywordNotes);
    column->addSpacing(10);

    column->addWidget(new QLabel(QStringLiteral("Reply Text")));
    auto *reply = new QPlainTextEdit(initial.replyText);
    reply->setObjectName(QStringLiteral("autoReplyTextField"));
    reply->setPlaceholderText(QStringLiteral("Message to send automatically"));
    // Without this, Tab would type a tab character into the reply instead of moving on to the
    // delay field.
    reply->setTabChangesFocus(true);
    TextFieldLimits::limitLength(reply, kReplyLimit);
    TextFieldLimits::growWithLines(reply, kReplyMaxLines);
    column->addWidget(reply);
    column->addSpacing(10);

    column->addWidget(new QLabel(QStringLiteral("Delay (seconds)")));
    auto *delay = new QLineEdit(initial.delayText);
    delay->setObjectName(QStringLiteral("autoReplyDelayField"));
    delay->setPlaceholderText(QStringLiteral("Optional delay before sending"));
    TextFieldLimits::digitsOnly(delay);
    column->addWidget(delay);
    column->addWidget(helperLine(QStringLiteral("Leave empty for immediate reply")));
    column->addSpacing(10);

    auto *active = new QCheckBox(QStringLiteral("Active"));
    active->setObjectName(QStringLiteral("autoReplyActive"));
    active->setChecked(initial.active);
    column->addWidget(active);
    column->addSpacing(8);
    column->addWidget(new InfoNote(QStringLiteral("Auto-replies only work in one-to-one chats, not groups or channels."), DesktopTheme::isDark()));

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("autoReplyForm"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the form follow the viewport's width, so the intro wraps there. The horizontal bar is
    // off, so a part wider than the viewport could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(form);
    // Must come after setWidget, which switches the form's background filling on. With form and
    // viewport both unfilled, the card shows through.
    form->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    card->addWidget(scroll);
    // The fields take the form's width; the wrapped lines, in the card's fonts, decide its height.
    card->ensurePolished();
    scroll->setFixedWidth(kFieldWidth);
    // The intro wraps, so the height depends on the width and a plain size hint could miss it. A
    // form needing 380 px gets 380 and shows whole; one needing 520 gets 440 and scrolls.
    const int needed = column->hasHeightForWidth() ? column->totalHeightForWidth(kFieldWidth) : form->sizeHint().height();
    scroll->setFixedHeight(std::min(needed, kMaxFormHeight));

    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    QPushButton *save = card->addButton(QStringLiteral("Save"), true);
    CentredModal *modal = CentredModal::open(context, card);
    // The modal is the connection's context object, so the handlers that capture it are
    // disconnected once it is destroyed.
    QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    QObject::connect(save, &QPushButton::clicked, modal, [modal, keyword, reply, delay, active] {
        const QString keywordText = keyword->text().trimmed();
        const QString replyText = reply->toPlainText().trimmed();
        // Tested after trimming, so a keyword of spaces counts as empty. The click then does
        // nothing and the dialog stays open with what was typed.
        if (keywordText.isEmpty() || replyText.isEmpty())
            return;
        modal->finishWith(QVariantMap{{QStringLiteral("keyword"), keywordText},
                                      {QStringLiteral("replyText"), replyText},
                                      {QStringLiteral("delayText"), delay->text()},
                                      {QStringLiteral("active"), active->isChecked()}});
    });
    keyword->setFocus(Qt::OtherFocusReason);
    // From here on only the answer is used, not the field widgets: Save has already copied their
    // values into the map.
    const QVariant answer = co_await modalAnswer(modal);
    // An invalid QVariant means no rule was given, and the caller gets nullopt. Save's answer
    // holds a map and so is valid.
    if (!answer.isValid())
        co_return std::nullopt;
    // The keys must match those written by the Save handler; a misspelt one would give an empty
    // text or false without an error.
    const QVariantMap fields = answer.toMap();
    co_return AutoReplyFields{fields.value(QStringLiteral("keyword")).toString(), fields.value(QStringLiteral("replyText")).toString(),
                              fields.value(QStringLiteral("delayText")).toString(), fields.value(QStringLiteral("active")).toBool()};
}

// Not a coroutine itself: it passes on the dialog's own task, and the caller awaits that.
QCoro::Task<bool> confirmDelete(QWidget *context)
{
    return showDesktopConfirmDialog(context, QStringLiteral("Delete Auto-Reply Rule"), QStringLiteral("Are you sure you want to delete this rule?"),
                                    QStringLiteral("Delete"), true);
}

} // namespace AutoReplyDialogs
