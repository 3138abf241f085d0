/*
 * Carries out the taps on message cards by passing them to the services given at construction,
 * checking first that the needed one is set. Map and preview links are opened on the spot, and
 * their failures go to the debug log. Joining a call and tapping a group link run as coroutines
 * that show at most one toast when they finish. Label, busy state, watching and tapping of a
 * group-link row share one key from GroupLinkActions::rowKey, which ties them to the same state.
 */
#include "features/chats/ui/history_actions/message_card_actions.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "features/chats/links/group_link_actions.h"
#include "platform/files/url_opener.h"
#include "utils/ui/view_once_desktop_policy.h"
#include "widgets/history/message_card_rules.h"
#include "widgets/snackbar_helper.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace {

// The parameters are taken by value because the coroutine goes on after the tap handler has
// returned; its frame keeps the copies.
QCoro::Task<> joinAndReport(std::function<QCoro::Task<>(QString, CallCard)> join, QPointer<QWidget> context, QString link, CallCard call)
{
    try {
        co_await join(std::move(link), std::move(call));
    } catch (const std::exception &e) {
        if (!context)
            co_return;
        QString message = QString::fromUtf8(e.what()).trimmed();
        // An exception whose text is blank after trimming would give an empty toast, so a fixed
        // sentence replaces it.
        if (message.isEmpty())
            message = QStringLiteral("Unable to join call. Please try again.");
        SnackbarHelper::showError(context, message);
    }
}

// `links` is a reference and must outlive the wait, while the key and match are copies. An outcome
// with neither text ends silently, and success wins if both are set.
QCoro::Task<> tapAndReport(GroupLinkActions &links, QPointer<QWidget> context, QString key, CorvessaChatLinkMatch match)
{
    const GroupLinkOutcome outcome = co_await links.tap(key, match);
    if (!context)
        co_return;
    if (outcome.success)
        SnackbarHelper::showSuccess(context, *outcome.success);
    else if (outcome.error)
        SnackbarHelper::showError(context, *outcome.error);
}

} // namespace

void MessageCardActions::openMap(const QString &url) const
{
    // Covers the two failures that throw nothing: no opener is set, or openUrl returned false.
    QString failure = QStringLiteral("no handler took it");
    try {
        if (_s.urlOpener && _s.urlOpener->openUrl(QUrl(url)))
            return;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    qDebug().noquote() << QStringLiteral("Could not launch ") + url + QStringLiteral(": ") + failure;
}

bool MessageCardActions::openWorldFeedInApp(const QString &url) const
{
    if (!_s.openWorldFeedUrl)
        return false;
    try {
        return _s.openWorldFeedUrl(url);
    } catch (const std::exception &e) {
        // No router yet (a history shown outside the main window): the link is only logged.
        qDebug().noquote() << QStringLiteral("Could not open the world feed: ") + QString::fromUtf8(e.what());
        return false;
    }
}

void MessageCardActions::openPreview(const QString &url) const
{
    // Tried first, because a post link accepted here must not also be sent to the browser.
    if (openWorldFeedInApp(url))
        return;
    if (MessageCardRules::previewLinkRoute(url) == MessageCardRules::PreviewLinkRoute::Outside && _s.urlOpener && _s.urlOpener->openUrl(QUrl(url)))
        return;
    qDebug().noquote() << QStringLiteral("Could not launch ") + url;
}

void MessageCardActions::openWorldFeed(const QString &linkText) const
{
    if (!openWorldFeedInApp(linkText))
        qDebug().noquote() << QStringLiteral("Could not launch ") + linkText;
}

void MessageCardActions::joinCall(QWidget *context, const QString &callLink, const CallCard &call) const
{
    if (!_s.joinCall)
        return;
    launchGuarded(joinAndReport(_s.joinCall, context, callLink, call), QStringLiteral("Join call from chat"));
}

void MessageCardActions::openViewOnce(QWidget *context) const
{
    showViewOnceUnavailableOnDesktop(context);
}

// Without the service the label follows from the link's kind alone.
QString MessageCardActions::groupLinkLabel(const QString &messageKey, const CorvessaChatLinkMatch &match) const
{
    if (!_s.groupLinks)
        return MessageCardRules::ctaLabel(match.kind, match.kind == CorvessaChatLinkKind::channel);
    return _s.groupLinks->label(GroupLinkActions::rowKey(messageKey, match), match);
}

bool MessageCardActions::groupLinkBusy(const QString &messageKey, const CorvessaChatLinkMatch &match) const
{
    return _s.groupLinks && _s.groupLinks->state(GroupLinkActions::rowKey(messageKey, match)).busy;
}

// Connects before asking for the type, so a change announced during that request is not missed.
// The connection ends when `guard` is destroyed. A second call with the same guard adds a second
// connection, and `changed` would then run twice.
void MessageCardActions::watchGroupLink(const QString &messageKey, const CorvessaChatLinkMatch &match, const std::optional<QString> &previewType,
                                        QObject *guard, std::function<void()> changed) const
{
    if (!_s.groupLinks)
        return;
    const QString key = GroupLinkActions::rowKey(messageKey, match);
    QObject::connect(_s.groupLinks, &GroupLinkActions::stateChanged, guard, [key, changed = std::move(changed)](const QString &which) {
        // The signal is shared by the rows, so changes under other keys are dropped here.
        if (which == key)
            changed();
    });
    _s.groupLinks->resolveEntityType(key, match, previewType);
}

void MessageCardActions::tapGroupLink(QWidget *context, const QString &messageKey, const CorvessaChatLinkMatch &match) const
{
    if (!_s.groupLinks)
        return;
    launchGuarded(tapAndReport(*_s.groupLinks, context, GroupLinkActions::rowKey(messageKey, match), match), QStringLiteral("Group link action"));
}
