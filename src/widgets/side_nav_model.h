#pragma once

#include "widgets/shell_glyphs.h"

#include <QList>
#include <QString>

#include <optional>

// What the navigation rail reads from the services, gathered so its entries are a pure function.
struct SideNavInputs {
    QString currentRoute;
    bool channelsEnabled = false;
    bool emailChatEnabled = false;
    bool advancedAiEnabled = false;
    bool liveBroadcastEnabled = false;
    // The signed-in user's profile is loaded and carries a username.
    bool profileHasUsername = false;
    int unreadTotal = 0;
    bool statusHasUnviewed = false;
};

// How an entry's icon is drawn: a glyph, the tinted status image (bell-in-a-circle glyph when it
// is missing) or the AI icon.
enum class SideNavIconKind { glyph, statusImage, aiIcon };

struct SideNavEntry {
    QString label;
    QString route;
    SideNavIconKind iconKind = SideNavIconKind::glyph;
    ShellGlyph glyph = ShellGlyph::chatBubble;
    bool selected = false;
    // The unread badge text ("99+" from 100), empty when no badge shows.
    QString badge;
    bool statusDot = false;
};

namespace SideNavModel {

// The section entries from top to bottom (the foot's "Settings" apart), by flags and profile.
[[nodiscard]] QList<SideNavEntry> sectionEntries(const SideNavInputs &inputs);
// The "Settings" entry at the foot of the rail.
[[nodiscard]] SideNavEntry settingsEntry(const QString &currentRoute);
// The nine routes a click sets as the current section; any other is opened through the router.
[[nodiscard]] bool isSectionRoute(const QString &route);
// The chats badge: the count up to 99, "99+" from 100, nothing at 0 or below.
[[nodiscard]] QString unreadBadgeText(int total);

} // namespace SideNavModel
