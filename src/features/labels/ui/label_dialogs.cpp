/*
 * Shows the label dialogs: entering a name, choosing a label and confirming a deletion. Each
 * function builds a card, opens it in a modal, connects the buttons to it and then waits in
 * answerOf() for the modal to close. Buttons pass their result through finishWith(), and a
 * dismissed modal yields an invalid QVariant, which becomes "no value" or false. The functions
 * change no labels themselves; the caller acts on the result.
 */
#include "features/labels/ui/label_dialogs.h"

#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/shell_glyphs.h"
#include "widgets/text_field_limits.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <QCoroSignal>

namespace {

constexpr int kFieldWidth = 400;
constexpr int kListMinWidth = 280;
constexpr int kListMaxWidth = 360;
// With rows of 44 pixels, eight fit whole (352) and a ninth shows in part before the list scrolls.
constexpr int kListMaxHeight = 360;
constexpr int kRowHeight = 44;

// Completes with what the modal was closed with; none when it was dismissed.
QCoro::Task<QVariant> answerOf(CentredModal *modal)
{
    // Listening for the signal begins here, so an earlier answer would be missed. The callers do
    // not suspend between opening the modal and this call, which leaves no time for a click.
    co_return co_await qCoro(modal, &CentredModal::answered);
}

} // namespace

namespace LabelDialogs {

QCoro::Task<std::optional<QString>> askName(QWidget *context, QString title, QString confirmText, QString initial)
{
    auto *card = new DesktopAlertCard(title);
    card->setObjectName(QStringLiteral("labelNameDialog"));
    auto *caption = new QLabel(QStringLiteral("Label Name"));
    card->addWidget(caption);
    auto *field = new QLineEdit(initial);
    field->setObjectName(QStringLiteral("labelNameField"));
    field->setPlaceholderText(QStringLiteral("e.g., \"Work\", \"Family\""));
    // QLineEdit also cuts text it already holds, so a longer `initial` is shortened to the limit.
    field->setMaxLength(kNameLimit);
    field->setFixedWidth(kFieldWidth);
    card->addWidget(field, 6);
    QLabel *counter = TextFieldLimits::characterCounter(field, kNameLimit);
    counter->setObjectName(QStringLiteral("labelNameCounter"));
    card->addWidget(counter, 4);
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    QPushButton *confirm = card->addButton(confirmText, true);
    CentredModal *modal = CentredModal::open(context, card);
    QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    // Shared by the confirm button and the Return key. "  Work " closes the dialog with "Work",
    // while a name of blanks only does nothing and leaves the dialog open, so the caller never
    // receives an empty name.
    const auto submit = [modal, field] {
        const QString name = field->text().trimmed();
        if (!name.isEmpty())
            modal->finishWith(name);
    };
    QObject::connect(confirm, &QPushButton::clicked, modal, submit);
    QObject::connect(field, &QLineEdit::returnPressed, modal, submit);
    field->setFocus(Qt::OtherFocusReason);
    const QVariant answer = co_await answerOf(modal);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<std::optional<Label>> chooseLabel(QWidget *context, QList<Label> labels)
{
    auto *card = new DesktopAlertCard(QStringLiteral("Add to Label"));
    card->setObjectName(QStringLiteral("addToLabelDialog"));
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumWidth(kListMinWidth);
    scroll->setMaximumWidth(kListMaxWidth);
    // The list is as tall as its rows up to the limit: 3 labels give 132 pixels, 9 would need 396
    // and get 360. Without labels the height is 0 and "Cancel" is the only button.
    scroll->setFixedHeight(std::min<int>(kListMaxHeight, static_cast<int>(labels.size()) * kRowHeight));
    const QIcon icon(ShellGlyphs::pixmap(ShellGlyph::label, 20, QColor::fromRgba(DesktopShellColors::accent), 2.0));
    // The click handlers need the modal, which is opened only after the card has been filled, so
    // the rows are remembered here and connected further down.
    QList<QPushButton *> buttons;
    for (const Label &label : std::as_const(labels)) {
        auto *row = new QPushButton(icon, QStringLiteral("  ") + label.name);
        row->setObjectName(QStringLiteral("labelRow:") + QString::number(label.id));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setFixedHeight(kRowHeight);
        row->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 8px; font-weight: 400; color: %1;")
                               .arg(DesktopAlertCard::titleColor().name(QColor::HexArgb)));
        column->addWidget(row);
        buttons.append(row);
    }
    column->addStretch(1);
    scroll->setWidget(rows);
    // Has to follow setWidget(), which switches the background filling of its widget on. With it
    // off here and on the viewport, the card shows through behind the rows.
    rows->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    card->addWidget(scroll);
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    CentredModal *modal = CentredModal::open(context, card);
    QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    // The row's position is sent instead of the label. It still fits when the answer arrives,
    // because `labels` is this coroutine's own copy and is not changed in between.
    for (qsizetype i = 0; i < buttons.size(); ++i)
        QObject::connect(buttons[i], &QPushButton::clicked, modal, [modal, i] { modal->finishWith(QVariant::fromValue(static_cast<qlonglong>(i))); });
    const QVariant answer = co_await answerOf(modal);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return labels.at(answer.toLongLong());
}

QCoro::Task<bool> confirmDelete(QWidget *context)
{
    auto *card = new DesktopAlertCard(QStringLiteral("Delete Label"));
    card->setObjectName(QStringLiteral("deleteLabelDialog"));
    card->addText(QStringLiteral("Are you sure you want to delete this label? This will remove it from all conversations."));
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    QPushButton *remove = card->addButton(QStringLiteral("Delete"), false);
    remove->setStyleSheet(QStringLiteral("color: #E53935;"));
    CentredModal *modal = CentredModal::open(context, card);
    // "Cancel" answers false instead of dismissing; both end as a refusal below.
    QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->finishWith(false); });
    QObject::connect(remove, &QPushButton::clicked, modal, [modal] { modal->finishWith(true); });
    const QVariant answer = co_await answerOf(modal);
    // A modal closed without an answer counts as "no", so only a click on "Delete" gives true.
    co_return answer.isValid() && answer.toBool();
}

} // namespace LabelDialogs
