#include "features/chats/ui/section_screens.h"

#include "features/chats/ui/chat_pane_views.h"

namespace {

struct SectionTitle {
    const char *key;
    const char *title;
};
constexpr SectionTitle kSections[] = {{"/settings", "Settings"}, {"/world", "World"}, {"/mail", "Mail"},
                                      {"/ai", "AI"},             {"/calls", "Calls"}, {"/live-broadcast", "Live broadcast"},
                                      {"/status", "Status"}};

} // namespace

QString SectionScreens::screenKey(const QString &section)
{
    if (section.startsWith(QLatin1String("/settings")))
        return QStringLiteral("/settings");
    // Channels come before the exact sections: they show the chat views, not a screen.
    if (section.startsWith(QLatin1String("/channels")))
        return {};
    // Exact matches only: "/mail" is its own key, while "/mail/7" ends with the empty key.
    for (const SectionTitle &entry : kSections)
        if (section == QLatin1String(entry.key))
            return section;
    return {};
}

QWidget *TitledSectionScreens::create(const QString &section, bool dark)
{
    const QString key = screenKey(section);
    // An empty key, as for "/channels/5", equals no entry and gives null.
    for (const SectionTitle &entry : kSections)
        if (key == QLatin1String(entry.key))
            return new PaneStandIn(QString::fromLatin1(entry.title), QString(), dark);
    return nullptr;
}

const Provider<SectionScreens> sectionScreensProvider("sectionScreensProvider", [](ProviderContainer &) -> std::unique_ptr<SectionScreens> {
    return std::make_unique<TitledSectionScreens>();
});
