/*
 * Fills a list page with the user's labels and runs the dialogs that add, rename and delete them.
 * A load stores the fetched labels in _labels and rebuilds the cards from it. The buttons go
 * through plain methods that launch a coroutine, which asks the user first and then hands the
 * repository's task to settleChange.
 */
#include "features/labels/ui/labels_screen.h"

#include "features/labels/labels_repository.h"
#include "features/labels/ui/label_dialogs.h"
#include "widgets/clamped_label.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

LabelsScreen::LabelsScreen(LabelsRepository &repository, QWidget *parent)
    : ManagementListScreen(QStringLiteral("labels"), QStringLiteral("Labels"), QStringLiteral("Add Label"), parent), _repository(repository)
{
    setObjectName(QStringLiteral("LabelsScreen"));
    setFailureIcon(ShellGlyphs::pixmap(ShellGlyph::errorOutline, 48, QColor::fromRgba(kDeleteRed), 2.0));
    setEmptyPage({iconLabel(ShellGlyph::label, 56, mutedColor()), textLabel(QStringLiteral("No labels yet"), DesktopTypography::listTitle(false, dark())),
                  textLabel(QStringLiteral("Click + to create your first label"), DesktopTypography::listSubtitle(false, dark()))});
    connect(addButton(), &QToolButton::clicked, this, [this] { showAddEditDialog(); });
    // Comes last, so that the failure icon and the empty page are set before a load can need them.
    // Inside a constructor the virtual call stops at this class, so a further override would not
    // run.
    reload();
}

void LabelsScreen::reload()
{
    startLoad<Label>([this] { return _repository.getLabels(); },
                     [this](QList<Label> labels) {
                         _labels = std::move(labels);
                         rebuildList();
                     });
}

QString LabelsScreen::failureText(const QString &) const
{
    return QStringLiteral("Failed to load labels");
}

void LabelsScreen::rebuildList()
{
    // Old cards go first; without this each reload would add a second set to the first.
    clearCards();
    const QColor primary = DesktopTheme::current().scheme.primary;
    for (const Label &label : std::as_const(_labels)) {
        QHBoxLayout *row = addCard(QStringLiteral("labelCard:") + QString::number(label.id));
        row->addWidget(iconLabel(ShellGlyph::label, 22, primary));
        row->addWidget(clampedText(label.name, DesktopTypography::listTitle(false, dark()), 1), 1);
        QToolButton *edit = iconButton(ShellGlyph::edit, QStringLiteral("Edit"), mutedColor(), QStringLiteral("Edit"));
        QToolButton *remove = iconButton(ShellGlyph::trash, QStringLiteral("Delete"), QColor::fromRgba(kDeleteRed), QStringLiteral("Delete"));
        row->addWidget(edit);
        row->addWidget(remove);
        // The label is copied into the handler, because the next load replaces _labels and a
        // reference into the list would dangle.
        connect(edit, &QToolButton::clicked, this, [this, label] { showAddEditDialog(label); });
        connect(remove, &QToolButton::clicked, this, [this, label] { deleteLabel(label); });
    }
}

void LabelsScreen::showAddEditDialog(std::optional<Label> label)
{
    launchGuarded(addOrEdit(std::move(label)), QStringLiteral("Label dialog"));
}

void LabelsScreen::deleteLabel(Label label)
{
    launchGuarded(remove(std::move(label)), QStringLiteral("Delete label"));
}

// The label comes by value, so the coroutine keeps its own copy while the dialog is open.
QCoro::Task<> LabelsScreen::addOrEdit(std::optional<Label> label)
{
    QPointer<LabelsScreen> self(this);
    LabelsRepository &repository = _repository;
    // Plain locals: a conditional's temporaries inside a co_await expression are not safe here.
    const QString title = label ? QStringLiteral("Edit Label") : QStringLiteral("Add Label");
    const QString current = label ? label->name : QString();
    const std::optional<QString> name = co_await LabelDialogs::askName(this, title, QStringLiteral("Save"), current);
    // No name means the dialog was cancelled. The screen may also have been destroyed while the
    // dialog was up, so self is tested before any member is used.
    if (!name || !stillAlive(self))
        co_return;
    // The id picks the label to rename, and askName has already ruled out a blank name.
    if (label)
        settleChange(repository.updateLabel(label->id, *name), QStringLiteral("Failed: "), QStringLiteral("Label updated"));
    else
        settleChange(repository.createLabel(*name), QStringLiteral("Failed: "), QStringLiteral("Label added"));
}

QCoro::Task<> LabelsScreen::remove(Label label)
{
    QPointer<LabelsScreen> self(this);
    LabelsRepository &repository = _repository;
    const bool confirmed = co_await LabelDialogs::confirmDelete(this);
    // An unconfirmed deletion ends here with no request and no message.
    if (!confirmed || !stillAlive(self))
        co_return;
    // The repository's failure already reads "Failed to delete label: " and the cause.
    settleChange(repository.deleteLabel(label.id), QString(), QStringLiteral("Label deleted"));
}
