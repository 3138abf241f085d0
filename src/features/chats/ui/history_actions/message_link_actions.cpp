/*
 * Handles taps on links and phone numbers that a history list reports through its signals. A link
 * is offered to the world-feed handler, then to the desktop. A number opens a modal dialog whose
 * rows start a chat, share an invitation or copy the number. Starting a chat waits for a directory
 * lookup, so the object and its widget are checked again before the result is used.
 */
#include "features/chats/ui/history_actions/message_link_actions.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "features/chats/phone_chat_starter.h"
#include "platform/files/url_opener.h"
#include "platform/share/share_service.h"
#include "utils/invitation.h"
#include "utils/world_feed_link_navigation.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/history/history_list_widget.h"
#include "widgets/history/message_bubble_rules.h"
#include "widgets/snackbar_helper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

MessageLinkActions::MessageLinkActions(Deps deps, QWidget *context) : QObject(context), _d(std::move(deps)), _context(context)
{
}

// Call it once per list: a second call would connect the signals again, and one tap would be
// handled twice.
void MessageLinkActions::attachTo(HistoryListWidget *list)
{
    connect(list, &HistoryListWidget::urlActivated, this, &MessageLinkActions::openUrl);
    connect(list, &HistoryListWidget::phoneActivated, this, &MessageLinkActions::openPhone);
}

void MessageLinkActions::openUrl(const QString &tapped)
{
    try {
        // The world-feed handler gets the text exactly as tapped; the address is completed by
        // urlToOpen just for the desktop route.
        if (_d.openWorldFeedUrl && _d.openWorldFeedUrl(tapped))
            return;
        const QUrl url(MessageBubbleRules::urlToOpen(tapped));
        if (url.isValid() && _d.urlOpener.openUrl(url))
            return;
        if (_context)
            SnackbarHelper::showError(_context, QStringLiteral("Could not open ") + tapped);
    } catch (...) {
        const QString reason = describeException(std::current_exception());
        qCDebug(lcChats).noquote() << QStringLiteral("Error launching URL: ") + reason;
        if (_context)
            SnackbarHelper::showError(_context, QStringLiteral("Failed to open link: ") + reason);
    }
}

void MessageLinkActions::openPhone(const QString &number)
{
    if (!_context)
        return;
    auto *card = new DesktopAlertCard(QStringLiteral("Phone: ") + number);
    // Rows appear in the dialog in the order in which this helper is called.
    const auto row = [card](const QString &label) {
        auto *button = new QPushButton(label);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 4px;"));
        card->addWidget(button);
        return button;
    };
    QPushButton *chat = row(QStringLiteral("Chat with ") + number);
    QPushButton *inviteRow = row(QStringLiteral("Invite to Corvessa"));
    QPushButton *copy = row(QStringLiteral("Copy number"));
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    CentredModal *modal = CentredModal::open(_context, card);
    // The modal is the context object of the four row connections, so they end with it.
    connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    connect(chat, &QPushButton::clicked, modal, [this, modal, number] {
        // The dialog is dismissed before the action starts, so a toast or a new page does not
        // compete with it. The number was captured by value and does not depend on the card.
        modal->dismiss();
        launchGuarded(startChatWithPhone(number), QStringLiteral("Chat with phone"));
    });
    connect(inviteRow, &QPushButton::clicked, modal, [this, modal] {
        modal->dismiss();
        invite();
    });
    connect(copy, &QPushButton::clicked, modal, [this, modal, number] {
        modal->dismiss();
        copyNumber(number);
    });
}

QCoro::Task<> MessageLinkActions::startChatWithPhone(QString number)
{
    // The object can be destroyed while the lookup runs, and a plain `this` would not show that.
    QPointer<MessageLinkActions> self(this);
    PhoneChatDirectory &directory = _d.phones;
    try {
        const PhoneChatTarget target = co_await findOrStartPhoneChat(directory, number);
        if (!self || !_context)
            co_return;
        // Tested before conversationId is dereferenced below, since a number without an account
        // has no conversation to open.
        if (target.notOnCorvessa()) {
            SnackbarHelper::showInfo(_context, number + QStringLiteral(" is not on Corvessa yet. Use Invite to send them a link."));
            co_return;
        }
        navigateToConversation(*target.conversationId);
    } catch (...) {
        const QString reason = describeException(std::current_exception());
        // `self` comes first because _context is a member and cannot be read once the object has
        // gone.
        if (self && _context)
            SnackbarHelper::showError(_context, QStringLiteral("Failed to start chat: ") + reason);
    }
}

void MessageLinkActions::invite()
{
    if (!_context)
        return;
    _d.share.shareText(_context, Invitation::text(_d.publicWebUrl), Invitation::kSubject);
}

void MessageLinkActions::copyNumber(const QString &number)
{
    QGuiApplication::clipboard()->setText(number);
    if (_context)
        SnackbarHelper::showSuccess(_context, QStringLiteral("Phone number copied to clipboard"));
}

void MessageLinkActions::navigateToConversation(qint64 conversationId)
{
    // Section and selection are set before the route changes, so a page that reads them when it is
    // shown finds the new values.
    _d.section.setSection(QStringLiteral("/chats"));
    _d.selectedConversation.selectConversation(conversationId);
    if (_context)
        _d.router.go(QStringLiteral("/chats"));
}
