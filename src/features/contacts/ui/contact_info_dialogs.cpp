/*
 * Asks the user to pick a label or to type a report reason, each in a modal card. Both coroutines
 * open the card first and connect its buttons afterwards, because the handlers need the modal that
 * open() returns. They then wait for the modal's answer: finishWith() supplies a value, and an
 * invalid answer becomes std::nullopt.
 */
#include "features/contacts/ui/contact_info_dialogs.h"

#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QCoroSignal>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kLabelListWidth = 320;
constexpr QRgb kContactInfoRed = 0xFFEA4335;

} // namespace

// The labels are taken by value because they are read again after the wait, when the caller's list
// may be gone.
QCoro::Task<std::optional<ContactInfoLabel>> chooseContactLabel(QWidget *context, QList<ContactInfoLabel> labels)
{
    auto *card = new DesktopAlertCard(QStringLiteral("Add to list"));
    card->setObjectName(QStringLiteral("addToListDialog"));
    auto *rows = new QWidget;
    rows->setFixedWidth(kLabelListWidth);
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    QList<QPushButton *> buttons;
    for (const ContactInfoLabel &label : std::as_const(labels)) {
        auto *row = new QPushButton(QIcon(ShellGlyphs::pixmap(ShellGlyph::label, 20, QColor(0xFF00A884))), label.name, rows);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px; border: none; }"));
        column->addWidget(row);
        buttons.append(row);
    }
    card->addWidget(rows);
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    CentredModal *modal = CentredModal::open(context, card);
    QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    // Each button answers with its position, captured by value. Position 0 is still a valid
    // QVariant, so choosing the first label isn't mistaken for cancelling.
    for (qsizetype i = 0; i < buttons.size(); ++i)
        QObject::connect(buttons.at(i), &QPushButton::clicked, modal, [modal, i] { modal->finishWith(qint64(i)); });
    const QVariant answer = co_await qCoro(modal, &CentredModal::answered);
    if (!answer.isValid())
        co_return std::nullopt;
    // The position is in range because one button was made per label, in list order, and the list
    // hasn't changed since.
    co_return labels.at(answer.toLongLong());
}

QCoro::Task<std::optional<QString>> askContactReportReason(QWidget *context)
{
    auto *card = new DesktopAlertCard(QStringLiteral("Report Contact"));
    card->setObjectName(QStringLiteral("reportContactDialog"));
    card->addText(QStringLiteral("Why are you reporting this contact?"));
    auto *reason = new QPlainTextEdit;
    reason->setObjectName(QStringLiteral("reportReason"));
    reason->setPlaceholderText(QStringLiteral("Enter reason (e.g., spam, harassment, inappropriate content)"));
    // Room for three lines of text plus 16 pixels: with a line spacing of 18 the box is 70 high.
    reason->setFixedHeight(reason->fontMetrics().lineSpacing() * 3 + 16);
    card->addWidget(reason, 8);
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    QPushButton *report = card->addButton(QStringLiteral("Report"), false);
    report->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(QColor::fromRgba(kContactInfoRed).name()));
    CentredModal *modal = CentredModal::open(context, card);
    QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    // A reason of only spaces keeps the dialog open with a hint, so a text answer that leaves here
    // is trimmed and not empty.
    QObject::connect(report, &QPushButton::clicked, modal, [modal, reason, card] {
        const QString text = reason->toPlainText().trimmed();
        if (text.isEmpty()) {
            SnackbarHelper::showInfo(card, QStringLiteral("Please enter a reason"));
            return;
        }
        modal->finishWith(text);
    });
    const QVariant answer = co_await qCoro(modal, &CentredModal::answered);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}
