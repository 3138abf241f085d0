/*
 * Turns the loosely typed JSON of messages into the plain values that cards in a chat bubble show,
 * and settles related questions about calls, polls, link previews and view-once media. The
 * functions keep no state. Card builders read strings and coordinates through two small typed
 * readers, then either fall back to a default text or, where a card makes no sense without a key,
 * return nothing. Callers thus have to handle an absent location card or link preview, while
 * contact, coin and call cards can be built from an empty object.
 */
#include "features/chats/bubble/message_card_rules.h"

#include "core/models/message_attachment_rules.h"
#include "features/calls/call_data.h"
#include "utils/display_text.h"
#include "utils/text_cap.h"
#include "utils/world_feed_link_navigation.h"

#include <QLocale>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace MessageCardRules {

namespace {

// Keys are read with the type the card expects: another kind counts as missing.
std::optional<QString> text(const QJsonObject &data, const QString &key)
{
    // A missing key gives an undefined value, which fails the test just as null or a number does.
    // An empty string passes, so callers that mind it test for it themselves.
    const QJsonValue value = data.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A number sent as a string is not converted: "48.85" in quotes counts as missing.
std::optional<double> number(const QJsonObject &data, const QString &key)
{
    const QJsonValue value = data.value(key);
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

QString numberText(double value)
{
    // The shortest digits that read back as the same double. The default of six significant digits
    // would turn 48.85837 into 48.8584 and shift a map position.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString cut(const QString &text, int max)
{
    return shortenWithDots(text, max, max);
}

} // namespace

std::optional<LocationCard> locationCard(const QJsonObject &data, const QString &mapSearchUrl)
{
    const std::optional<double> latitude = number(data, QStringLiteral("latitude"));
    const std::optional<double> longitude = number(data, QStringLiteral("longitude"));
    // Tests presence and not the value, because 0 is a valid latitude and longitude.
    if (!latitude || !longitude)
        return std::nullopt;
    QUrl map(mapSearchUrl);
    QUrlQuery query(map);
    // Drops a q the base address may already carry, so the result has exactly one; its other
    // parameters stay. Latitude 48.85 and longitude 2.35 give the value 48.85,2.35.
    query.removeAllQueryItems(QStringLiteral("q"));
    query.addQueryItem(QStringLiteral("q"), numberText(*latitude) + QLatin1Char(',') + numberText(*longitude));
    map.setQuery(query);
    LocationCard card;
    card.placeName = text(data, QStringLiteral("place_name"));
    card.address = text(data, QStringLiteral("address"));
    // An address that merely repeats the place name would show the same line twice. When both are
    // missing they also compare equal, and the reset does nothing.
    if (card.address == card.placeName)
        card.address.reset();
    card.mapUrl = map.toString(QUrl::FullyEncoded);
    return card;
}

ContactCard contactCard(const QJsonObject &data)
{
    ContactCard card;
    // The default stands in for a missing or wrongly typed name only. An empty name stays empty
    // and gets "?" as its initial.
    card.name = text(data, QStringLiteral("display_name")).value_or(QStringLiteral("Contact"));
    // A character outside the basic plane takes two UTF-16 units, and taking one would leave half
    // a character. "anna" gives "A".
    card.initial = card.name.isEmpty() ? QStringLiteral("?") : card.name.left(card.name.at(0).isHighSurrogate() ? 2 : 1).toUpper();
    card.phone = text(data, QStringLiteral("phone"));
    card.email = text(data, QStringLiteral("email"));
    return card;
}

CoinCard coinCard(const QJsonObject &data, bool isMine)
{
    CoinCard card;
    card.gift = data.value(QStringLiteral("type")) == QJsonValue(QStringLiteral("gift"));
    card.title = card.gift ? QStringLiteral("Veko Gift") : QStringLiteral("Veko Transfer");
    QJsonValue amount = data.value(QStringLiteral("amount"));
    // "coins" is read only when "amount" is missing or null. An amount of another kind, such as a
    // boolean, blocks that fallback and ends as "0 Coins".
    if (amount.isUndefined() || amount.isNull())
        amount = data.value(QStringLiteral("coins"));
    QString amountText = QStringLiteral("0");
    // The number 250 and the string "250" both give "250 Coins"; a string is taken over unchecked,
    // whatever it holds.
    if (amount.isDouble())
        amountText = numberText(amount.toDouble());
    else if (amount.isString())
        amountText = amount.toString();
    card.amount = amountText + QStringLiteral(" Coins");
    card.note = text(data, QStringLiteral("note"));
    if (card.note && card.note->isEmpty())
        card.note.reset();
    const std::optional<QString> recipient = text(data, QStringLiteral("recipient_name"));
    const std::optional<QString> sender = text(data, QStringLiteral("sender_name"));
    // With neither name the line stays unset. With only the other side's name, as when my own
    // transfer carries just sender_name, it is set to an empty text.
    if (recipient || sender)
        card.partyLine = isMine ? (recipient ? QStringLiteral("To: ") + *recipient : QString())
                                : (sender ? QStringLiteral("From: ") + *sender : QString());
    return card;
}

// A missing type reads as voice and a missing status as ended, so an empty object gives a finished
// voice call with localTime as its subtitle.
CallCard callCard(const QJsonObject &data, bool isMine, const QString &localTime)
{
    CallCard card;
    card.video = text(data, QStringLiteral("type")).value_or(QStringLiteral("voice")) == u"video";
    const QString status = text(data, QStringLiteral("status")).value_or(QStringLiteral("ended"));
    card.active = status == u"calling" || status == u"ongoing";
    // Only the JSON value true counts; the string "true" or the number 1 does not.
    const bool missed = data.value(QStringLiteral("missed")) == QJsonValue(true);
    const std::optional<qint64> seconds = callDurationSecondsFromData(data);
    card.title = card.video ? QStringLiteral("Video call") : QStringLiteral("Voice call");
    // Missed is tested before active here and in the direction below, so a call that is both reads
    // as missed in both places.
    if (missed)
        card.title.prepend(QStringLiteral("Missed "));
    else if (card.active)
        card.title.append(QStringLiteral(" - Join now"));
    // A duration of 0 counts as none. A finished call then shows its time, while an active one
    // keeps an empty subtitle.
    if (seconds && *seconds >= 1)
        card.subtitle = formatCallDurationLabel(*seconds);
    else if (!card.active)
        card.subtitle = localTime;
    card.callLink = text(data, QStringLiteral("call_link")).value_or(QString());
    card.showsJoinPill = card.active && !card.callLink.isEmpty();
    card.direction = missed ? CallDirection::Missed : card.active ? CallDirection::Active : isMine ? CallDirection::Outgoing : CallDirection::Incoming;
    return card;
}

bool isBubbleCallMessage(const Message &message)
{
    // Call data settles it whatever the type says; the type names are for messages that come
    // without such data.
    if (message.callData)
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
    // The fallback is chosen after sanitizing, so a body of which nothing remains also reads
    // "Poll".
    const QString body = sanitizeDisplayText(message.body);
    return body.isEmpty() ? QStringLiteral("Poll") : body;
}

// Only the url is required. The site name, title, description and image each stay unset when
// missing, and the host is empty when the url has none.
std::optional<LinkPreview> linkPreview(const QJsonValue &entry)
{
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject map = entry.toObject();
    const std::optional<QString> url = text(map, QStringLiteral("url"));
    if (!url)
        return std::nullopt;
    LinkPreview preview;
    preview.url = *url;
    preview.host = QUrl(*url).host();
    preview.siteName = text(map, QStringLiteral("site_name"));
    preview.title = text(map, QStringLiteral("title"));
    // Cut only when present, so a missing title stays distinct from an empty one.
    if (preview.title)
        preview.title = cut(*preview.title, kPreviewTitleMax);
    preview.description = text(map, QStringLiteral("description"));
    if (preview.description)
        preview.description = cut(*preview.description, kPreviewDescriptionMax);
    preview.image = text(map, QStringLiteral("image"));
    return preview;
}

// Looks for the first preview whose url is the matched one or leads to the world feed. If none
// does, the very first entry is used, so the result may describe another link of the same message.
std::optional<QJsonObject> worldFeedLinkPreview(const Message &message, const CorvessaChatLinkMatch &match, const CorvessaWebHosts &hosts)
{
    if (!message.linkPreviews || message.linkPreviews->isEmpty())
        return std::nullopt;
    for (const QJsonValue &entry : *message.linkPreviews) {
        if (!entry.isObject())
            continue;
        const QString url = entry.toObject().value(QStringLiteral("url")).toString();
        if (url == match.url || looksLikeCorvessaWorldFeedNavigationUrl(url, hosts))
            return entry.toObject();
    }
    // Only this one entry is tried as the fallback; if it is not an object, a later object is not
    // used instead.
    const QJsonValue first = message.linkPreviews->first();
    return first.isObject() ? std::optional<QJsonObject>(first.toObject()) : std::nullopt;
}

// Entries are judged in order and the first that gives an answer ends the search, so a "group" in
// the first entry hides a "channel" in the second.
std::optional<QString> entityTypeFromPreviews(const Message &message)
{
    if (!message.linkPreviews)
        return std::nullopt;
    for (const QJsonValue &entry : *message.linkPreviews) {
        if (!entry.isObject())
            continue;
        const QJsonObject map = entry.toObject();
        QJsonValue value = map.value(QStringLiteral("entity_type"));
        // group_type is read only when entity_type is missing or null; an unknown entity_type does
        // not lead to it.
        if (value.isUndefined() || value.isNull())
            value = map.value(QStringLiteral("group_type"));
        if (value == QJsonValue(QStringLiteral("channel")))
            return QStringLiteral("channel");
        if (value == QJsonValue(QStringLiteral("group")))
            return QStringLiteral("group");
        // Reached when the type told nothing: a description such as "Public Channel" is enough to
        // count as a channel. There is no such guess for groups.
        if (Json::asText(map.value(QStringLiteral("description"))).value_or(QString()).toLower().contains(QStringLiteral("channel")))
            return QStringLiteral("channel");
    }
    return std::nullopt;
}

QString ctaLabel(CorvessaChatLinkKind kind, bool targetIsChannel)
{
    // The switch has no default, so compilers that check enum switches can point out a new kind. A
    // world feed link falls out of it to the empty label.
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
    // One picture among voice notes is enough to make the message media. all_of is also true for
    // an empty list.
    const bool onlyAudio = std::all_of(message.attachments.begin(), message.attachments.end(), [](const MessageAttachment &a) { return a.isAudio; });
    // Tested before the opened flag, so the sender sees the same placeholder before and after the
    // message is opened.
    if (isMine)
        return ViewOncePlaceholder::Sent;
    if (message.viewOnceOpened)
        return onlyAudio ? ViewOncePlaceholder::AudioOpened : ViewOncePlaceholder::OpenedLabel;
    return onlyAudio ? ViewOncePlaceholder::Audio : ViewOncePlaceholder::Media;
}

} // namespace MessageCardRules
