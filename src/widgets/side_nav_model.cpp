/*
 * Turns the current route, the feature flags and the counters into the rows of the navigation
 * rail. Both entry builders go through one helper that fills label, route, glyph and selection;
 * sectionEntries then adds the badge, the dot or another icon kind where a row needs it. Nothing
 * is kept between calls, so a changed input shows only in newly built entries.
 */
#include "widgets/side_nav_model.h"

namespace SideNavModel {

namespace {
const QString kChats = QStringLiteral("/chats");
const QString kStatus = QStringLiteral("/status");
const QString kChannels = QStringLiteral("/channels");
const QString kWorld = QStringLiteral("/world");
const QString kMail = QStringLiteral("/mail");
const QString kAi = QStringLiteral("/ai");
const QString kLive = QStringLiteral("/live-broadcast");
const QString kCalls = QStringLiteral("/calls");
const QString kSettings = QStringLiteral("/settings");

// Leaves the icon kind at glyph, the badge empty and the dot off; sectionEntries changes those on
// the returned copy before appending it.
SideNavEntry glyphEntry(const QString &label, const QString &route, ShellGlyph glyph, bool selected)
{
    SideNavEntry entry;
    entry.label = label;
    entry.route = route;
    entry.glyph = glyph;
    entry.selected = selected;
    return entry;
}
} // namespace

QList<SideNavEntry> sectionEntries(const SideNavInputs &in)
{
    const QString &route = in.currentRoute;
    QList<SideNavEntry> entries;

    SideNavEntry chats = glyphEntry(QStringLiteral("Chats"), kChats, ShellGlyph::chatBubble, route == kChats);
    // An open chat list needs no reminder, so the badge stays empty while Chats is selected; the
    // status dot below follows the same rule.
    if (!chats.selected)
        chats.badge = unreadBadgeText(in.unreadTotal);
    entries.append(chats);

    SideNavEntry status = glyphEntry(QStringLiteral("Status"), kStatus, ShellGlyph::bellInCircle, route == kStatus);
    status.iconKind = SideNavIconKind::statusImage;
    status.statusDot = !status.selected && in.statusHasUnviewed;
    entries.append(status);

    // The prefix match keeps the entry selected on deeper routes such as "/channels/7"; World and
    // Calls need their exact route.
    if (in.channelsEnabled)
        entries.append(glyphEntry(QStringLiteral("Channels"), kChannels, ShellGlyph::megaphone, route.startsWith(kChannels)));
    entries.append(glyphEntry(QStringLiteral("World"), kWorld, ShellGlyph::compass, route == kWorld));
    if (in.emailChatEnabled && in.profileHasUsername)
        entries.append(glyphEntry(QStringLiteral("Mail"), kMail, ShellGlyph::envelope, route == kMail));
    if (in.advancedAiEnabled) {
        SideNavEntry ai = glyphEntry(QStringLiteral("Corvessa AI"), kAi, ShellGlyph::sparkle, route == kAi);
        ai.iconKind = SideNavIconKind::aiIcon;
        entries.append(ai);
    }
    if (in.liveBroadcastEnabled)
        entries.append(glyphEntry(QStringLiteral("Live"), kLive, ShellGlyph::videoCamera, route.startsWith(kLive)));
    entries.append(glyphEntry(QStringLiteral("Calls"), kCalls, ShellGlyph::phone, route == kCalls));
    return entries;
}

SideNavEntry settingsEntry(const QString &currentRoute)
{
    return glyphEntry(QStringLiteral("Settings"), kSettings, ShellGlyph::gear, currentRoute.startsWith(kSettings));
}

bool isSectionRoute(const QString &route)
{
    // Whole routes only: "/settings/privacy" selects the Settings entry but gives false here. The
    // flags play no part, so "/mail" counts even when its entry is left out.
    static const QStringList sections{kChats, kStatus, kChannels, kWorld, kMail, kAi, kLive, kCalls, kSettings};
    return sections.contains(route);
}

QString unreadBadgeText(int total)
{
    if (total <= 0)
        return {};
    return total >= 100 ? QStringLiteral("99+") : QString::number(total);
}

} // namespace SideNavModel
