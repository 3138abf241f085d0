/*
 * Builds the dialogs that decide who sees a status and who is alerted about it: an audience editor
 * and two tick lists for people. Each show function lays out a panel with audienceDialogFrame(),
 * wires the buttons, opens it in a CentredModal and waits for the modal's answer; a false or empty
 * answer becomes no result. The editor changes only its working copy, and sync() redraws the rows
 * from that copy after a change. What has to outlast the wait sits in shared pointers held by both
 * the signal handlers and the coroutine, so no widget is read after the modal has answered.
 */
#include "features/status/ui/status_audience_editor.h"

#include "widgets/centred_modal.h"
#include "widgets/snackbar_helper.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

QLabel *audienceSubtitle(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setIndent(28);
    label->setStyleSheet(QStringLiteral("color:#667781;font-size:12px;"));
    return label;
}

QPushButton *audienceTextButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A titled panel with a body and the two dialog buttons, as the small dialogs of the composer show.
struct AudienceDialogFrame {
    QWidget *panel;
    QVBoxLayout *body;
    QPushButton *cancel;
    QPushButton *confirm;
};

// The panel has no parent here, and its buttons do nothing yet: the caller adds the body, connects
// both buttons and hands the panel to the modal. The body's size is fixed, so showing or hiding
// widgets inside it does not resize the dialog.
AudienceDialogFrame audienceDialogFrame(const QString &title, const QString &confirmText, QSize bodySize)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("StatusDialog"));
    panel->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 20, 24, 16);
    auto *heading = new QLabel(title, panel);
    heading->setStyleSheet(QStringLiteral("font-size:18px;font-weight:600;"));
    layout->addWidget(heading);
    auto *bodyHost = new QWidget(panel);
    bodyHost->setFixedSize(bodySize);
    auto *body = new QVBoxLayout(bodyHost);
    body->setContentsMargins(0, 8, 0, 8);
    layout->addWidget(bodyHost);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = audienceTextButton(QStringLiteral("Cancel"), panel);
    auto *confirm = audienceTextButton(confirmText, panel);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    return {panel, body, cancel, confirm};
}

} // namespace

StatusAudienceEditor::StatusAudienceEditor(StatusAudienceChoice current, StatusPeoplePicker pick, bool dark, QWidget *parent)
    : QWidget(parent), _working(std::move(current)), _pick(std::move(pick)), _contacts(new QRadioButton(QStringLiteral("All my contacts"), this)),
      _only(new QRadioButton(QStringLiteral("Only selected people"), this)), _except(new QRadioButton(QStringLiteral("My contacts except…"), this)),
      _onlySubtitle(audienceSubtitle(this)), _exceptSubtitle(audienceSubtitle(this)),
      _chooseIncluded(audienceTextButton(QStringLiteral("Choose…"), this)), _chooseExcluded(audienceTextButton(QStringLiteral("Choose to exclude…"), this))
{
    setObjectName(QStringLiteral("StatusAudienceEditor"));
    setStyleSheet(dark ? QStringLiteral("color:#e9edef;") : QStringLiteral("color:#111b21;"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *note = new QLabel(QStringLiteral("Applied when you tap Share (same as your status privacy in settings)."), this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("font-size:13px;"));
    layout->addWidget(note);
    layout->addSpacing(12);
    // Radio rows act on click only: a row set by sync() must not count as the user's choice.
    for (QRadioButton *radio : {_contacts, _only, _except})
        radio->setAutoExclusive(false);
    layout->addWidget(_contacts);
    layout->addWidget(_only);
    layout->addWidget(_onlySubtitle);
    layout->addWidget(_chooseIncluded, 0, Qt::AlignRight);
    layout->addWidget(_except);
    layout->addWidget(_exceptSubtitle);
    layout->addWidget(_chooseExcluded, 0, Qt::AlignRight);
    layout->addStretch();
    connect(_contacts, &QRadioButton::clicked, this, [this] { choose(QStringLiteral("contacts")); });
    connect(_only, &QRadioButton::clicked, this, [this] { choose(QStringLiteral("only_share_with")); });
    connect(_except, &QRadioButton::clicked, this, [this] { choose(QStringLiteral("contacts_except")); });
    connect(_chooseIncluded, &QPushButton::clicked, this, &StatusAudienceEditor::chooseIncluded);
    connect(_chooseExcluded, &QPushButton::clicked, this, &StatusAudienceEditor::chooseExcluded);
    // Runs last, since it touches both subtitles and both buttons; it also hides the "Choose"
    // buttons that do not belong to the starting choice.
    sync();
}

// A word other than the first two gives the "except" row, even one for which sync() would tick
// nothing.
QRadioButton *StatusAudienceEditor::row(const QString &privacy) const
{
    if (privacy == u"contacts")
        return _contacts;
    return privacy == u"only_share_with" ? _only : _except;
}

void StatusAudienceEditor::choose(const QString &privacy)
{
    _working = StatusAudienceRules::choose(_working, privacy);
    // With auto-exclusion off, a click on the row already chosen unticks it, and a click on
    // another leaves the old one ticked. Setting the three states again from the working copy puts
    // both right.
    sync();
}

void StatusAudienceEditor::sync()
{
    // "everyone" or a word the editor does not offer selects no row.
    _contacts->setChecked(_working.privacy == u"contacts");
    _only->setChecked(_working.privacy == u"only_share_with");
    _except->setChecked(_working.privacy == u"contacts_except");
    _onlySubtitle->setText(StatusAudienceRules::onlySubtitle(_working));
    _exceptSubtitle->setText(StatusAudienceRules::exceptSubtitle(_working));
    _chooseIncluded->setVisible(_working.privacy == u"only_share_with");
    _chooseExcluded->setVisible(_working.privacy == u"contacts_except");
}

void StatusAudienceEditor::chooseIncluded()
{
    QPointer<StatusAudienceEditor> self(this);
    // The picker answers later, perhaps after the editor is gone, hence the guarded pointer. A
    // result replaces the whole list, and an empty list counts as a result; no value means
    // cancelled and leaves the list as it was. The excluded list is handled in the same way.
    QCoro::connect(_pick(this, _working.included, QStringLiteral("Share with")), this, [self](const std::optional<QList<qint64>> &ids) {
        if (self && ids) {
            self->_working.included = *ids;
            self->sync();
        }
    });
}

void StatusAudienceEditor::chooseExcluded()
{
    QPointer<StatusAudienceEditor> self(this);
    QCoro::connect(_pick(this, _working.excluded, QStringLiteral("Exclude")), this, [self](const std::optional<QList<qint64>> &ids) {
        if (self && ids) {
            self->_working.excluded = *ids;
            self->sync();
        }
    });
}

void StatusAudienceEditor::save()
{
    // A refused save leaves the modal open with the working copy intact, so the user can go on
    // choosing.
    if (!StatusAudienceRules::canSave(_working)) {
        SnackbarHelper::showInfo(this, QStringLiteral("Pick at least one person for “Only selected”."));
        return;
    }
    // Closing passes on only "true"; the choice itself is read through working(). Outside a modal
    // nothing is closed.
    if (CentredModal *modal = CentredModal::enclosing(this))
        modal->finishWith(true);
}

QCoro::Task<std::optional<StatusAudienceChoice>> showStatusAudienceEditor(QWidget *context, StatusAudienceChoice current, StatusPeoplePicker pick, bool dark)
{
    AudienceDialogFrame frame = audienceDialogFrame(QStringLiteral("Who can see your status"), QStringLiteral("Save"), QSize(420, 300));
    auto *editor = new StatusAudienceEditor(std::move(current), std::move(pick), dark, frame.panel);
    frame.body->addWidget(editor);
    auto kept = std::make_shared<std::optional<StatusAudienceChoice>>();
    // The choice is stored before save() closes the modal, because the coroutine reads it once the
    // answer arrives. The same canSave() test guards both steps, so a refused save stores nothing.
    QObject::connect(frame.confirm, &QPushButton::clicked, editor, [editor, kept] {
        if (StatusAudienceRules::canSave(editor->working()))
            *kept = StatusAudienceRules::saved(editor->working());
        editor->save();
    });
    CentredModal *modal = CentredModal::open(context, frame.panel);
    QObject::connect(frame.cancel, &QPushButton::clicked, modal, [modal] { modal->finishWith(false); });
    const QVariant answer = co_await qCoro(modal, &CentredModal::answered);
    // Only a true answer hands back the stored choice. An invalid QVariant converts to false, so
    // an answer without a value counts as a cancel.
    if (answer.toBool())
        co_return *kept;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<qint64>>> showStatusPeoplePicker(QWidget *context, QList<StatusPickerEntry> entries, QList<qint64> chosen, QString title)
{
    // The list was passed by value, so sorting leaves the caller's order alone. std::sort is not
    // stable: labels that differ only in case may come in either order.
    std::sort(entries.begin(), entries.end(), [](const StatusPickerEntry &a, const StatusPickerEntry &b) { return a.label.toLower() < b.label.toLower(); });
    AudienceDialogFrame frame = audienceDialogFrame(title, QStringLiteral("OK"), QSize(420, 400));
    // Starts as a copy of the earlier choice, so ids without a row in the list stay in the result,
    // and OK on an empty list returns the choice unchanged.
    auto ticked = std::make_shared<QList<qint64>>(chosen);
    if (entries.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("No registered contacts"), frame.panel);
        none->setAlignment(Qt::AlignCenter);
        frame.body->addWidget(none);
    } else {
        auto *list = new QListWidget(frame.panel);
        list->setObjectName(QStringLiteral("StatusPeopleList"));
        for (const StatusPickerEntry &entry : entries) {
            auto *item = new QListWidgetItem(entry.label, list);
            item->setData(Qt::UserRole, entry.id);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(chosen.contains(entry.id) ? Qt::Checked : Qt::Unchecked);
        }
        // Connected after the rows are filled. Earlier, storing an id on a row not yet ticked
        // would have removed that id from the list, and ticking it would have appended it at the
        // end, losing the order of choice.
        QObject::connect(list, &QListWidget::itemChanged, list, [ticked](QListWidgetItem *item) {
            const qint64 id = item->data(Qt::UserRole).toLongLong();
            // The contains() test keeps an id from being added twice when a ticked row changes in
            // some other way. Example: from 7, 3, unticking 7, ticking 9 and then ticking 7 again
            // gives 3, 9, 7.
            if (item->checkState() == Qt::Checked && !ticked->contains(id))
                ticked->append(id);
            else if (item->checkState() != Qt::Checked)
                ticked->removeAll(id);
        });
        frame.body->addWidget(list);
    }
    CentredModal *modal = CentredModal::open(context, frame.panel);
    QObject::connect(frame.cancel, &QPushButton::clicked, modal, [modal] { modal->finishWith(false); });
    QObject::connect(frame.confirm, &QPushButton::clicked, modal, [modal] { modal->finishWith(true); });
    const QVariant answer = co_await qCoro(modal, &CentredModal::answered);
    if (!answer.toBool())
        co_return std::nullopt;
    co_return *ticked;
}

QCoro::Task<std::optional<QList<StatusMentionTarget>>> showStatusMentionPicker(QWidget *context, QList<StatusMentionTarget> people,
                                                                                QList<StatusMentionTarget> chosen)
{
    // The people of the chats, then those chosen before who have no chat any more.
    for (const StatusMentionTarget &target : chosen)
        if (std::none_of(people.cbegin(), people.cend(), [&target](const StatusMentionTarget &p) { return p.userId == target.userId; }))
            people.append(target);
    std::sort(people.begin(), people.end(), [](const StatusMentionTarget &a, const StatusMentionTarget &b) { return a.name.toLower() < b.name.toLower(); });
    AudienceDialogFrame frame = audienceDialogFrame(QStringLiteral("Mention people"), QStringLiteral("Done"), QSize(420, 420));
    // Holds the ticks apart from the rows, because each search rebuilds the list and deletes its
    // items.
    auto selected = std::make_shared<QSet<qint64>>();
    for (const StatusMentionTarget &target : chosen)
        selected->insert(target.userId);
    auto *search = new QLineEdit(frame.panel);
    search->setPlaceholderText(QStringLiteral("Search people"));
    frame.body->addWidget(search);
    frame.body->addSpacing(12);
    auto *list = new QListWidget(frame.panel);
    list->setObjectName(QStringLiteral("StatusMentionList"));
    auto *none = new QLabel(QStringLiteral("No people found."), frame.panel);
    none->setAlignment(Qt::AlignCenter);
    frame.body->addWidget(list);
    frame.body->addWidget(none);
    QPushButton *done = frame.confirm;
    const auto label = [done, selected] { done->setText(selected->isEmpty() ? QStringLiteral("Done") : QStringLiteral("Done (%1)").arg(selected->size())); };
    // Captures its own copy of the people, already merged and sorted, so later searches filter the
    // full list and not the previous matches.
    const auto fill = [list, none, people, selected, search] {
        const QString needle = search->text().trimmed().toLower();
        // Needed for the ticks to survive a refill: storing the id on a new row that is still
        // unticked would otherwise reach the itemChanged handler, which would drop the id from the
        // set before the tick is read from it.
        const QSignalBlocker quiet(list);
        list->clear();
        for (const StatusMentionTarget &person : people) {
            // An empty search keeps everybody. Otherwise part of the name or of the id is enough:
            // "12" finds user 312.
            if (!needle.isEmpty() && !person.name.toLower().contains(needle) && !QString::number(person.userId).contains(needle))
                continue;
            auto *item = new QListWidgetItem(person.name, list);
            item->setData(Qt::UserRole, person.userId);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(selected->contains(person.userId) ? Qt::Checked : Qt::Unchecked);
        }
        list->setVisible(list->count() > 0);
        none->setVisible(list->count() == 0);
    };
    QObject::connect(list, &QListWidget::itemChanged, list, [selected, label](QListWidgetItem *item) {
        const qint64 id = item->data(Qt::UserRole).toLongLong();
        if (item->checkState() == Qt::Checked)
            selected->insert(id);
        else
            selected->remove(id);
        label();
    });
    QObject::connect(search, &QLineEdit::textChanged, list, fill);
    fill();
    // Filling sends no change signals, so the count for people chosen earlier has to be put on the
    // button here; with three of them it reads "Done (3)".
    label();
    CentredModal *modal = CentredModal::open(context, frame.panel);
    QObject::connect(frame.cancel, &QPushButton::clicked, modal, [modal] { modal->finishWith(false); });
    QObject::connect(done, &QPushButton::clicked, modal, [modal] { modal->finishWith(true); });
    const QVariant answer = co_await qCoro(modal, &CentredModal::answered);
    if (!answer.toBool())
        co_return std::nullopt;
    QList<StatusMentionTarget> result;
    // Goes through all people, not the visible rows, so somebody ticked and then hidden by a
    // search is still returned. The result follows the name order, not the order of ticking, and
    // "Done" with nobody ticked gives an empty list, which differs from the missing value of a
    // cancel.
    for (const StatusMentionTarget &person : people)
        if (selected->contains(person.userId))
            result.append(person);
    co_return result;
}
