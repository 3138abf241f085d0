#include "features/chats/ui/history_actions/message_card_actions.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/config/env_config.h"
#include "features/calls/chat_call_gateway.h"
#include "widgets/history/message_card_rules.h"
#include "features/chats/links/group_link_actions.h"
#include "features/notifications/notification_navigator.h"
#include "features/notifications/notification_providers.h"
#include "features/world_feed/world_feed_link_opener.h"
#include "platform/files/url_opener.h"
#include "utils/platform_file_providers.h"
#include "utils/world_feed_link_navigation.h"
#include "widgets/snackbar_helper.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace {

const QString kDefaultMapSearchUrl = QStringLiteral("https://www.google.com/maps/search/");

QCoro::Task<> joinAndReport(ChatCallGateway &gateway, QPointer<QWidget> context, QString link, CallCard call)
{
    try {
        co_await gateway.joinCallFromChatLink(link, call);
    } catch (const std::exception &e) {
        if (!context)
            co_return;
        QString message = QString::fromUtf8(e.what()).trimmed();
        if (message.isEmpty())
            message = QStringLiteral("Unable to join call. Please try again.");
        SnackbarHelper::showError(context, message);
    }
}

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
    if (!_s.container || !_s.router)
        return false;
    try {
        return tryOpenWorldFeedUrlInApp(*_s.container, *_s.router, url);
    } catch (const std::exception &e) {
        // No router yet (a history shown outside the main window): the link is only logged.
        qDebug().noquote() << QStringLiteral("Could not open the world feed: ") + QString::fromUtf8(e.what());
        return false;
    }
}

void MessageCardActions::openPreview(const QString &url) const
{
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
    if (!_s.calls)
        return;
    launchGuarded(joinAndReport(*_s.calls, context, callLink, call), QStringLiteral("Join call from chat"));
}

void MessageCardActions::tapGroupLink(QWidget *context, const QString &rowKey, const CorvessaChatLinkMatch &match) const
{
    if (!_s.groupLinks)
        return;
    launchGuarded(tapAndReport(*_s.groupLinks, context, rowKey, match), QStringLiteral("Group link action"));
}

const Provider<MessageCardActions> messageCardActionsProvider("messageCardActionsProvider", [](ProviderContainer &c) {
    const EnvConfig &env = c.read(envConfigProvider);
    const QString configured = env.isLoaded() ? env.find(QStringLiteral("MAP_SEARCH_URL")).value_or(QString()).trimmed() : QString();
    MessageCardActions::Services services;
    services.container = &c;
    services.router = &c.read(notificationNavigatorProvider);
    services.urlOpener = &c.read(urlOpenerProvider);
    services.calls = &c.read(chatCallGatewayProvider);
    services.groupLinks = &c.read(groupLinkActionsProvider);
    services.mapSearchUrl = configured.isEmpty() ? kDefaultMapSearchUrl : configured;
    services.webHosts = c.read(corvessaWebHostsProvider);
    return std::make_unique<MessageCardActions>(services);
});
