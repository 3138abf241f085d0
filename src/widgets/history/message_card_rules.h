#pragma once

#include "core/models/message.h"
#include "utils/corvessa_chat_link_parser.h"

#include <QString>

#include <optional>

// What the structured pieces of a bubble show: the location, contact, coin, poll and call cards,
// the link previews with the world-feed card, the group-link action row and the view-once
// placeholders. Pure rules over the message; the painted pieces read them.
namespace MessageCardRules {

// ---- Cards ----

struct LocationCard {
    std::optional<QString> placeName;
    std::optional<QString> address; // none when equal to the place name
    QString mapUrl;
    friend bool operator==(const LocationCard &, const LocationCard &) = default;
};
// The map link is `mapSearchUrl` with the query key "q" = "<latitude>,<longitude>".
[[nodiscard]] LocationCard locationCard(const Location &location, const QString &mapSearchUrl);

struct ContactCard {
    QString name;    // "display_name", "Contact" when missing
    QString initial; // its first character upper-cased, "?" for an empty name
    std::optional<QString> phone;
    std::optional<QString> email;
    friend bool operator==(const ContactCard &, const ContactCard &) = default;
};
[[nodiscard]] ContactCard contactCard(const SharedContact &contact);

struct CoinCard {
    bool gift = false;
    QString title;     // "Veko Gift" or "Veko Transfer"
    QString amount;    // "25 Coins"
    std::optional<QString> note;
    std::optional<QString> partyLine; // "To: …" on own, "From: …" on others'; "" without that side's name
    friend bool operator==(const CoinCard &, const CoinCard &) = default;
};
[[nodiscard]] CoinCard coinCard(const CoinTransfer &transfer, bool isMine);

enum class CallDirection { Missed, Active, Outgoing, Incoming };

struct CallCardContent {
    bool video = false;
    bool active = false;
    QString title;
    std::optional<QString> subtitle; // the duration, else the time of an ended call
    bool showsJoinPill = false;      // active with a call link; the card is then tappable
    CallDirection direction = CallDirection::Incoming;
    QString callLink;
    friend bool operator==(const CallCardContent &, const CallCardContent &) = default;
};

// A message the bubble's cluster rules treat as a call: call data, or a type of exactly "call",
// "voice_call" or "video_call" (the menu compares in lower case instead).
[[nodiscard]] bool isBubbleCallMessage(const Message &message);

// The poll card of a message not stored yet: its body without lone surrogate halves, else "Poll".
[[nodiscard]] QString unsentPollText(const Message &message);
[[nodiscard]] bool isPollMessage(const Message &message);

// ---- Link previews ----

inline constexpr int kPreviewTitleMax = 70;
inline constexpr int kPreviewDescriptionMax = 120;

struct LinkPreviewContent {
    QString url;
    QString host; // empty when the link has none (no scheme)
    std::optional<QString> siteName;
    std::optional<QString> title;       // cut to 70 characters + "..."
    std::optional<QString> description; // cut to 120 characters + "..."
    std::optional<QString> image;
    friend bool operator==(const LinkPreviewContent &, const LinkPreviewContent &) = default;
};
[[nodiscard]] LinkPreviewContent linkPreview(const LinkPreview &entry);

// The entry shown under the world-feed header: the first whose url is the matched link or a
// world-feed link, else the first entry; none without previews.
[[nodiscard]] std::optional<LinkPreview> worldFeedLinkPreview(const Message &message, const CorvessaChatLinkMatch &match,
                                                                const CorvessaWebHosts &hosts);

// "channel" or "group" from the first preview entry that tells ("entity_type", else
// "group_type", else "channel" in its description); none when none does.
[[nodiscard]] std::optional<QString> entityTypeFromPreviews(const Message &message);

// The action row's label: "" for a world-feed link (no row).
[[nodiscard]] QString ctaLabel(CorvessaChatLinkKind kind, bool targetIsChannel);

// How a web link tapped on a preview is opened.
enum class PreviewLinkRoute { InApp, Outside, Ignored };
// http and https go to the desktop's handler, the program's own "corvessa" links stay inside it,
// and every other scheme (file, javascript, a local program's scheme) is ignored: the link comes
// from someone else's message.
[[nodiscard]] PreviewLinkRoute previewLinkRoute(const QString &url);

// ---- View once ----

enum class ViewOncePlaceholder { None, Sent, OpenedLabel, AudioOpened, Media, Audio };
// The one placeholder that stands for all of a view-once message's attachments; None for an
// ordinary message and for a view-once message without photos, videos or audio.
[[nodiscard]] ViewOncePlaceholder viewOncePlaceholder(const Message &message, bool isMine);

} // namespace MessageCardRules
