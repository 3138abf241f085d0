/*
 * Turns message records into the values a chat bubble is laid out and painted from: texts,
 * colours, corner radii, marks, and the contents of reply quotes and reference strips. The two
 * neighbour tests come first; their answers are meant to be passed on to the corner, margin and
 * sender-row functions. Likewise the text from resolvedBodyText feeds shouldShowMessageBody and
 * useInlineMetaShrinkWrap. replyQuoteContent combines the name, colour and thumbnail helpers. No
 * state passes between calls beyond constant tables and patterns built once, but results also
 * depend on the local time zone, the default locale and, for thumbnails, the files on disk.
 */
#include "widgets/history/message_bubble_rules.h"

#include "core/json/json_reader.h"
#include "utils/clock_time.h"
#include "widgets/history/message_card_rules.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// 600,000,000 microseconds, the same unit messagesClustered subtracts in; change both together.
constexpr qint64 kClusterWindowMicros = 10LL * 60 * 1000 * 1000;
const QRgb kQuoteAccent = 0xFF008069;

bool isMineMessage(const Message &m, qint64 currentUserId)
{
    return m.senderId == currentUserId;
}

// The shared test of both cluster directions: `upper` is drawn above `lower`.
bool continuesCluster(const Message &upper, const Message &lower, qint64 currentUserId, bool isGroupChat)
{
    const bool mine = isMineMessage(lower, currentUserId);
    if (mine != isMineMessage(upper, currentUserId))
        return false;
    if (!MessageBubbleRules::messagesClustered(upper, lower))
        return false;
    // Here both messages are own or both are others'. With user 7, neighbours from 3 and 4 split
    // in a group, because the ids differ, but stay together in a one-to-one chat, where the ids
    // are not compared.
    return mine || !isGroupChat || upper.senderId == lower.senderId;
}

// Folds a missing sender and a missing name into one empty string, so callers need a single
// isEmpty() test.
QString senderName(const std::optional<MessageSender> &sender)
{
    return sender ? sender->name.value_or(QString()) : QString();
}

QString senderPhone(const std::optional<MessageSender> &sender)
{
    return sender ? sender->phone.value_or(QString()) : QString();
}

// A text hash that stays the same from run to run and build to build (Qt's qHash is seeded).
quint32 stableTextHash(const QString &text)
{
    // Unsigned, so long texts wrap modulo 2^32 instead of overflowing. "ab" gives 31 * 97 + 98 =
    // 3105; an empty text gives 0. Changing the formula would recolour every sender that
    // colorForSender identifies by name or phone.
    quint32 h = 0;
    for (const QChar c : text)
        h = 31 * h + c.unicode();
    return h;
}

QString stripLink(const QString &body, const QString &url)
{
    QString stripped = body;
    // Removes every occurrence of the link, not just the first; the trim afterwards makes a body
    // that held only the link come out empty, which resolvedBodyText relies on.
    stripped.remove(url);
    return stripped.trimmed();
}

bool startsWithWebScheme(const QString &text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

const QRegularExpression &webLinkPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:corvessa:\/\/[^\s<>\[\]()]+|(?:(?:https?:\/\/)|(?:www\.))[-a-zA-Z0-9@:%._\+~#=]{1,256}\.[a-zA-Z0-9()]{1,6}\b(?:[-a-zA-Z0-9()@:%_\+.~#?&\/=]*)))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &phonePattern()
{
    // Nine digits, the first not 0, after an optional "+233", "233" or "0". Both "0200000000" and
    // "200000000" match whole, so the text handed on still has its prefix as typed;
    // normalizePhoneNumber evens that out.
    static const QRegularExpression pattern(QStringLiteral(R"((?:\+?233|0)?([1-9]\d{8}))"));
    return pattern;
}

QString attachmentLabel(const MessageAttachment &a)
{
    if (a.isImage)
        return QStringLiteral("📷 Photo");
    if (a.isVideo)
        return QStringLiteral("🎥 Video");
    if (a.isAudio)
        return QStringLiteral("🎤 Audio");
    return QStringLiteral("📎 Attachment");
}

// Wider than the isImage flag: the MIME type or the file name's ending is enough, so a picture
// attached as a plain file still gets a thumbnail. Both are lowered first, so "A.JPG" counts.
bool looksLikePicture(const MessageAttachment &a)
{
    if (a.isImage || a.mimeType.toLower().startsWith(QLatin1String("image/")))
        return true;
    const QString name = a.originalName.value_or(QString()).toLower();
    static const QStringList endings = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"), QStringLiteral(".webp"),
                                        QStringLiteral(".gif")};
    return std::any_of(endings.begin(), endings.end(), [&](const QString &e) { return name.endsWith(e); });
}

bool localFileExists(const QString &path)
{
    // isFile() rather than a bare existence test, so a directory is refused.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Takes the first candidate that is a web address or names an existing file, in that order.
void pickSource(MessageBubbleRules::QuoteThumbnail &thumb, const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        if (candidate.isEmpty())
            continue;
        // Tested before the disk, so a web address costs no file lookup. Each hit returns at once,
        // so one call fills at most one of the two fields; when nothing fits, both stay as they
        // were.
        if (startsWithWebScheme(candidate)) {
            thumb.networkUrl = candidate;
            return;
        }
        if (localFileExists(candidate)) {
            thumb.localPath = candidate;
            return;
        }
    }
}

QDateTime localTime(const ChatDateTime &t)
{
    return t.dateTime.toLocalTime();
}

} // namespace

double DesktopChatMetrics::bubbleMaxWidth(double width)
{
    // Must come before the clamp: NaN fails every comparison and would pass straight through it. A
    // width not yet known thus gives the cap instead of a bubble of no width. For usable widths,
    // 600 gives 390, while 800 gives 520 and is cut to 480.
    if (!std::isfinite(width) || width <= 0)
        return kBubbleMaxWidthCap;
    return std::clamp(width * 0.65, 0.0, kBubbleMaxWidthCap);
}

namespace MessageBubbleRules {

bool sameCalendarDay(const ChatDateTime &a, const ChatDateTime &b)
{
    return localTime(a).date() == localTime(b).date();
}

// The distance is absolute, so the arguments may come in either order. Messages at 23:58 and 00:03
// local time pass the window, being five minutes apart, yet fail the day test, so a cluster ends
// at midnight.
bool messagesClustered(const Message &a, const Message &b)
{
    if (a.isSystem || b.isSystem)
        return false;
    // The window first: the calendar-day test converts both times to local time, which is the
    // costly half, and most neighbours further apart never need it.
    if (std::llabs(a.createdAt.toMicrosSinceEpoch() - b.createdAt.toMicrosSinceEpoch()) > kClusterWindowMicros)
        return false;
    return sameCalendarDay(a.createdAt, b.createdAt);
}

bool bubbleContinuation(const Message &message, const std::optional<Message> &previous, qint64 currentUserId, bool isGroupChat)
{
    // Only the message itself is tested for being a call here; the neighbour goes through the
    // shared test alone.
    if (MessageCardRules::isBubbleCallMessage(message) || !previous)
        return false;
    return continuesCluster(*previous, message, currentUserId, isGroupChat);
}

bool nextContinuesCluster(const Message &message, const std::optional<Message> &next, qint64 currentUserId, bool isGroupChat)
{
    if (MessageCardRules::isBubbleCallMessage(message) || !next)
        return false;
    return continuesCluster(message, *next, currentUserId, isGroupChat);
}

BubbleCorners bubbleCorners(bool isMine, bool continuation, bool nextContinues)
{
    // Being a continuation outranks what follows, so nextContinues matters only for the first
    // bubble of a cluster. An own first bubble gets 12, 12, 14, 6 when another follows and 12, 12,
    // 14, 3 when it stands alone.
    if (continuation)
        return {6, 6, 6, 6};
    const double tail = nextContinues ? 6 : 3;
    BubbleCorners corners;
    if (isMine)
        corners.bottomRight = tail;
    else
        corners.bottomLeft = tail;
    return corners;
}

int bubbleTopMargin(bool continuation)
{
    return continuation ? 1 : 6;
}

QColor colorForSender(const std::optional<MessageSender> &sender, qint64 senderId)
{
    // The order is part of the result: moving an entry changes the colours people already have,
    // and the modulus below must equal the number of entries.
    static const QRgb palette[] = {0xFF1E88E5, 0xFFE91E63, 0xFF9C27B0, 0xFF00ACC1, 0xFF43A047,
                                   0xFFFF9800, 0xFF795548, 0xFF607D8B, 0xFFF44336, 0xFF3F51B5};
    // The sign is dropped so that the remainder is a valid index: 23 and -23 both pick entry 3.
    quint64 n = static_cast<quint64>(senderId < 0 ? -senderId : senderId);
    // An id of 0 tells senders apart no better than none, so name or phone stands in. If both are
    // empty the hash is 0 too, which picks the first colour.
    if (n == 0 && sender) {
        QString seed = senderName(sender);
        if (seed.isEmpty())
            seed = senderPhone(sender);
        n = stableTextHash(seed);
    }
    return QColor::fromRgba(palette[n % 10]);
}

QString senderFallbackName(const std::optional<MessageSender> &sender)
{
    for (const QString &value : {senderName(sender), senderPhone(sender)}) {
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("Unknown");
}

QString resolveSenderName(const std::optional<MessageSender> &sender, qint64 senderId, const QHash<qint64, QString> *contactNames,
                          const ContactNameLookup &contacts)
{
    const QString fallback = senderFallbackName(sender);
    if (contactNames) {
        // value() gives an empty string for an unknown id, so a missing entry and a blank saved
        // name both move on to the lookup.
        const QString saved = contactNames->value(senderId);
        if (!saved.isEmpty())
            return saved;
    }
    if (!contacts)
        return fallback;
    const QString phone = senderPhone(sender);
    // A blank phone is passed as no phone, so the lookup never has to treat an empty string as a
    // number. Its answer is returned as it is.
    return contacts(fallback, senderId, phone.isEmpty() ? std::nullopt : std::optional<QString>(phone));
}

bool showGroupSenderRow(const Message &message, bool isMine, bool isGroupChat, bool continuation)
{
    return isGroupChat && !isMine && message.sender.has_value() && !continuation;
}

QString resolvedBodyText(const Message &message, const std::optional<CorvessaChatLinkMatch> &specialLink)
{
    // Without a special link the body is returned untouched, outer whitespace included; only the
    // link path trims.
    if (!specialLink)
        return message.body;
    const QString stripped = stripLink(message.body, specialLink->url);
    // Handled before the fixed sentences, because a world-feed link on its own is still worth
    // showing, whereas a bare group or channel link is replaced by words.
    if (specialLink->kind == CorvessaChatLinkKind::worldFeed)
        return stripped.isEmpty() ? specialLink->url : stripped;
    if (!stripped.isEmpty())
        return stripped;
    if (specialLink->kind == CorvessaChatLinkKind::channel || MessageCardRules::entityTypeFromPreviews(message) == QStringLiteral("channel"))
        return QStringLiteral("Shared a Corvessa channel");
    return QStringLiteral("Shared a Corvessa group invite");
}

bool isSpecialMessage(const Message &message)
{
    if (message.messageType == QStringLiteral("poll") || message.parts.has<CallCard>())
        return true;
    // Trimmed and lowered once for all the comparisons below, so the phrases compared with it must
    // stay in lower case.
    const QString body = message.body.trimmed().toLower();
    if (body == QStringLiteral("👤 shared contact") || body == QStringLiteral("📍 shared location"))
        return true;
    // Only a message that carries the card's data has its sentence about the card hidden: an
    // ordinary text that happens to say "shared location" is still shown.
    if ((message.parts.has<SharedContact>() || message.parts.has<Location>())
        && (body.contains(QLatin1String("shared contact")) || body.contains(QLatin1String("shared location"))))
        return true;
    return !message.attachments.isEmpty() && Message::isSyntheticMediaCaption(message.body);
}

bool shouldShowMessageBody(const Message &message, const QString &resolvedText)
{
    // The special test reads the original body while emptiness is judged on the resolved text. A
    // bare invite link therefore passes with its fixed sentence.
    return !message.isDeleted && !isSpecialMessage(message) && !resolvedText.isEmpty();
}

bool messageHasRichContent(const Message &message, const std::optional<CorvessaChatLinkMatch> &specialLink)
{
    // Reply previews and status or group references are not counted, so a plain text that quotes
    // another message can still carry its time inline. A special link does count, even when the
    // bubble shows only words.
    return !message.attachments.isEmpty() || message.parts.has<Location>() || message.parts.has<SharedContact>()
        || message.parts.has<CoinTransfer>() || message.messageType == QStringLiteral("poll") || message.parts.has<CallCard>()
        || message.parts.has<LinkPreview>() || specialLink.has_value();
}

bool useInlineMetaShrinkWrap(const Message &message, const QString &resolvedText, const std::optional<CorvessaChatLinkMatch> &specialLink)
{
    return !message.isDeleted && !messageHasRichContent(message, specialLink) && shouldShowMessageBody(message, resolvedText);
}

QList<ClickableMatch> findClickableMatches(const QString &run)
{
    QList<ClickableMatch> found;
    const auto collect = [&](const QRegularExpression &pattern, ClickableMatch::Kind kind) {
        auto it = pattern.globalMatch(run);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            found.append({m.capturedStart(), m.capturedEnd(), kind, m.captured()});
        }
    };
    collect(webLinkPattern(), ClickableMatch::Kind::Url);
    collect(phonePattern(), ClickableMatch::Kind::Phone);
    // Web links are collected first and the sort is stable, so a link comes before a phone match
    // with the same start and wins below.
    std::stable_sort(found.begin(), found.end(), [](const ClickableMatch &a, const ClickableMatch &b) { return a.start < b.start; });
    QList<ClickableMatch> kept;
    qsizetype lastEnd = 0;
    for (const ClickableMatch &m : found) {
        if (m.start < lastEnd)
            continue;
        kept.append(m);
        lastEnd = m.end;
    }
    return kept;
}

// Brings the spellings phonePattern accepts to one form: "0200000000", "200000000", "233200000000"
// and "+233200000000" all become "+233200000000". The tests run in order and the first that fits
// decides.
QString normalizePhoneNumber(const QString &matched)
{
    QString n;
    for (const QChar c : matched)
        if (c.isDigit() || c == u'+')
            n.append(c);
    if (n.startsWith(QLatin1String("233")))
        return u'+' + n;
    if (n.startsWith(u'0'))
        return QStringLiteral("+233") + n.mid(1);
    if (n.size() == 9)
        return QStringLiteral("+233") + n;
    if (n.startsWith(u'+'))
        return n;
    return u'+' + n;
}

QString urlToOpen(const QString &matched)
{
    if (matched.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return QStringLiteral("https://") + matched;
    return matched;
}

DeliveryMark deliveryMark(const Message &message)
{
    // The order is the rule. Waiting and failed states outrank receipts, and read is tested before
    // delivered because a read message may carry both times. An empty state equals none of the
    // values, so a message with neither state nor receipts ends as Sent.
    const std::optional<SendState> state = message.sendState;
    if (isWaitingToSend(state))
        return DeliveryMark::Clock;
    if (state == SendState::Failed)
        return DeliveryMark::Failed;
    if (message.readAt || state == SendState::Read)
        return DeliveryMark::Read;
    if (message.deliveredAt || state == SendState::Delivered)
        return DeliveryMark::Delivered;
    return DeliveryMark::Sent;
}

QString metaTimeText(const ChatDateTime &time)
{
    return ClockTime::hourAndMinute(localTime(time).time());
}

QString tooltipTimeText(const ChatDateTime &time)
{
    return QLocale().toString(localTime(time), QStringLiteral("MMM d, h:mm AP"));
}

QString statusTooltip(const Message &message)
{
    // Goes by the timestamps alone, since each text needs a time to print; sendState is not
    // consulted, unlike in deliveryMark.
    if (message.readAt)
        return QStringLiteral("Read at ") + tooltipTimeText(*message.readAt);
    if (message.deliveredAt)
        return QStringLiteral("Delivered at ") + tooltipTimeText(*message.deliveredAt);
    return QStringLiteral("Sent at ") + tooltipTimeText(message.createdAt);
}

QString formatChatDate(QDate date, QDate today)
{
    if (date == today)
        return QStringLiteral("Today");
    // addDays crosses month and year ends: with today 1 January 2026, 31 December 2025 is
    // "Yesterday".
    if (date == today.addDays(-1))
        return QStringLiteral("Yesterday");
    // Month names are fixed English whatever the locale, in contrast to tooltipTimeText, which
    // takes them from the default locale.
    static const char *const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    return QStringLiteral("%1 %2, %3").arg(QLatin1String(months[date.month() - 1])).arg(date.day()).arg(date.year(), 4, 10, QLatin1Char('0'));
}

QuoteThumbnail quoteThumbnailFromMessage(const Message *quoted)
{
    QuoteThumbnail thumb;
    if (!quoted || quoted->attachments.isEmpty())
        return thumb;
    const MessageAttachment &first = quoted->attachments.first();
    if (looksLikePicture(first)) {
        // Set before a source is sought, so hasPicture can be true with both addresses unset;
        // whoever draws the thumbnail must allow for that.
        thumb.hasPicture = true;
        pickSource(thumb, {first.thumbnailUrl.value_or(QString()), first.compressedUrl.value_or(QString()), first.url});
        return thumb;
    }
    if (first.isVideo) {
        thumb.hasPicture = true;
        thumb.isVideo = true;
        // The video's own address is no candidate, because it leads to a video and not to a
        // picture.
        pickSource(thumb, {first.thumbnailUrl.value_or(QString())});
    }
    return thumb;
}

// Draws on two sources, either of which may be absent: the preview carried by the reply and the
// loaded quoted message. Text, name and accent are each settled separately, so a quote can show
// the preview's text and still have a generic name.
ReplyQuoteContent replyQuoteContent(const Message &message, const ReplyQuoteInputs &in)
{
    ReplyQuoteContent quote;
    const Message *quoted = in.quoted;
    const ReplyPreview *replyTo = message.parts.find<ReplyPreview>();

    // An empty preview counts as none, so the quoted message gets its chance to supply the text.
    const QString preview = replyTo ? replyTo->bodyPreview.value_or(QString()) : QString();
    if (!preview.isEmpty()) {
        quote.text = preview;
    } else if (quoted) {
        if (!quoted->body.isEmpty()) {
            quote.text = quoted->body;
        } else if (!quoted->attachments.isEmpty()) {
            quote.text = attachmentLabel(quoted->attachments.first());
        } else {
            const QString type = quoted->messageType.value_or(QString());
            const CallCard *call = quoted->parts.find<CallCard>();
            // Either the card or the message type is enough to recognise a call, so a call record
            // without its card still reads as "Voice call" or "Video call".
            if (call || type == u"call" || type == u"video_call") {
                const bool video = (call && call->isVideo()) || type == u"video_call";
                quote.text = QStringLiteral("📞 ") + (video ? QStringLiteral("Video") : QStringLiteral("Voice")) + QStringLiteral(" call");
            } else {
                quote.text = QStringLiteral("Message");
            }
        }
    } else {
        quote.text = QStringLiteral("Original message");
    }

    std::optional<qint64> quotedSenderId;
    // The preview's sender id goes first, as it is there even when the quoted message is not
    // loaded.
    if (replyTo)
        quotedSenderId = replyTo->senderId;
    if (!quotedSenderId && quoted)
        quotedSenderId = quoted->senderId;

    const auto savedName = [&](qint64 id) { return in.contactNames ? in.contactNames->value(id) : QString(); };
    // In a group the name comes only from the loaded message: without it, or without its sender,
    // the result is "Unknown" even if the preview gave an id.
    if (in.isGroupChat) {
        if (!quoted || !quoted->sender) {
            quote.name = QStringLiteral("Unknown");
        } else {
            quote.name = savedName(quoted->senderId);
            if (quote.name.isEmpty())
                quote.name = senderFallbackName(quoted->sender);
        }
    } else if (!quotedSenderId) {
        quote.name = QStringLiteral("Reply");
    } else if (*quotedSenderId == in.currentUserId) {
        quote.name = QStringLiteral("You");
    } else {
        // Tried in order until one is not empty: saved name, the sender's own name, the chat
        // partner's name, "Contact". The partner's name fits here because this branch is
        // one-to-one and the quoted sender is not the user.
        quote.name = savedName(*quotedSenderId);
        if (quote.name.isEmpty() && quoted)
            quote.name = senderName(quoted->sender);
        if (quote.name.isEmpty())
            quote.name = in.peerName.value_or(QString());
        if (quote.name.isEmpty())
            quote.name = QStringLiteral("Contact");
    }

    // An unset quotedSenderId compares unequal to the user's id, so it does not select the fixed
    // accent by itself. Otherwise the quote takes the same colour colorForSender gives that person
    // elsewhere.
    if (in.isMine || !quoted || quotedSenderId == in.currentUserId)
        quote.accent = QColor::fromRgba(kQuoteAccent);
    else
        quote.accent = colorForSender(quoted->sender, quoted->senderId);
    quote.thumbnail = quoteThumbnailFromMessage(quoted);
    return quote;
}

bool hasReferencedStatus(const Message &message)
{
    return message.referencedStatusId.has_value() || message.parts.has<StatusRef>();
}

bool hasReferencedGroup(const Message &message)
{
    // One id without the other is not enough; a GroupRef part suffices alone.
    return (message.referencedGroupId && message.referencedGroupMessageId) || message.parts.has<GroupRef>();
}

ReferenceStripContent referencedStatusContent(const Message &message)
{
    ReferenceStripContent strip;
    const StatusRef *status = message.parts.find<StatusRef>();
    // Reached when hasReferencedStatus held through the id alone: nothing is known about the
    // status, so the strip stays generic but can be tapped.
    if (!status) {
        strip.title = QStringLiteral("Status");
        strip.line = QStringLiteral("Tap to open");
        strip.tappable = true;
        return strip;
    }
    strip.expired = status->expired;
    strip.tappable = !strip.expired;
    const QString type = status->type.value_or(QString());
    // The default line for every type. Only a text status that has not expired replaces it, so an
    // expired one does not reveal its old text.
    const QString mediaLine = strip.expired ? QStringLiteral("No longer available") : QStringLiteral("Tap to open");
    strip.line = mediaLine;
    bool picture = false;
    if (type == u"text") {
        strip.title = QStringLiteral("Text status");
        if (!strip.expired) {
            const QString text = status->text.value_or(QString()).trimmed();
            strip.line = text.isEmpty() ? QStringLiteral("Tap to open") : text;
        }
    } else if (type == u"image") {
        strip.title = QStringLiteral("Photo");
        picture = true;
    } else if (type == u"video") {
        strip.title = QStringLiteral("Video");
        picture = true;
    } else if (type == u"audio") {
        strip.title = QStringLiteral("Audio");
    } else {
        strip.title = QStringLiteral("Status");
    }
    const QString thumbnail = status->thumbnailUrl.value_or(QString());
    // Set only for a non-empty address, so a filled pictureUrl always means there is something to
    // load.
    if (picture && !strip.expired && !thumbnail.isEmpty())
        strip.pictureUrl = thumbnail;
    return strip;
}

ReferenceStripContent referencedGroupContent(const Message &message)
{
    ReferenceStripContent strip;
    const GroupRef *group = message.parts.find<GroupRef>();
    // Title and line are trimmed and fall back separately, so a group known only by name keeps it
    // above the generic line, and a blank name counts as missing. Without a GroupRef both
    // fallbacks apply.
    strip.title = group ? group->groupName.value_or(QString()).trimmed() : QString();
    if (strip.title.isEmpty())
        strip.title = QStringLiteral("Group message");
    strip.line = group ? group->bodyPreview.value_or(QString()).trimmed() : QString();
    if (strip.line.isEmpty())
        strip.line = QStringLiteral("Tap to view in group");
    strip.tappable = true;
    return strip;
}

} // namespace MessageBubbleRules
