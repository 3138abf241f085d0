#pragma once

#include "core/models/message.h"
#include "utils/corvessa_chat_link_parser.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>


// How big a bubble may grow in a list of a given width.
namespace DesktopChatMetrics {
inline constexpr double kBubbleMaxWidthCap = 480;
// 65 % of a finite width above 0, kept within 0..480; 480 for any other width (unbounded, not
// a number, 0 or less).
[[nodiscard]] double bubbleMaxWidth(double width);
} // namespace DesktopChatMetrics

// The name the user's contacts give a sender (by id, else phone); the fallback name while the
// contacts are not loaded or none matches.
using ContactNameLookup = std::function<QString(const QString &fallback, qint64 senderId, const std::optional<QString> &phone)>;

// The decisions a message bubble takes before anything is drawn: which text it shows, whether it
// clusters with its neighbours, its corners, its sender's name and colour, its delivery mark and
// what its quotes say. Pure functions over the message records, so a list can prepare every
// bubble once and paint from the result.
namespace MessageBubbleRules {

// ---- Frame and clusters ----

// The same year, month and day, each time read as local time.
[[nodiscard]] bool sameCalendarDay(const ChatDateTime &a, const ChatDateTime &b);
// Neither is a system message, both fall on one calendar day and they lie at most 10 minutes
// apart (exactly 10 minutes still clusters).
[[nodiscard]] bool messagesClustered(const Message &a, const Message &b);

// This bubble continues the cluster of `previous` (the message drawn above it): never for a call
// message; both must be own or both others'; then they must cluster, and in a group the senders
// must be the same unless the messages are the user's own.
[[nodiscard]] bool bubbleContinuation(const Message &message, const std::optional<Message> &previous, qint64 currentUserId, bool isGroupChat);
// The bubble below (`next`) continues this one's cluster: the same test from the other side.
[[nodiscard]] bool nextContinuesCluster(const Message &message, const std::optional<Message> &next, qint64 currentUserId, bool isGroupChat);

struct BubbleCorners {
    double topLeft = 12;
    double topRight = 12;
    double bottomLeft = 14;
    double bottomRight = 14;
    friend bool operator==(const BubbleCorners &, const BubbleCorners &) = default;
};
// All 6 for a continuation; else 12 at the top, 14 at the bottom far from the sender, and on the
// sender's side (right for own messages) 6 when the next bubble continues the cluster, else 3.
[[nodiscard]] BubbleCorners bubbleCorners(bool isMine, bool continuation, bool nextContinues);
// 1 above a continuation, 6 above the first bubble of a cluster.
[[nodiscard]] int bubbleTopMargin(bool continuation);

// ---- Sender ----

// One of ten fixed colours by the sender id, or by a stable hash of the sender's name (else
// phone) when the id is 0 and a sender is given; the first colour otherwise.
[[nodiscard]] QColor colorForSender(const std::optional<MessageSender> &sender, qint64 senderId);
// The sender's `name`, else `phone`, else "Unknown".
[[nodiscard]] QString senderFallbackName(const std::optional<MessageSender> &sender);
// A non-empty saved contact name for the id wins; then the contacts' lookup when given; else the
// fallback name.
[[nodiscard]] QString resolveSenderName(const std::optional<MessageSender> &sender, qint64 senderId,
                                        const QHash<qint64, QString> *contactNames, const ContactNameLookup &contacts);
// The sender row shows in a group on the first bubble of a peer's cluster that carries a sender.
[[nodiscard]] bool showGroupSenderRow(const Message &message, bool isMine, bool isGroupChat, bool continuation);

// ---- Body text ----

// The text the bubble shows: the body without the special link it carries, the link itself for
// a world-feed post whose body is only the link, or a fixed sentence for a bare group or channel
// link ("Shared a Corvessa channel" when the link or its previews name a channel, else "Shared a
// Corvessa group invite").
[[nodiscard]] QString resolvedBodyText(const Message &message, const std::optional<CorvessaChatLinkMatch> &specialLink);
// The body only describes another piece: a poll, a call, a shared contact or location (the
// placeholder sentence, or a body mentioning it on a message that carries the card's data), or a
// media placeholder caption beside attachments.
[[nodiscard]] bool isSpecialMessage(const Message &message);
[[nodiscard]] bool shouldShowMessageBody(const Message &message, const QString &resolvedText);
// The message carries something besides text (attachments, cards, previews, special links).
[[nodiscard]] bool messageHasRichContent(const Message &message, const std::optional<CorvessaChatLinkMatch> &specialLink);
// The time and ticks ride at the end of the text's last line.
[[nodiscard]] bool useInlineMetaShrinkWrap(const Message &message, const QString &resolvedText,
                                           const std::optional<CorvessaChatLinkMatch> &specialLink);

// A tappable stretch of one run of text.
struct ClickableMatch {
    enum class Kind { Url, Phone };
    qsizetype start = 0;
    qsizetype end = 0; // exclusive, UTF-16 units
    Kind kind = Kind::Url;
    QString text;
    friend bool operator==(const ClickableMatch &, const ClickableMatch &) = default;
};
// The web links ("www." or a scheme; "corvessa://" links too) and phone numbers of `run`, in
// order; a match that starts inside an earlier one is skipped, so a number inside an address
// stays part of the address.
[[nodiscard]] QList<ClickableMatch> findClickableMatches(const QString &run);
// Digits and "+" only, then "+233" for a leading "0", "+" before "233…", "+233" before nine
// digits, "+" before anything else that lacks it.
[[nodiscard]] QString normalizePhoneNumber(const QString &matched);
// A web link as it is opened: "https://" in front of a leading "www.".
[[nodiscard]] QString urlToOpen(const QString &matched);

// ---- Meta row ----

enum class DeliveryMark { Clock, Failed, Read, Delivered, Sent };
// Queued or sending: clock; failed (whatever the receipts say): failed; `read_at` or status
// "read": read; `delivered_at` or status "delivered": delivered; otherwise sent.
[[nodiscard]] DeliveryMark deliveryMark(const Message &message);
// "Read at …", else "Delivered at …", else "Sent at …", the time as "MMM d, h:mm AP".
[[nodiscard]] QString statusTooltip(const Message &message);
// The send time in the locale's short time form, as local time.
[[nodiscard]] QString metaTimeText(const ChatDateTime &time);
[[nodiscard]] QString tooltipTimeText(const ChatDateTime &time);

// ---- Date divider ----

// "Today", "Yesterday" (the calendar day before, however long that day was), else
// "January 5, 2026".
[[nodiscard]] QString formatChatDate(QDate date, QDate today);

// ---- Reply quote and strips ----

// A small picture of the quoted message's first attachment.
struct QuoteThumbnail {
    bool hasPicture = false;
    bool isVideo = false;
    std::optional<QString> localPath;
    std::optional<QString> networkUrl;
    friend bool operator==(const QuoteThumbnail &, const QuoteThumbnail &) = default;
};
// Pictures: the first of thumbnail, compressed and full address that is a web address or an
// existing file; videos: only the thumbnail; other kinds: no picture. Asks the file system, so
// it runs when a message is prepared, never in paint.
[[nodiscard]] QuoteThumbnail quoteThumbnailFromMessage(const Message *quoted);

struct ReplyQuoteContent {
    QString name;
    QString text;
    QColor accent;
    QuoteThumbnail thumbnail;
};
struct ReplyQuoteInputs {
    const Message *quoted = nullptr; // the quoted message when it is loaded
    qint64 currentUserId = 0;
    bool isMine = false;
    bool isGroupChat = false;
    std::optional<QString> peerName;
    const QHash<qint64, QString> *contactNames = nullptr;
};
// What the reply quote of `message` says and in which colour.
[[nodiscard]] ReplyQuoteContent replyQuoteContent(const Message &message, const ReplyQuoteInputs &inputs);

[[nodiscard]] bool hasReferencedStatus(const Message &message);
[[nodiscard]] bool hasReferencedGroup(const Message &message);

struct ReferenceStripContent {
    QString title;
    QString line;
    bool expired = false;
    std::optional<QString> pictureUrl; // only for a status that has not expired
    bool tappable = false;             // given the callback exists
};
[[nodiscard]] ReferenceStripContent referencedStatusContent(const Message &message);
[[nodiscard]] ReferenceStripContent referencedGroupContent(const Message &message);

} // namespace MessageBubbleRules
