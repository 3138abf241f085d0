#pragma once

#include "core/models/message.h"
#include "core/models/user.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// How a one-to-one chat's header tells whether the peer is reachable.
namespace PeerPresence {

// A peer seen less than this long ago counts as online, whatever the service says.
constexpr qint64 kRecentlyActiveSecs = 300;

// "just now", "<n> minute(s) ago", "today at 9:05 AM", "yesterday at 11:59 PM", "Monday at …"
// up to six days back, then "3/7/2025". Calendar days are local ones.
[[nodiscard]] QString formatLastSeen(const QDateTime &time, const QDateTime &now);

// The later of the peer's last-seen time and its newest message (system messages left out),
// in local time; none when neither is known.
[[nodiscard]] std::optional<QDateTime> lastSeenForSubtitle(const std::optional<User> &peer, const QList<Message> &messages);

// What the subtitle under the peer's name says.
struct Subtitle {
    enum class Kind { None, Recording, Typing, Online, LastSeen, Offline };
    Kind kind = Kind::None;
    QString text;
    friend bool operator==(const Subtitle &, const Subtitle &) = default;
};

struct SubtitleInputs {
    // No network, or the realtime link is coming back: the service's word that the peer is
    // online may be stale, so it is not repeated.
    bool programOffline = false;
    bool savedMessages = false;
    bool bot = false;
    bool recording = false;
    bool typing = false;
    std::optional<User> peer;
    QList<Message> messages;
    QDateTime now;
};

// The first rule that applies: nothing for the saved-messages or a bot chat, recording,
// typing, online (only while the program itself is online), the last-seen time, offline for a
// known peer, else nothing.
[[nodiscard]] Subtitle subtitle(const SubtitleInputs &inputs);

} // namespace PeerPresence
