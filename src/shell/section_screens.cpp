#include "shell/section_screens.h"

#include "features/chats/ui/chat_pane_views.h"
#include "features/notifications/notification_navigator.h"
#include "features/notifications/notification_providers.h"
#include "shell/calls_deps.h"
#include "shell/live_deps.h"
#include "shell/section_deps.h"
#include "shell/settings_hub.h"
#include "shell/status_deps.h"
#include "shell/world_feed_deps.h"

namespace {

struct SectionTitle {
    const char *key;
    const char *title;
};
// The "/settings" row is here for its title: screenKey returns on that prefix before it reaches
// the table.
constexpr SectionTitle kSections[] = {{"/settings", "Settings"}, {"/world", "World"}, {"/mail", "Mail"},
                                      {"/ai", "AI"},             {"/calls", "Calls"}, {"/live-broadcast", "Live broadcast"},
                                      {"/status", "Status"}};

} // namespace

QString SectionScreens::screenKey(const QString &section)
{
    // A prefix test folds the sub-sections into one key: "/settings/privacy" gives "/settings".
    if (section.startsWith(QLatin1String("/settings")))
        return QStringLiteral("/settings");
    // Channels come before the exact sections: they show the chat views, not a screen.
    if (section.startsWith(QLatin1String("/channels")))
        return {};
    // These routes must match whole: "/mail" is found, "/mail/12" is not and gives an empty key.
    for (const SectionTitle &entry : kSections)
        if (section == QLatin1String(entry.key))
            return section;
    return {};
}

QWidget *TitledSectionScreens::create(const QString &section, bool dark)
{
    const QString key = screenKey(section);
    // An empty key equals no row, so a section without a screen falls through to nullptr.
    for (const SectionTitle &entry : kSections)
        if (key == QLatin1String(entry.key))
            return new PaneStandIn(QString::fromLatin1(entry.title), QString(), dark);
    return nullptr;
}

QWidget *LiveSectionScreens::create(const QString &section, bool dark)
{
    if (section == QLatin1String("/ai"))
        return new AiChatScreen(aiChatScreenDeps(_container), dark);
    if (section == QLatin1String("/mail"))
        return new MailScreen(mailScreenDeps(_container), dark);
    if (section == QLatin1String("/status"))
        return new StatusListScreen(statusListScreenDeps(_container), dark);
    // The feed is black in either theme.
    if (section == QLatin1String("/world"))
        return new WorldFeedScreen(worldFeedScreenDeps(_container));
    if (section == QLatin1String("/calls"))
        return new CallsScreen(callsScreenDeps(_container), dark);
    if (section == QLatin1String("/live-broadcast"))
        return new LiveBroadcastScreen(liveBroadcastScreenDeps(_container), dark);
    if (screenKey(section) == QLatin1String("/settings")) {
        // The notification navigator carries the router's own "go", installed by the composition.
        ProviderContainer &c = _container;
        // The closure captures the container and not this factory, so the hub stays usable after
        // the factory is gone. The navigator is read at each call.
        return makeSettingsScreen(c, [&c](const QString &location) { c.read(notificationNavigatorProvider).go(location); });
    }
    // The titled factory answers nullptr for a route outside its table, such as "/channels/5".
    return _titled.create(section, dark);
}

const Provider<SectionScreens> sectionScreensProvider("sectionScreensProvider", [](ProviderContainer &c) -> std::unique_ptr<SectionScreens> {
    return std::make_unique<LiveSectionScreens>(c);
});
