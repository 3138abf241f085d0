/*
 * Builds the form for a contact's name, phone and note and runs it in a modal as an awaitable
 * question. The form only validates and emits: a save that passes sends out the trimmed values, a
 * cancel sends a bare signal. The awaiting function ties both signals to the modal, which does the
 * closing, and then waits for the modal's answer. A shared result slot, empty at first, carries
 * the values from the save handler to the waiting coroutine, so an ending without a save yields
 * none.
 */
#include "features/contacts/ui/edit_contact_dialog.h"

#include "widgets/centred_modal.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"
#include "widgets/text_field_limits.h"
#include "widgets/theme_brightness.h"

#include <QAction>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kEditDialogWidth = 440;
// A share of the window's height: 1000 px gives 700 px.
constexpr double kEditDialogHeightFraction = 0.7;

// The label doubles as placeholder and accessible name; the icon's colour is picked here, once,
// from `dark`.
QLineEdit *editField(const QString &label, ShellGlyph glyph, const QString &text, bool dark, QWidget *parent)
{
    auto *field = new QLineEdit(text, parent);
    field->setPlaceholderText(label);
    field->setAccessibleName(label);
    field->addAction(QIcon(ShellGlyphs::pixmap(glyph, 18, dark ? QColor(0xFF8696A0) : QColor(0, 0, 0, 138))), QLineEdit::LeadingPosition);
    field->setMinimumHeight(40);
    return field;
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font(DesktopTypography::fontFamily());
    font.setPixelSize(12);
    label->setFont(font);
    return label;
}

} // namespace

EditCorvessaContactForm::EditCorvessaContactForm(const QString &name, const QString &phone, const std::optional<QString> &note, bool dark, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("editCorvessaContactForm"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(0);
    column->addWidget(fieldLabel(QStringLiteral("Name"), this));
    _nameController = editField(QStringLiteral("Name"), ShellGlyph::person, name, dark, this);
    column->addWidget(_nameController);
    column->addSpacing(16);
    column->addWidget(fieldLabel(QStringLiteral("Phone"), this));
    _phoneController = editField(QStringLiteral("Phone"), ShellGlyph::phone, phone, dark, this);
    // The hint only guides on-screen keyboards and filters nothing typed on a real one, so
    // `save()` may receive any text here.
    _phoneController->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(_phoneController);
    column->addSpacing(16);
    column->addWidget(fieldLabel(QStringLiteral("Note (optional)"), this));
    _noteController = new QPlainTextEdit(note.value_or(QString()), this);
    _noteController->setAccessibleName(QStringLiteral("Note (optional)"));
    // Room for two lines of text plus 16 px: a line spacing of 17 px gives 50 px.
    _noteController->setFixedHeight(_noteController->fontMetrics().lineSpacing() * 2 + 16);
    TextFieldLimits::limitLength(_noteController, kNoteLimit);
    column->addWidget(_noteController);
    auto *counter = new QLabel(this);
    counter->setAlignment(Qt::AlignRight);
    // Counts UTF-16 units of the untrimmed text, so 12 plain letters show "12/500" and an emoji
    // outside the basic plane adds 2.
    const auto count = [counter, this] { counter->setText(QStringLiteral("%1/%2").arg(_noteController->toPlainText().size()).arg(kNoteLimit)); };
    connect(_noteController, &QPlainTextEdit::textChanged, counter, count);
    // The initial note was set before the connection above existed, so the counter has to be
    // filled once by hand.
    count();
    column->addWidget(counter);
    column->addSpacing(20);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    _cancel = new QPushButton(QStringLiteral("Cancel"), this);
    _cancel->setCursor(Qt::PointingHandCursor);
    _cancel->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #00A884; padding: 8px 14px; }"));
    _save = new QPushButton(QStringLiteral("Save"), this);
    _save->setCursor(Qt::PointingHandCursor);
    _save->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 18px; background: #00A884; color: white; padding: 8px 20px; }"));
    buttons->addWidget(_cancel);
    buttons->addWidget(_save);
    column->addLayout(buttons);
    connect(_cancel, &QPushButton::clicked, this, &EditCorvessaContactForm::cancelled);
    connect(_save, &QPushButton::clicked, this, &EditCorvessaContactForm::save);
}

// Checks run on the trimmed values, so a name of blanks counts as empty. The name is checked first
// and one warning is shown at a time; the note is not checked and may go out empty. The form stays
// open until a listener of `saved` closes it.
void EditCorvessaContactForm::save()
{
    const EditedContact values{_nameController->text().trimmed(), _phoneController->text().trimmed(), _noteController->toPlainText().trimmed()};
    if (values.displayName.isEmpty()) {
        SnackbarHelper::showWarning(this, QStringLiteral("Name is required"));
        return;
    }
    if (values.phone.isEmpty()) {
        SnackbarHelper::showWarning(this, QStringLiteral("Phone is required"));
        return;
    }
    Q_EMIT saved(values);
}

QCoro::Task<std::optional<EditedContact>> showEditCorvessaContactDialog(QWidget *context, QString name, std::optional<QString> note, QString phone)
{
    if (!context)
        co_return std::nullopt;
    auto *form = new EditCorvessaContactForm(name, phone, note, isDarkContext(context->window()));
    CentredModal *modal = openDesktopCenterModal(context, QStringLiteral("Edit in Corvessa"), form, kEditDialogWidth, kEditDialogHeightFraction);
    // Held by both the coroutine and the save handler, so the slot stays valid for whichever of
    // them lasts longer.
    auto result = std::make_shared<std::optional<EditedContact>>();
    // The values must be stored before the modal is finished, because finishing it is what lets
    // the waiting coroutine read them.
    QObject::connect(form, &EditCorvessaContactForm::saved, modal, [modal, result](const EditedContact &values) {
        *result = values;
        modal->finishWith(true);
    });
    QObject::connect(form, &EditCorvessaContactForm::cancelled, modal, [modal] { modal->dismiss(); });
    form->nameField()->setFocus();
    co_await qCoro(modal, &CentredModal::answered);
    co_return *result;
}
