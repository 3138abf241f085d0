/*
 * Asks for a reason, optional details and whether to block, and completes with the filled report
 * or none. ask() builds the card, opens it in a modal over the context and suspends until the
 * modal signals its answer. The report travels through the modal as a QVariant; an answer that
 * does not convert back to one counts as none.
 */
#include "features/chats/ui/report_user_dialog.h"

#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <QCoroSignal>

namespace {

constexpr int kDialogWidth = 500;
constexpr int kDetailsLimit = 500;
constexpr QRgb kReportOrange = 0xFFFF9800;

} // namespace

namespace ReportUserDialog {

// The chosen button's text is stored as the report's reason, so rewording an entry changes the
// reported value too.
QStringList reasons()
{
    return {QStringLiteral("Spam"),         QStringLiteral("Harassment"),    QStringLiteral("Inappropriate content"),
            QStringLiteral("Fake account"), QStringLiteral("Scam or fraud"), QStringLiteral("Other")};
}

QCoro::Task<std::optional<UserReport>> ask(QWidget *context, QString userName)
{
    auto *card = new DesktopAlertCard(QStringLiteral("Report ") + userName);
    card->setObjectName(QStringLiteral("reportUserDialog"));
    card->setMaximumWidth(kDialogWidth);
    card->setFixedWidth(kDialogWidth);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(QStringLiteral("Why are you reporting this user?")));
    // A button group is exclusive by default: picking one reason clears the one before.
    auto *choices = new QButtonGroup(body);
    for (const QString &reason : reasons()) {
        auto *radio = new QRadioButton(reason);
        choices->addButton(radio);
        column->addWidget(radio);
    }
    column->addSpacing(8);
    column->addWidget(new QLabel(QStringLiteral("Additional details (optional)")));
    auto *details = new QPlainTextEdit;
    details->setObjectName(QStringLiteral("reportDetails"));
    details->setPlaceholderText(QStringLiteral("Provide more information"));
    details->setFixedHeight(details->fontMetrics().lineSpacing() * 3 + 16);
    // Input stops at the limit, as a single-line field's maximum length would.
    QObject::connect(details, &QPlainTextEdit::textChanged, details, [details] {
        const QString text = details->toPlainText();
        if (text.size() > kDetailsLimit) {
            // Setting the text emits textChanged again; the nested call finds 500 characters and
            // stops there. It also resets the cursor, which is therefore moved back to the end.
            details->setPlainText(text.left(kDetailsLimit));
            details->moveCursor(QTextCursor::End);
        }
    });
    column->addWidget(details);
    auto *block = new QCheckBox(QStringLiteral("Also block this user"));
    column->addWidget(block);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    scroll->setMinimumHeight(body->sizeHint().height());
    // Comes after setWidget(), which switches the body's background fill on. Both fills must be
    // off for the card to show through.
    body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    card->addWidget(scroll);
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    QPushButton *report = card->addButton(QStringLiteral("Report"), false);
    report->setObjectName(QStringLiteral("reportButton"));
    // The disabled colour puts an alpha in front of the same orange: name() gives "#ff9800",
    // mid(1) drops the "#", and the result is #80ff9800, about half opaque.
    report->setStyleSheet(QStringLiteral("QPushButton { color: %1; } QPushButton:disabled { color: #80%2; }")
                              .arg(QColor::fromRgba(kReportOrange).name(), QColor::fromRgba(kReportOrange).name().mid(1)));
    // No reason is preselected, so the button starts disabled and the handler below enables it
    // once one is checked.
    report->setEnabled(false);
    QObject::connect(choices, &QButtonGroup::buttonToggled, report, [report, choices] { report->setEnabled(choices->checkedButton() != nullptr); });

    CentredModal *modal = CentredModal::open(context, card);
    QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    QObject::connect(report, &QPushButton::clicked, modal, [modal, choices, details, block] {
        if (!choices->checkedButton())
            return;
        UserReport filled;
        filled.reason = choices->checkedButton()->text();
        const QString text = details->toPlainText().trimmed();
        // Details of nothing but blanks stay unset instead of becoming an empty text.
        if (!text.isEmpty())
            filled.details = text;
        filled.block = block->isChecked();
        modal->finishWith(QVariant::fromValue(filled));
    });
    // From here on only the returned value is used, none of the widgets, which need not outlast
    // the modal.
    const QVariant answer = co_await qCoro(modal, &CentredModal::answered);
    if (!answer.canConvert<UserReport>())
        co_return std::nullopt;
    co_return answer.value<UserReport>();
}

} // namespace ReportUserDialog
