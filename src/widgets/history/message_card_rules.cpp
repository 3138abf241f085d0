/*
 * Turns the raw parts of a message into the texts, links and choices its cards show. The functions
 * keep no state and do no painting: each takes the message or one of its parts and returns a plain
 * value. The card section calls them while it builds its pieces, so a change of wording or of a
 * fallback belongs here, and the pieces only measure and draw the result.
 */
#include "widgets/history/message_card_rules.h"

#include "core/models/message_attachment_rules.h"
#include "utils/display_text.h"
#include "utils/text_cap.h"
#include "utils/world_feed_link_navigation.h"

#include <QLocale>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace MessageCardRules {

namespace {

// Gives the fewest digits that read back as the same double, with a point as decimal mark in any
// locale; a comma there would clash with the one between latitude and longitude.
QString numberText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString cut(const QString &text, int max)
{
    return shortenWithDots(text, max, max);
}

} // namespace

LocationCard locationCard(const Location &location, const QString &mapSearchUrl)
{
    QUrl map(mapSearchUrl);
    QUrlQuery query(map);
    // A "q" already in the search link is dropped first, so the result holds exactly one.
    query.removeAllQueryItems(QStringLiteral("q"));
    query.addQueryItem(QStringLiteral("q"), numberText(location.latitude) + QLatin1Char(',') + numberText(location.longitude));
    map.setQuery(query);
    LocationCard card;
    card.placeName = location.placeName;
    card.address = location.address;
    if (card.address == card.placeName)
        card.address.reset();
    card.mapUrl = map.toString(QUrl::FullyEncoded);
    return card;
}

ContactCard contactCard(const SharedContact &contact)
{
    ContactCard card;
    card.name = contact.displayName.value_or(QStringLiteral("Contact"));
    // A character outside the basic plane takes two UTF-16 units, so both halves are kept; one
    // half alone cannot be drawn.
    card.initial = card.name.isEmpty() ? QStringLiteral("?") : card.name.left(card.name.at(0).isHighSurrogate() ? 2 : 1).toUpper();
    card.phone = contact.phone;
    card.email = contact.email;
    return card;
}

CoinCard coinCard(const CoinTransfer &transfer, bool isMine)
{
    CoinCard card;
    card.gift = transfer.isGift();
    card.title = card.gift ? QStringLiteral("Veko Gift") : QStringLiteral("Veko Transfer");
    card.amount = transfer.amount + QStringLiteral(" Coins");
    card.note = transfer.note;
    const std::optional<QString> &recipient = transfer.recipientName;
    const std::optional<QString> &sender = transfer.senderName;
    // With neither name known the line stays unset and takes no room. An own transfer that knows
    // just the sender gets "" instead, which still counts as a line in the card's layout.
    if (recipient || sender)
        card.partyLine = isMine ? (recipient ? QStringLiteral("To: ") + *recipient : QString())
                                : (sender ? QStringLiteral("From: ") + *sender : QString());
    return card;
}

bool isBubbleCallMessage(const Message &message)
{
    if (message.parts.has<CallCard>())
        return true;
    const QString type = message.messageType.value_or(QString());
    return type == u"call" || type == u"voice_call" || type == u"video_call";
}

bool isPollMessage(const Message &message)
{
    return message.messageType == QStringLiteral("poll");
}

QString unsentPollText(const Message &message)
{
    const QString body = sanitizeDisplayText(message.body);
    return body.isEmpty() ? QStringLiteral("Poll") : body;
}

LinkPreviewContent linkPreview(const LinkPreview &entry)
{
    LinkPreviewContent preview;
    preview.url = entry.url;
    preview.host = QUrl(entry.url).host();
    preview.siteName = entry.siteName;
    preview.title = entry.title;
    if (preview.title)
        preview.title = cut(*preview.title, kPreviewTitleMax);
    preview.description = entry.description;
    if (preview.description)
        preview.description = cut(*preview.description, kPreviewDescriptionMax);
    preview.image = entry.image;
    return preview;
}

std::optional<LinkPreview> worldFeedLinkPreview(const Message &message, const CorvessaChatLinkMatch &match, const CorvessaWebHosts &hosts)
{
    const QList<LinkPreview> previews = message.parts.all<LinkPreview>();
    if (previews.isEmpty())
        return std::nullopt;
    for (const LinkPreview &entry : previews) {
        if (entry.url == match.url || looksLikeCorvessaWorldFeedNavigationUrl(entry.url, hosts))
            return entry;
    }
    return previews.first();
}

std::optional<QString> entityTypeFromPreviews(const Message &message)
{
    for (const LinkPreview &entry : message.parts.all<LinkPreview>()) {
        // The group type counts just when the entity type is missing; an entity type with some
        // other value hides it.
        const std::optional<QString> &value = entry.entityType ? entry.entityType : entry.groupType;
        if (value == QStringLiteral("channel"))
            return QStringLiteral("channel");
        if (value == QStringLiteral("group"))
            return QStringLiteral("group");
        // The description is tried before the next entry, so "channel" in the first entry's text
        // wins over a "group" type in the second.
        if (entry.description.value_or(QString()).toLower().contains(QStringLiteral("channel")))
            return QStringLiteral("channel");
    }
    return std::nullopt;
}

QString ctaLabel(CorvessaChatLinkKind kind, bool targetIsChannel)
{
    switch (kind) {
    case CorvessaChatLinkKind::groupJoin:
        return targetIsChannel ? QStringLiteral("Follow channel") : QStringLiteral("Join group");
    case CorvessaChatLinkKind::groupOpen:
        return targetIsChannel ? QStringLiteral("Open channel") : QStringLiteral("Open group");
    case CorvessaChatLinkKind::channel:
        return QStringLiteral("Follow channel");
    case CorvessaChatLinkKind::worldFeed:
        break;
    }
    return {};
}

PreviewLinkRoute previewLinkRoute(const QString &url)
{
    // A link without a scheme yields an empty one here and ends up as Ignored.
    const QString scheme = QUrl(url.trimmed()).scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return PreviewLinkRoute::Outside;
    if (scheme == u"corvessa")
        return PreviewLinkRoute::InApp;
    return PreviewLinkRoute::Ignored;
}

ViewOncePlaceholder viewOncePlaceholder(const Message &message, bool isMine)
{
    if (!MessageAttachmentRules::showsViewOncePlaceholder(message))
        return ViewOncePlaceholder::None;
    // One picture among voice messages makes this false, so a mixed message is shown as media.
    const bool onlyAudio = std::all_of(message.attachments.begin(), message.attachments.end(), [](const MessageAttachment &a) { return a.isAudio; });
    // Tested before the opened state, so the sender sees the same placeholder before and after the
    // message is opened.
    if (isMine)
        return ViewOncePlaceholder::Sent;
    if (message.viewOnceOpened)
        return onlyAudio ? ViewOncePlaceholder::AudioOpened : ViewOncePlaceholder::OpenedLabel;
    return onlyAudio ? ViewOncePlaceholder::Audio : ViewOncePlaceholder::Media;
}

} // namespace MessageCardRules
