// What a chat history's cards do and which cards it shows: the card taps reach the world-feed
// section, the URL opener, the call gateway and the group-link rows from here, and the polls and
// calls features register their cards, so the chat screens know none of them.
#include "app/composition/world_feed_links.h"
#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "core/media/video_frame_source.h"
#include "features/calls/chat_call_gateway.h"
#include "features/calls/ui/call_card_piece.h"
#include "features/chats/links/group_link_actions.h"
#include "features/chats/media/document_downloads.h"
#include "features/chats/ui/history_actions/history_cards.h"
#include "features/chats/ui/history_actions/message_card_actions.h"
#include "features/notifications/notification_navigator.h"
#include "features/notifications/notification_providers.h"
#include "features/polls/poll_card_store.h"
#include "features/polls/ui/poll_card_piece.h"
#include "utils/desktop_file_actions.h"
#include "utils/platform_file_providers.h"
#include "utils/platform_media_providers.h"

#include <QPointer>

const Provider<MessageCardActions> messageCardActionsProvider("messageCardActionsProvider", [](ProviderContainer &c) {
    const EnvConfig &env = c.read(envConfigProvider);
    const QString configured = env.isLoaded() ? env.find(QStringLiteral("MAP_SEARCH_URL")).value_or(QString()).trimmed() : QString();
    MessageCardActions::Services services;
    services.openWorldFeedUrl = [opener = worldFeedLinkOpenerFrom(c), router = &c.read(notificationNavigatorProvider)](const QString &url) {
        return opener.tryOpenUrl(*router, url);
    };
    services.urlOpener = &c.read(urlOpenerProvider);
    services.joinCall = [calls = &c.read(chatCallGatewayProvider)](QString link, CallCard call) -> QCoro::Task<> {
        co_await calls->joinCallFromChatLink(std::move(link), std::move(call));
    };
    services.groupLinks = &c.read(groupLinkActionsProvider);
    services.mapSearchUrl = configured.isEmpty() ? QStringLiteral("https://www.google.com/maps/search/") : configured;
    services.webHosts = c.read(corvessaWebHostsProvider);
    return std::make_unique<MessageCardActions>(services);
});

const Provider<HistoryCards> historyCardsProvider("historyCardsProvider", [](ProviderContainer &c) {
    auto cards = std::make_unique<HistoryCards>();
    cards->services = [&c] {
        MediaTileServices services;
        services.audioPlayers = &c.read(audioPlayerFactoryProvider);
        services.documents = &c.read(documentDownloadsProvider);
        services.fileActions = &c.read(desktopFileActionsProvider);
        services.urlOpener = &c.read(urlOpenerProvider);
        services.cards = &c.read(messageCardActionsProvider);
        services.videoFrames = &c.read(videoFrameSourceProvider);
        registerCallCard(services.cardKinds);
        return services;
    };
    // One poll store per list: rows rebuilt on every change find their polls loaded.
    cards->cardsForList = [&c](QObject *list) -> std::function<void(MessageCardRegistry &)> {
        QPointer<PollCardStore> polls;
        try {
            polls = new PollCardStore(c.read(apiServiceProvider), list);
        } catch (...) {
            // A screen test's bare container has no REST client: polls show their text.
        }
        return [polls](MessageCardRegistry &registry) { registerPollCard(registry, polls.data()); };
    };
    return cards;
});
