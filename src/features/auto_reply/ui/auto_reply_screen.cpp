/*
 * Shows one card per auto-reply rule and turns clicks on the cards into repository calls. Loading
 * goes through reload, which replaces `_rules` and then has rebuildList make the cards anew from
 * it. Adding, editing and deleting run as coroutines that wait for a dialog, check that the screen
 * still exists and only then hand the repository call to settleChange. No action edits `_rules`
 * itself, so a change shows on the cards only once the list has been loaded again.
 */
#include "features/auto_reply/ui/auto_reply_screen.h"

#include "features/auto_reply/auto_reply_repository.h"
#include "features/auto_reply/ui/auto_reply_dialogs.h"
#include "widgets/clamped_label.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"
#include "widgets/info_note.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

constexpr int kNoteWidth = 420;
// The switch reads better a little larger than the other buttons' icons.
constexpr int kToggleSize = 26;

QColor inactiveGrey()
{
    return QColor(0x9E, 0x9E, 0x9E);
}

} // namespace

AutoReplyScreen::AutoReplyScreen(AutoReplyRepository &repository, QWidget *parent)
    : ManagementListScreen(QStringLiteral("autoReplies"), QStringLiteral("Auto-Reply Rules"), QString(), parent), _repository(repository)
{
    setObjectName(QStringLiteral("AutoReplyScreen"));
    auto *note = new InfoNote(QStringLiteral("Auto-replies automatically respond to messages containing your keywords. They only work in "
                                             "one-to-one chats, not in groups."),
                              dark());
    note->fitToWidth(kNoteWidth);
    QLabel *hint = textLabel(QStringLiteral("Tap + to add one"), DesktopTypography::listSubtitle(false, dark()));
    // The bottom margin sets the hint apart from the note that follows it on the empty page.
    hint->setContentsMargins(0, 0, 0, 16);
    setEmptyPage({iconLabel(ShellGlyph::robotOutline, 56, mutedColor()),
                  textLabel(QStringLiteral("No auto-reply rules yet"), DesktopTypography::listTitle(false, dark())), hint, note});
    connect(addButton(), &QToolButton::clicked, this, [this] { showAddEditDialog(); });
    // Called from this constructor, the virtual function resolves to the version in this class; a
    // call in the base constructor could not have reached it.
    reload();
}

void AutoReplyScreen::reload()
{
    startLoad<AutoReplyRule>([this] { return _repository.getAutoReplyRules(); },
                             [this](QList<AutoReplyRule> rules) {
                                 // The answer replaces the whole list instead of being merged into
                                 // it, so a rule that is gone from the answer also loses its card.
                                 _rules = std::move(rules);
                                 rebuildList();
                             });
}

// Builds the middle part of a card as a widget without a parent. The caller must add it to a
// layout that belongs to a widget, as rebuildList does, or nothing owns it.
QWidget *AutoReplyScreen::ruleTexts(const AutoReplyRule &rule) const
{
    auto *texts = new QWidget;
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // Labels put into this row get their parent only when addLayout below ties the row to
    // `column`; the delay row works the same way.
    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    TextStyle keywordStyle = DesktopTypography::listTitle(false, dark());
    keywordStyle.font.setWeight(QFont::Bold);
    QLabel *keyword = clampedText(rule.keyword, keywordStyle, 1);
    keyword->setObjectName(QStringLiteral("autoReplyKeyword"));
    title->addWidget(keyword);
    if (!rule.active) {
        QLabel *badge = textLabel(QStringLiteral("Inactive"), DesktopTypography::_sans(mutedColor(), 600, 11));
        badge->setObjectName(QStringLiteral("autoReplyInactive"));
        // Qt style sheets read eight hex digits with the alpha first: 33 is 51 of 255, so white at
        // 20 % on dark, and 14 is 20 of 255, so black at about 8 % on light.
        badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 4px; padding: 1px 6px; }")
                                 .arg(dark() ? QStringLiteral("#33FFFFFF") : QStringLiteral("#14000000")));
        title->addWidget(badge);
    }
    title->addStretch(1);
    column->addLayout(title);
    const TextStyle replyStyle = DesktopTypography::listSubtitle(false, dark());
    QLabel *reply = clampedText(rule.replyText, replyStyle, 2);
    reply->setObjectName(QStringLiteral("autoReplyText"));
    column->addWidget(reply);
    // A missing delay and a delay of 0 both add no row; 30 gives "30s delay".
    if (rule.delaySeconds && *rule.delaySeconds > 0) {
        auto *delay = new QHBoxLayout;
        delay->setSpacing(4);
        delay->addWidget(iconLabel(ShellGlyph::clock, 14, mutedColor()));
        QLabel *seconds = textLabel(QString::number(*rule.delaySeconds) + QStringLiteral("s delay"), DesktopTypography::_sans(mutedColor(), 400, 12),
                                    Qt::AlignLeft | Qt::AlignVCenter);
        seconds->setObjectName(QStringLiteral("autoReplyDelay"));
        delay->addWidget(seconds);
        delay->addStretch(1);
        column->addLayout(delay);
    }
    return texts;
}

void AutoReplyScreen::rebuildList()
{
    // Must come first, or the cards of the previous load would stay beside the new ones.
    clearCards();
    const QColor accent = QColor::fromRgba(DesktopShellColors::accent);
    for (const AutoReplyRule &rule : std::as_const(_rules)) {
        // The id tells the cards apart, as in "autoReplyCard-7" for rule 7. The buttons have the
        // same object names on every card, so look them up inside one card.
        QHBoxLayout *row = addCard(QStringLiteral("autoReplyCard-") + QString::number(rule.id));
        row->setSpacing(12);
        QLabel *robot = rule.active ? iconLabel(ShellGlyph::robot, 28, accent) : iconLabel(ShellGlyph::robotOutline, 28, inactiveGrey());
        robot->setObjectName(rule.active ? QStringLiteral("autoReplyRobotActive") : QStringLiteral("autoReplyRobotInactive"));
        row->addWidget(robot, 0, Qt::AlignTop);
        row->addWidget(ruleTexts(rule), 1);
        // The icon shows the present state while the text names what a click does: an active rule
        // has the switch on and reads "Disable".
        QToolButton *toggle = rule.active ? iconButton(ShellGlyph::toggleOn, QStringLiteral("Disable"), accent, QStringLiteral("Disable"), kToggleSize)
                                          : iconButton(ShellGlyph::toggleOff, QStringLiteral("Enable"), inactiveGrey(), QStringLiteral("Enable"), kToggleSize);
        toggle->setObjectName(QStringLiteral("autoReplyToggle"));
        QToolButton *edit = iconButton(ShellGlyph::edit, QStringLiteral("Edit"), mutedColor());
        edit->setObjectName(QStringLiteral("autoReplyEdit"));
        QToolButton *remove = iconButton(ShellGlyph::trash, QStringLiteral("Delete"), QColor::fromRgba(kDeleteRed));
        remove->setObjectName(QStringLiteral("autoReplyDelete"));
        row->addWidget(toggle);
        row->addWidget(edit);
        row->addWidget(remove);
        // Each handler keeps its own copy of the rule. A reference into `_rules` would dangle as
        // soon as a reload replaces the list.
        connect(toggle, &QToolButton::clicked, this, [this, rule] { toggleActive(rule); });
        connect(edit, &QToolButton::clicked, this, [this, rule] { showAddEditDialog(rule); });
        connect(remove, &QToolButton::clicked, this, [this, rule] { deleteRule(rule); });
    }
}

// The new flag is the opposite of the state the card was built with, so a rule shown as active
// sends false.
void AutoReplyScreen::toggleActive(AutoReplyRule rule)
{
    // Only the flag: the service keeps the keyword, text and delay as they are.
    settleChange(_repository.updateAutoReplyRule(rule.id, AutoReplyChanges{.active = !rule.active}),
                 QStringLiteral("Failed to update: "), QString());
}

void AutoReplyScreen::showAddEditDialog(std::optional<AutoReplyRule> rule)
{
    // The rule is moved into a by-value parameter, so the coroutine owns it for as long as the
    // dialog stays open.
    launchGuarded(addOrEdit(std::move(rule)), QStringLiteral("Auto-reply rule dialog"));
}

void AutoReplyScreen::deleteRule(AutoReplyRule rule)
{
    launchGuarded(remove(std::move(rule)), QStringLiteral("Delete auto-reply rule"));
}

QCoro::Task<> AutoReplyScreen::addOrEdit(std::optional<AutoReplyRule> rule)
{
    // The screen can be destroyed while the dialog is open. The guard and the repository reference
    // are therefore taken before the wait, when `this` is certain to be valid.
    QPointer<AutoReplyScreen> self(this);
    AutoReplyRepository &repository = _repository;
    // Plain locals: a conditional's temporaries inside a co_await expression are not safe here.
    const QString heading = rule ? QStringLiteral("Edit Auto-Reply Rule") : QStringLiteral("Add Auto-Reply Rule");
    AutoReplyFields initial;
    // Without a rule the dialog starts from the struct's defaults: blank texts and the active box
    // ticked. A rule without a delay gives a blank delay field.
    if (rule) {
        initial = AutoReplyFields{rule->keyword, rule->replyText, rule->delaySeconds ? QString::number(*rule->delaySeconds) : QString(), rule->active};
    }
    const std::optional<AutoReplyFields> fields = co_await AutoReplyDialogs::askRule(this, heading, initial);
    if (!fields || !stillAlive(self))
        co_return;
    // A blank delay means "reply at once" (the field's own hint): on a new rule that is no key, on
    // a rule that had a delay it is an explicit null, or the stored delay would quietly stay.
    const std::optional<qint64> delay = AutoReplyRule::delayFromText(fields->delayText);
    if (rule) {
        // A stored 30 with the field emptied gives true. With nothing stored, or with 30 changed
        // to 10, it is false and `delay` alone carries the value.
        const bool clearDelay = rule->delaySeconds && fields->delayText.trimmed().isEmpty();
        // Unlike toggleActive, an edit passes on the keyword, the text and the flag whether or not
        // they were changed.
        const AutoReplyChanges changes{
            .active = fields->active, .keyword = fields->keyword, .replyText = fields->replyText, .delaySeconds = delay, .clearDelay = clearDelay};
        settleChange(repository.updateAutoReplyRule(rule->id, changes), QStringLiteral("Failed: "), QStringLiteral("Auto-reply rule updated"));
    } else {
        settleChange(repository.createAutoReplyRule(fields->keyword, fields->replyText, delay, fields->active), QStringLiteral("Failed: "),
                     QStringLiteral("Auto-reply rule added"));
    }
}

QCoro::Task<> AutoReplyScreen::remove(AutoReplyRule rule)
{
    QPointer<AutoReplyScreen> self(this);
    AutoReplyRepository &repository = _repository;
    const bool confirmed = co_await AutoReplyDialogs::confirmDelete(this);
    // As in addOrEdit, no member may be touched after the wait until this check has passed.
    if (!confirmed || !stillAlive(self))
        co_return;
    settleChange(repository.deleteAutoReplyRule(rule.id), QStringLiteral("Failed to delete: "), QStringLiteral("Auto-reply rule deleted"));
}
