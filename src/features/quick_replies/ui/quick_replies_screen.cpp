/*
 * Shows the user's quick replies as cards and runs the dialogs that add, edit and delete them.
 * reload() fetches the list, keeps it in _replies and rebuilds the cards from it. A button click
 * starts a coroutine that waits for a dialog, checks that the screen still exists and then hands
 * the repository's request to settleChange(). Cards are not edited in place; a newly loaded list
 * replaces them all.
 */
#include "features/quick_replies/ui/quick_replies_screen.h"

#include "features/quick_replies/quick_replies_repository.h"
#include "features/quick_replies/ui/quick_reply_dialogs.h"
#include "widgets/clamped_label.h"
#include "widgets/desktop_confirm_dialog.h"
#include "widgets/desktop_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

QuickRepliesScreen::QuickRepliesScreen(QuickRepliesRepository &repository, QWidget *parent)
    : ManagementListScreen(QStringLiteral("quickReplies"), QStringLiteral("Quick Replies"), QString(), parent), _repository(repository)
{
    setObjectName(QStringLiteral("QuickRepliesScreen"));
    setEmptyPage({iconLabel(ShellGlyph::reply, 56, mutedColor()), textLabel(QStringLiteral("No quick replies yet"), DesktopTypography::listTitle(false, dark())),
                  textLabel(QStringLiteral("Tap + to add one"), DesktopTypography::listSubtitle(false, dark()))});
    // Called without a reply, which selects the add dialog.
    connect(addButton(), &QToolButton::clicked, this, [this] { showAddEditDialog(); });
    // A virtual call in a constructor runs this class's own reload(), not an override further
    // down. _repository is already bound by then.
    reload();
}

void QuickRepliesScreen::reload()
{
    startLoad<QuickReply>([this] { return _repository.getQuickReplies(); },
                          [this](QList<QuickReply> replies) {
                              _replies = std::move(replies);
                              rebuildList();
                          });
}

void QuickRepliesScreen::rebuildList()
{
    // Old cards go first, or each reload would add a second set below them.
    clearCards();
    const TextStyle messageStyle = DesktopTypography::listSubtitle(false, dark());
    // The const view keeps the loop from detaching, and so copying, a list whose data is shared.
    for (const QuickReply &reply : std::as_const(_replies)) {
        QHBoxLayout *row = addCard(QStringLiteral("quickReplyCard-") + QString::number(reply.id));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(clampedText(reply.title, DesktopTypography::listTitle(false, dark()), 1));
        QLabel *message = clampedText(reply.message, messageStyle, 2);
        message->setObjectName(QStringLiteral("quickReplyMessage"));
        texts->addWidget(message);
        // The stretch gives the texts the spare width and pushes the count and buttons to the far
        // edge.
        row->addLayout(texts, 1);
        // A reply used three times shows "3x"; an unused one gets no label.
        if (reply.useCount > 0) {
            QLabel *uses = textLabel(QString::number(reply.useCount) + u'x', messageStyle);
            uses->setObjectName(QStringLiteral("quickReplyUses"));
            row->addWidget(uses);
        }
        QToolButton *edit = iconButton(ShellGlyph::edit, QStringLiteral("Edit"), mutedColor());
        edit->setObjectName(QStringLiteral("quickReplyEdit"));
        QToolButton *remove = iconButton(ShellGlyph::trash, QStringLiteral("Delete"), QColor::fromRgba(kDeleteRed));
        remove->setObjectName(QStringLiteral("quickReplyDelete"));
        row->addWidget(edit);
        row->addWidget(remove);
        // The reply is captured by copy because the loop variable refers into _replies, which the
        // next load replaces. The dialog therefore starts from the values this card was built
        // with.
        connect(edit, &QToolButton::clicked, this, [this, reply] { showAddEditDialog(reply); });
        connect(remove, &QToolButton::clicked, this, [this, reply] { deleteQuickReply(reply); });
    }
}

void QuickRepliesScreen::showAddEditDialog(std::optional<QuickReply> reply)
{
    launchGuarded(addOrEdit(std::move(reply)), QStringLiteral("Quick reply dialog"));
}

void QuickRepliesScreen::deleteQuickReply(QuickReply reply)
{
    launchGuarded(remove(std::move(reply)), QStringLiteral("Delete quick reply"));
}

// The reply is a by-value parameter, so it lives in the coroutine's frame and survives the card
// that started it while the dialog is open.
QCoro::Task<> QuickRepliesScreen::addOrEdit(std::optional<QuickReply> reply)
{
    // Taken before the first suspension: the screen may be destroyed while the dialog is open, so
    // no member may be touched after the wait until stillAlive() has passed.
    QPointer<QuickRepliesScreen> self(this);
    QuickRepliesRepository &repository = _repository;
    // Plain locals: a conditional's temporaries inside a co_await expression are not safe here.
    const QString heading = reply ? QStringLiteral("Edit Quick Reply") : QStringLiteral("Add Quick Reply");
    const QuickReplyDraft initial = reply ? QuickReplyDraft{reply->title, reply->message} : QuickReplyDraft{};
    const std::optional<QuickReplyDraft> draft = co_await QuickReplyDialogs::askQuickReply(this, heading, initial);
    if (!draft || !stillAlive(self))
        co_return;
    // The id comes from the original reply and the texts from the draft, so an edit changes the
    // existing entry.
    if (reply)
        settleChange(repository.updateQuickReply(reply->id, draft->title, draft->message), QStringLiteral("Failed: "), QStringLiteral("Quick reply updated"));
    else
        settleChange(repository.createQuickReply(draft->title, draft->message), QStringLiteral("Failed: "), QStringLiteral("Quick reply added"));
}

QCoro::Task<> QuickRepliesScreen::remove(QuickReply reply)
{
    QPointer<QuickRepliesScreen> self(this);
    QuickRepliesRepository &repository = _repository;
    const bool confirmed = co_await showDesktopConfirmDialog(this, QStringLiteral("Delete Quick Reply"),
                                                             QStringLiteral("Are you sure you want to delete this quick reply?"), QStringLiteral("Delete"), true);
    // Declining and losing the screen both end here, before a delete request is made.
    if (!confirmed || !stillAlive(self))
        co_return;
    settleChange(repository.deleteQuickReply(reply.id), QStringLiteral("Failed to delete: "), QStringLiteral("Quick reply deleted"));
}
